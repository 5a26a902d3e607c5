// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/PlainDialog.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

// The settings dialog with the player's one option, "Повтор трека". The option lives in
// CheckBox1 for the run only: it starts unticked and nothing stores it. Created once at
// start-up, shown modally by the main window, hidden between uses. Its controls are built
// at its first show (or ensureControls()); the pointers below are null until then, and
// repeatTrack() reads the option either way. Main thread only.
class TOptionsF : public orvik::PlainDialog {
    Q_OBJECT
public:
    TOptionsF();

    // "OK": closes; the tick stays as the user left it.
    void Button1Click();
    // "Повтор трека" ticked; never before the dialog was first shown.
    bool repeatTrack() const;

    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr;

signals:
    // The user ticked or cleared "Повтор трека".
    void repeatTrackChanged();

protected:
    void createControls() override;
};
