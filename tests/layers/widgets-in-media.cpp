// SPDX-License-Identifier: GPL-3.0-or-later
// A file of the audio device that uses a widget: it must not compile.
#include <QtWidgets/QWidget>

void showAWindow(QWidget *window) { window->show(); }
