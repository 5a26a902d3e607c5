#pragma once

#include <QByteArrayList>
#include <QStringList>
#include <QtGlobal>

namespace orvik::test {

// Records what the player logs in the named categories ("orvik.player", ...) while it
// lives, instead of printing it; every other message goes on to the handler that was there
// before (QTest's). One at a time, main thread only.
class LogRecorder {
public:
    explicit LogRecorder(QByteArrayList categories);
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    // The lines logged since the last take(), oldest first, as "orvik.player warning: text".
    QStringList take();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QByteArrayList categories;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

} // namespace orvik::test
