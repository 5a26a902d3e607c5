// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFixture.h"

#include <QTest>

namespace orvik::test {

// Starts a player in a temporary folder and drives it through the handlers and mouse events a user
// would set off. The start-up files are written and the folder made current before the windows are
// built, because their start-up scan lists it; the destructor undoes this in reverse. A name
// ending in a slash becomes a subfolder, another name a small file.
Player::Player(const QStringList &startupFiles) : previousDir(QDir::currentPath())
{
    for (const QString &name : startupFiles) {
        if (name.endsWith(QLatin1Char('/')))
            folder.mkdir(name);
        else
            folder.write(name, "x");
    }
    QDir::setCurrent(folder.path());
    windows = std::make_unique<orvik::PlayerWindows>(orvik::PlayerServices{device, device, recordingBoxes, dialogs, lists});
}

Player::~Player()
{
    // The windows are held by the base class and would otherwise outlive the device, dialogs and
    // lists they were given, which are members of this class.
    windows.reset();
    QDir::setCurrent(previousDir);
}

void Player::setEntries(const QStringList &list, int index)
{
    PlaylistF()->ListBox1->clear();
    PlaylistF()->ListBox1->addMany(list);
    PlaylistF()->ListBox1->setItemIndex(index);
}

bool Player::showMainWindow()
{
    Form1()->show();
    return QTest::qWaitForWindowExposed(Form1());
}

bool Player::showMainWindowActive()
{
    Form1()->show();
    Form1()->activateWindow();
    return QTest::qWaitForWindowActive(Form1());
}

void Player::open(const QString &path)
{
    // The answer is laid ready first, since the command asks for it while it runs.
    dialogs.answerFile(path);
    Form1()->OpenBClick();
}

void Player::tick(void (TForm1::*handler)(), int times)
{
    for (int i = 0; i < times; ++i)
        ErrorHandler::run([&] { (Form1()->*handler)(); });
}

void Player::finishTrack() { give(Command::TrackEnd); }

void Player::give(const QList<Command> &commands)
{
    for (Command command : commands)
        give(command);
}

void Player::click(QWidget *widget) { test::click(widget); }

// A null point means the centre of the widget, and QPoint(0, 0) is null as well.
void Player::doubleClick(QWidget *widget, QPoint at)
{
    // As the window system delivers it: press, release, double click, release.
    if (at.isNull())
        at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

} // namespace orvik::test
