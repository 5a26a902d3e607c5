// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace orvik {

// A fixed-size modal dialog with a close box only and neither a default nor a cancel
// button: Enter presses a push button only when it has the focus, Esc does nothing. It opens
// in the middle of the desktop every time it is shown, wherever it was left. Its controls
// are built by createControls() when it is first polished, just before its first show (or
// at an explicit ensurePolished()), so a dialog that is never opened never builds them.
class PlainDialog : public QDialog {
    Q_OBJECT
public:
    PlainDialog();

protected:
    // Builds the dialog's controls; runs once, as the dialog is polished, so the
    // controls it makes are polished right after it.
    virtual void createControls() {}
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool built = false;
};

} // namespace orvik
