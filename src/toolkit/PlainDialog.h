#pragma once

#include <QDialog>

namespace orvik {

// A fixed-size modal dialog with a close box only and neither a default nor a cancel
// button: Enter presses a push button only when it has the focus, Esc does nothing. It opens
// in the middle of the desktop every time it is shown, wherever it was left.
class PlainDialog : public QDialog {
    Q_OBJECT
public:
    PlainDialog();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace orvik
