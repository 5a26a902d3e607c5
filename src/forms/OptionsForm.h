#pragma once

#include "toolkit/PlainDialog.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

// The settings dialog with the player's one option, "Повтор трека". The option lives in
// CheckBox1 for the run only: it starts unticked and nothing stores it. Created once at
// start-up, shown modally by the main window, hidden between uses. Main thread only.
class TOptionsF : public orvik::PlainDialog {
    Q_OBJECT
public:
    TOptionsF();

    // "OK": closes; the tick stays as the user left it.
    void Button1Click();

    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr;
};

extern TOptionsF *OptionsF;
