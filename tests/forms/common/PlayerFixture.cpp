// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFixture.h"

#include <QTest>

namespace orvik::test {

Player::Player(const QStringList &startupFiles) : previousDir(QDir::currentPath())
{
    for (const QString &name : startupFiles) {
        if (name.endsWith(QLatin1Char('/')))
            folder.mkdir(name);
        else
            folder.write(name, "x");
    }
    QDir::setCurrent(folder.path());
    createForms({device, device, recordingBoxes, dialogs});
}

Player::~Player()
{
    destroyForms();
    QDir::setCurrent(previousDir);
}

void Player::setEntries(const QStringList &list, int index)
{
    PlaylistF->ListBox1->clear();
    PlaylistF->ListBox1->addMany(list);
    PlaylistF->ListBox1->setItemIndex(index);
}

void Player::open(const QString &path)
{
    dialogs.answerFile(path);
    Form1->OpenBClick();
}

void Player::tick(void (TForm1::*handler)(), int times)
{
    for (int i = 0; i < times; ++i)
        ErrorHandler::run([&] { (Form1->*handler)(); });
}

void Player::finishTrack()
{
    device.finish();
    tick(&TForm1::Timer1Timer);
}

void Player::give(Command command, const QString &path)
{
    switch (command) {
    case Command::Open:
        open(path);
        break;
    case Command::Toggle:
        click(Form1->SpeedButton2);
        break;
    case Command::Play:
        Form1->N7->trigger();
        break;
    case Command::Stop:
        Form1->N8->trigger();
        break;
    case Command::Pause:
        click(Form1->SpeedButton6);
        break;
    case Command::Next:
        click(Form1->SpeedButton3);
        break;
    case Command::Previous:
        click(Form1->SpeedButton1);
        break;
    case Command::ListPlay:
        PlaylistF->N3->trigger();
        break;
    case Command::TrackEnd:
        finishTrack();
        break;
    }
}

void Player::give(const QList<Command> &commands)
{
    for (Command command : commands)
        give(command);
}

void Player::click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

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
