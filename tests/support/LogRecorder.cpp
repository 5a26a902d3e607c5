// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogRecorder.h"

#include <atomic>
#include <utility>

namespace orvik::test {

namespace {
// Qt's message handler is a plain function without a user pointer, so handle() finds its recorder
// through this; atomic because messages come from any thread.
std::atomic<LogRecorder *> current = nullptr;
} // namespace

LogRecorder::LogRecorder(QByteArrayList names) : categories(std::move(names))
{
    Q_ASSERT(!current);
    // Set before the handler goes in: handle() uses the pointer without a null check, and a
    // message may arrive at once.
    current = this;
    previous = qInstallMessageHandler(&LogRecorder::handle);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(previous);
    current = nullptr;
}

QStringList LogRecorder::take()
{
    // Indexed by QtMsgType, where QtInfoMsg is 4, after QtFatalMsg; hence "info" last.
    static const char *const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
    QMutexLocker lock(&mutex);
    QStringList result;
    // Emptied under the lock, so a line is returned by one take() only.
    for (const Line &line : std::exchange(lines, {}))
        result << QStringLiteral("%1 %2: %3").arg(line.category, QLatin1String(kinds[line.type]), line.text);
    return result;
}

QStringList LogRecorder::texts() const
{
    QMutexLocker lock(&mutex);
    QStringList result;
    for (const Line &line : lines)
        result << line.text;
    return result;
}

void LogRecorder::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    LogRecorder *recorder = current;
    // The match is on the whole name: "orvik" does not take in "orvik.media".
    if (!context.category || !recorder->categories.contains(QByteArray(context.category))) {
        recorder->previous(type, context, text);
        return;
    }
    QMutexLocker lock(&recorder->mutex);
    recorder->lines << Line{QString::fromLatin1(context.category), type, text};
}

} // namespace orvik::test
