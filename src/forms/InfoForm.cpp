#include "InfoForm.h"

TInfoF::TInfoF() { setWindowTitle(QStringLiteral("Информация трека")); }
