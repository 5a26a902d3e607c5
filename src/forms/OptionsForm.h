#pragma once

#include <QDialog>

class QCheckBox;

// The settings dialog with its one option, "Повтор трека".
class TOptionsF : public QDialog {
    Q_OBJECT
public:
    TOptionsF();

    QCheckBox *CheckBox1 = nullptr;
};

extern TOptionsF *OptionsF;
