#include "ErrorHandler.h"

#include "Error.h"
#include "MessageBoxes.h"

#include <exception>

namespace orvik {

namespace {
MessageBoxes *installedBoxes = nullptr;

QString textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

void ErrorHandler::install(MessageBoxes *boxes) { installedBoxes = boxes; }


void ErrorHandler::showCurrentException() noexcept
{
    const QString text = withFullStop(textOf(std::current_exception()));
    if (!installedBoxes)
        return;
    try {
        installedBoxes->defaultError(text);
    } catch (...) {
        // A box that fails to show has nowhere left to report to.
    }
}

QString withFullStop(const QString &text)
{
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

} // namespace orvik
