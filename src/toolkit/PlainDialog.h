// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace orvik {

// A fixed-size modal dialog with a close box only and neither a default nor a cancel
// button: Enter presses a push button only when it has the focus, Esc does nothing. It opens
// in the middle of the desktop every time it is shown, wherever it was left. Its controls
// are built by createControls() just before its first show, so a dialog that is never
// opened never builds them. (Not at its first polish: Qt polishes every widget in the
// first turn of the event loop, shown or not.)
class PlainDialog : public QDialog {
    Q_OBJECT
public:
    PlainDialog();

    // Builds the controls now, if the dialog has not been shown yet.
    void ensureControls();
    void setVisible(bool visible) override;

protected:
    // Builds the dialog's controls; runs once.
    virtual void createControls() {}
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool built = false;
};

} // namespace orvik
