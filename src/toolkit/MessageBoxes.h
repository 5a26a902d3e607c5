// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace orvik {

// The three modal boxes of the player. The windows show every box through this
// interface, so tests can record what the user would see and answer at once.
// Main thread only; each call returns when the user has closed the box.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The default error box: application title as caption, error icon, one OK.
    // The text arrives with its full stop already added (ErrorHandler).
    virtual void defaultError(const QString &text) = 0;
    // The plain message box: application title as caption, no icon, one "OK".
    virtual void message(const QString &text) = 0;
    // The error message box: caption "Error", error icon, one "OK".
    virtual void errorBox(const QString &text) = 0;
};

// The boxes on screen, built with QMessageBox.
class QtMessageBoxes final : public MessageBoxes {
public:
    void defaultError(const QString &text) override;
    void message(const QString &text) override;
    void errorBox(const QString &text) override;
};

} // namespace orvik
