// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorHandler.h"

#include "device/Error.h"
#include "device/FileName.h"
#include "Log.h"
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
        // The formats' errors name files by their bytes: a name that is not UTF-8 reads as
        // the list shows it.
        return readableFileName(decodeFileName(e.what()));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

void ErrorHandler::install(MessageBoxes *boxes) { installedBoxes = boxes; }

void ErrorHandler::showCurrentException() noexcept
{
    const QString text = withFullStop(textOf(std::current_exception()));
    // The log keeps the reason also where no box can show it: before the windows exist,
    // after they are gone, or when the box itself fails.
    if (!installedBoxes) {
        qCWarning(lcPlayer).noquote() << "error with no box to show it:" << text;
        return;
    }
    qCWarning(lcPlayer).noquote() << "error:" << text;
    try {
        installedBoxes->defaultError(text);
    } catch (...) {
        qCWarning(lcPlayer).noquote() << "the error box failed to show:" << textOf(std::current_exception());
    }
}

QString withFullStop(const QString &text)
{
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

} // namespace orvik
