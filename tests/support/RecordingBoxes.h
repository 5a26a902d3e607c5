// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/MessageBoxes.h"

#include <QList>
#include <QString>

namespace orvik::test {

// Records every box the player would show, answering it at once.
class RecordingBoxes final : public MessageBoxes {
public:
    enum class Kind { DefaultError, Message, ErrorBox };
    struct Box {
        Kind kind;
        QString text;
        bool operator==(const Box &) const = default;
    };

    void defaultError(const QString &text) override { shown << Box{Kind::DefaultError, text}; }
    void message(const QString &text) override { shown << Box{Kind::Message, text}; }
    void errorBox(const QString &text) override { shown << Box{Kind::ErrorBox, text}; }

    // The boxes shown since the last take(), oldest first.
    QList<Box> take()
    {
        QList<Box> result;
        result.swap(shown);
        return result;
    }

    QList<Box> shown;
};

// How QCOMPARE prints a box.
inline char *toString(const RecordingBoxes::Box &box)
{
    static const char *const kinds[] = {"default error", "message", "Error box"};
    return qstrdup(QStringLiteral("%1: \"%2\"").arg(QLatin1String(kinds[int(box.kind)]), box.text).toUtf8().constData());
}

} // namespace orvik::test
