// SPDX-License-Identifier: GPL-3.0-or-later
#include "OptionsForm.h"

#include "toolkit/Fonts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

TOptionsF::TOptionsF()
{
    setObjectName(QStringLiteral("OptionsF"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFont(orvik::fonts::dialogFont());
    setFixedSize(373, 142);
}

void TOptionsF::createControls()
{
    GroupBox1 = new QGroupBox(QStringLiteral("Установки"), this);
    GroupBox1->setGeometry(8, 8, 361, 97);
    CheckBox1 = new QCheckBox(QStringLiteral("Повтор трека"), GroupBox1);
    CheckBox1->setGeometry(16, 24, 97, 17);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(152, 112, 75, 25);

    // "OK" is no default button: Enter presses it only while it has the focus (the keys
    // of PlainDialog), and Esc does nothing.
    Button1->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, &TOptionsF::Button1Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TOptionsF::repeatTrackChanged);
}

void TOptionsF::Button1Click() { close(); }

bool TOptionsF::repeatTrack() const { return CheckBox1 && CheckBox1->isChecked(); }
