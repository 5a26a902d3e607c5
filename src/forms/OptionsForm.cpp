#include "OptionsForm.h"

#include <QCheckBox>

TOptionsF::TOptionsF()
{
    setWindowTitle(QStringLiteral("Настройки"));
    CheckBox1 = new QCheckBox(QStringLiteral("Повтор трека"), this);
}
