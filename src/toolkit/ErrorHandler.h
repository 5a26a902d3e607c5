// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <utility>

namespace orvik {

class MessageBoxes;

// The application's default error handler: every error that escapes a handler ends that
// handler and comes here, where its text is shown in the default error box and the
// program goes on. Main thread only.
class ErrorHandler {
public:
    // The boxes the handler shows through; tests install a recorder.
    static void install(MessageBoxes *boxes);

    // Call from inside a catch block: shows the exception that is being handled.
    static void showCurrentException() noexcept;

    // Runs f; an error escaping it is shown and swallowed.
    template <class F> static void run(F &&f) noexcept
    {
        try {
            std::forward<F>(f)();
        } catch (...) {
            showCurrentException();
        }
    }
};

// The default box ends its text with a full stop when the last character sorts after '.'.
QString withFullStop(const QString &text);

// Wraps a member handler so that a connection never lets an error into Qt's event loop:
//   connect(button, &SpeedButton::clicked, guarded(this, &TForm1::OpenBClick));
template <class T> auto guarded(T *object, void (T::*handler)())
{
    return [object, handler] { ErrorHandler::run([&] { (object->*handler)(); }); };
}

} // namespace orvik
