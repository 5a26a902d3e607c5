// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "ErrorHandler.h"
#include "Fonts.h"
#include "Log.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

namespace orvik {

namespace {
// The title and its window live here, outside the object, so the static functions work without
// one. setTitle() and setMainWindow() each copy the title to the window, so either may come first,
// and the pointer turns null when the window is destroyed. Separately, events pass through
// notify(), which catches what their handlers throw.
QString applicationTitle;
QPointer<QWidget> titleWindow;
} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // The skin was laid out in Windows fonts.
    fonts::nameStandIns();
    installQtTranslation();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Qt's event loop does not support exceptions passing through it, so they end here and the
    // event counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorHandler::showCurrentException();
        return false;
    }
}

QString Application::title() { return applicationTitle; }

void Application::setTitle(const QString &title)
{
    applicationTitle = title;
    if (titleWindow)
        titleWindow->setWindowTitle(title);
}

void Application::setMainWindow(QWidget *window)
{
    titleWindow = window;
    if (window)
        window->setWindowTitle(applicationTitle);
}

QWidget *Application::mainWindow() { return titleWindow; }

bool Application::installQtTranslation()
{
    static QTranslator *translator = nullptr;
    // Only a success is remembered, so a call after a failure tries again.
    if (translator)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qCWarning(lcPlayer) << "Qt's Russian translation (qtbase_ru.qm) is not installed: its dialogs speak English";
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

void Application::minimize()
{
    // Hidden windows are skipped, as showMinimized() would make them visible.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            w->showMinimized();
}

} // namespace orvik
