// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayList>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace orvik::test {

// Records what the player logs in the named categories ("orvik.player", "orvik.media", ...)
// while it lives, instead of printing it; every other message goes on to the handler that
// was there before (QTest's). One at a time; messages may come from any thread.
class LogRecorder {
public:
    explicit LogRecorder(QByteArrayList categories);
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    // The lines logged since the last take(), oldest first, as "orvik.player warning: text".
    QStringList take();
    // The texts alone, of every line not yet taken.
    QStringList texts() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    struct Line {
        QString category;
        QtMsgType type;
        QString text;
    };
    const QByteArrayList categories;
    mutable QMutex mutex;
    QList<Line> lines;
    QtMessageHandler previous = nullptr;
};

} // namespace orvik::test
