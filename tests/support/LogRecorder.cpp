#include "LogRecorder.h"

#include <utility>

namespace orvik::test {

namespace {
LogRecorder *current = nullptr;
} // namespace

LogRecorder::LogRecorder(QByteArrayList names) : categories(std::move(names))
{
    Q_ASSERT(!current);
    current = this;
    previous = qInstallMessageHandler(&LogRecorder::handle);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(previous);
    current = nullptr;
}

QStringList LogRecorder::take() { return std::exchange(lines, {}); }

void LogRecorder::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!current->categories.contains(QByteArray(context.category))) {
        current->previous(type, context, text);
        return;
    }
    static const char *const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
    current->lines << QStringLiteral("%1 %2: %3")
                          .arg(QLatin1String(context.category), QLatin1String(kinds[type]), text);
}

} // namespace orvik::test
