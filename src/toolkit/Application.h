// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QPointer>

namespace orvik {

// The application object. It owns the application title (the caption of the plain and
// default boxes, and what the taskbar shows: the main window's title follows it) and it
// is the last net under the event loop: an error that escapes an event is shown by the
// default error handler instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Usable with or without an Application object (tests build windows under their own).
    static QString title();
    static void setTitle(const QString &title);
    // The window whose title shows the application title.
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();
    // Minimises every top-level window of the program.
    static void minimize();
    // Qt's own texts (file dialogs, standard buttons) in Russian, as the rest of the
    // player speaks, whatever the locale; false when Qt's translation is not installed.
    // The application object does this at its creation.
    static bool installQtTranslation();
};

} // namespace orvik
