// SPDX-License-Identifier: GPL-3.0-or-later
// Both windows from the keyboard: Tab and Shift+Tab walk the controls in the order the
// eye reads them; a focused button takes Space and Enter and a focused slider the arrow
// keys, while the command menu's shortcuts keep their meaning everywhere else; and what
// assistive technology asks of the controls returns at once, with values a person reads.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace orvik::test;

namespace {

QList<QWidget *> mainOrder(const Player &player)
{
    return {player.Form1()->SpeedButton4,  player.Form1()->OpenB,        player.Form1()->SpeedButton1,
            player.Form1()->SpeedButton2,  player.Form1()->SpeedButton6, player.Form1()->SpeedButton3,
            player.Form1()->SpeedButton5,  player.Form1()->MuteB,        player.Form1()->TrackBar1,
            player.Form1()->JvSlider1,     player.Form1()->Label1,       player.Form1()->ImgBordureHG2,
            player.Form1()->ImgBordureHD1, player.Form1()->ImgBordureHD3};
}

QList<QWidget *> playlistOrder(const Player &player)
{
    return {player.PlaylistF()->ListBox1,     player.PlaylistF()->SpeedButton3, player.PlaylistF()->SpeedButton2,
            player.PlaylistF()->SpeedButton1, player.PlaylistF()->SpeedButton4, player.PlaylistF()->SpeedButton5,
            player.PlaylistF()->Button1};
}

QString nameOf(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
    return widget->metaObject()->className() + QStringLiteral(" ") + (a ? a->text(QAccessible::Name) : QString());
}

// A key as the window system delivers it: to the widget with the focus, or the window.
void key(QWidget *window, int k, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window, Qt::Key(k), modifiers);
}

bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Tab until the control has the focus, as the user would; false if it never does.
bool tabTo(QWidget *control)
{
    for (int i = 0; i < 20 && QApplication::focusWidget() != control; ++i)
        key(control->window(), Qt::Key_Tab);
    return QApplication::focusWidget() == control;
}

QWidget *mainControl(const Player &player, const QString &name)
{
    const QHash<QString, QWidget *> controls{
        {"play", player.Form1()->SpeedButton2}, {"pause", player.Form1()->SpeedButton6}, {"next", player.Form1()->SpeedButton3},
        {"mute", player.Form1()->MuteB},        {"menu", player.Form1()->ImgBordureHG2}, {"close", player.Form1()->ImgBordureHD3},
        {"volume", player.Form1()->TrackBar1},  {"seek", player.Form1()->JvSlider1},
    };
    return controls.value(name);
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    // Tab goes round the controls in their order and comes back to the first; Shift+Tab
    // goes the other way. Before a key moves it, no control of the main window has the
    // focus, so Space and Enter are the menu's.
    void tabWalksTheControlsInTheirOrder_data()
    {
        QTest::addColumn<bool>("playlist");
        QTest::newRow("main window") << false;
        QTest::newRow("playlist window") << true;
    }
    void tabWalksTheControlsInTheirOrder()
    {
        QFETCH(bool, playlist);
        QWidget *window = playlist ? static_cast<QWidget *>(player->PlaylistF()) : player->Form1();
        const QList<QWidget *> order = playlist ? playlistOrder(*player) : mainOrder(*player);
        QVERIFY(activate(window));
        QList<QWidget *> seen;
        if (playlist)
            seen << QApplication::focusWidget(); // the list has the focus from the start
        else
            QCOMPARE(nameOf(QApplication::focusWidget()), nameOf(player->Form1()));
        while (seen.size() < order.size() + 1) {
            key(window, Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        QStringList names;
        for (QWidget *w : seen)
            names << nameOf(w);
        QStringList expected;
        for (QWidget *w : order + QList<QWidget *>{order.first()})
            expected << nameOf(w);
        QCOMPARE(names, expected);
        key(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(nameOf(QApplication::focusWidget()), nameOf(order.last()));
    }

    // Space and Enter press the button the keyboard focused, as in any dialog; with the
    // focus on none they are the menu's Stop and Play. Each row starts with a.mp3 playing.
    void spaceAndEnterPressTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focus"); // "" leaves it with the window
        QTest::addColumn<int>("key");
        QTest::addColumn<orvik::MediaMode>("mode");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("muted");
        using M = orvik::MediaMode;
        QTest::newRow("Space, nothing focused: Stop") << "" << int(Qt::Key_Space) << M::Stopped << "a.mp3" << false;
        QTest::newRow("Enter, nothing focused: Play") << "" << int(Qt::Key_Return) << M::Playing << "a.mp3" << false;
        QTest::newRow("Space on pause") << "pause" << int(Qt::Key_Space) << M::Paused << "a.mp3" << false;
        QTest::newRow("Enter on pause") << "pause" << int(Qt::Key_Return) << M::Paused << "a.mp3" << false;
        QTest::newRow("keypad Enter on next") << "next" << int(Qt::Key_Enter) << M::Playing << "b.mp3" << false;
        QTest::newRow("Space on play: stops") << "play" << int(Qt::Key_Space) << M::Stopped << "a.mp3" << false;
        QTest::newRow("Enter on mute") << "mute" << int(Qt::Key_Return) << M::Playing << "a.mp3" << true;
    }
    void spaceAndEnterPressTheFocusedButton()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(orvik::MediaMode, mode);
        QFETCH(QString, opened);
        QFETCH(bool, muted);
        player->setEntries({player->folder.write("a.mp3"), player->folder.write("b.mp3")}, 0);
        QVERIFY(activate(player->Form1()));
        player->give(Command::Play);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        if (!focus.isEmpty())
            QVERIFY(tabTo(mainControl(*player, focus)));
        ::key(player->Form1(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(player->device.mode(), mode);
        QCOMPARE(QFileInfo(player->device.openFile).fileName(), opened);
        QCOMPARE(player->Form1()->MuteB->isDown(), muted);
        if (muted)
            QCOMPARE(player->device.volumes.constLast(), 0u);
        // The focus stays where it was.
        QCOMPARE(QApplication::focusWidget(),
                 focus.isEmpty() ? static_cast<QWidget *>(player->Form1()) : mainControl(*player, focus));
    }

    // The strip's focused pictures press too: the menu opens on its first item, as
    // Shift+F10 and the Menu key open it from anywhere; close ends the program.
    void theStripsPicturesPressFromTheKeyboard()
    {
        QVERIFY(activate(player->Form1()));
        for (const QKeyCombination &k :
             {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::SHIFT | Qt::Key_F10), QKeyCombination(Qt::Key_Menu)}) {
            if (k.key() == Qt::Key_Return)
                QVERIFY(tabTo(mainControl(*player, "menu")));
            else
                QVERIFY(tabTo(player->Form1()->SpeedButton3)); // anywhere else
            key(player->Form1(), k.key(), k.keyboardModifiers());
            QTRY_VERIFY(player->Form1()->PopupMenu1->isVisible());
            QCOMPARE(player->Form1()->PopupMenu1->activeAction(), player->Form1()->N1);
            QCOMPARE(player->Form1()->PopupMenu1->pos(), QPoint(player->Form1()->x() + 10, player->Form1()->y() + 15));
            player->Form1()->PopupMenu1->close();
            QTRY_VERIFY(!player->Form1()->PopupMenu1->isVisible());
        }
        QSignalSpy closed(player->Form1(), &TForm1::closed);
        QVERIFY(tabTo(mainControl(*player, "close")));
        key(player->Form1(), Qt::Key_Space);
        QCOMPARE(closed.size(), 1);
    }

    // A focused slider moves by its steps, through its handler as a drag would: the
    // volume in its eleven steps, the position by a second and by ten.
    void slidersMoveByTheirSteps_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("volume Left") << "volume" << 10 << int(Qt::Key_Left) << 9;
        QTest::newRow("volume Down") << "volume" << 10 << int(Qt::Key_Down) << 9;
        QTest::newRow("volume Right at the top") << "volume" << 10 << int(Qt::Key_Right) << 10;
        QTest::newRow("volume Up") << "volume" << 4 << int(Qt::Key_Up) << 5;
        QTest::newRow("volume Page Down") << "volume" << 10 << int(Qt::Key_PageDown) << 8;
        QTest::newRow("volume Page Down near 0") << "volume" << 1 << int(Qt::Key_PageDown) << 0;
        QTest::newRow("volume Home") << "volume" << 7 << int(Qt::Key_Home) << 0;
        QTest::newRow("volume End") << "volume" << 3 << int(Qt::Key_End) << 10;
        QTest::newRow("seek Right") << "seek" << 5000 << int(Qt::Key_Right) << 6000;
        QTest::newRow("seek Left at 0") << "seek" << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("seek Page Up") << "seek" << 5000 << int(Qt::Key_PageUp) << 15000;
        QTest::newRow("seek Page Down") << "seek" << 5000 << int(Qt::Key_PageDown) << 0;
        QTest::newRow("seek End") << "seek" << 5000 << int(Qt::Key_End) << 180000;
        QTest::newRow("seek Home") << "seek" << 5000 << int(Qt::Key_Home) << 0;
    }
    void slidersMoveByTheirSteps()
    {
        QFETCH(QString, slider);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        auto *s = static_cast<orvik::Slider *>(mainControl(*player, slider));
        player->open(player->folder.write("a.mp3"));
        player->tick(&TForm1::TimerTimeShowTimer); // the seek range is the track's length
        player->device.setPosition(from);
        s->setPosition(from);
        QVERIFY(activate(player->Form1()));
        QVERIFY(tabTo(s));
        const qsizetype volumesBefore = player->device.volumes.size();
        ::key(player->Form1(), key);
        QCOMPARE(s->position(), to);
        if (slider == QLatin1String("volume")) {
            QCOMPARE(player->device.volumes.size(), volumesBefore + 1);
            QCOMPARE(player->device.volumes.constLast(), quint32(to) * 6500u | (quint32(to) * 6500u) << 16);
        } else {
            QCOMPARE(player->device.position(), to);
        }
    }

    // The position a screen reader reads and sets is in seconds, as the user counts it.
    void seekSliderCountsSeconds()
    {
        player->device.defaultLength = 183500;
        player->open(player->folder.write("a.mp3"));
        player->tick(&TForm1::TimerTimeShowTimer);
        QAccessibleValueInterface *seek = QAccessible::queryAccessibleInterface(player->Form1()->JvSlider1)->valueInterface();
        QVERIFY(seek);
        QCOMPARE(seek->maximumValue().toInt(), 183);
        QCOMPARE(seek->minimumStepSize().toInt(), 1);
        seek->setCurrentValue(42);
        QCOMPARE(player->device.position(), 42000);
        QCOMPARE(seek->currentValue().toInt(), 42);
        player->device.advance(1700);
        player->tick(&TForm1::Timer1Timer);
        QCOMPARE(seek->currentValue().toInt(), 43);
    }

    // What a Press opens comes after the call has returned to the screen reader.
    void pressReturnsBeforeTheDialogOpens()
    {
        QAccessibleInterface *open = QAccessible::queryAccessibleInterface(player->Form1()->OpenB);
        open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(player->dialogs.fileRequests.size(), 0);
        QTRY_COMPARE(player->dialogs.fileRequests.size(), 1);
    }

    // The track information's values are labelled by their captions, and a position
    // bar says how far it is filled.
    void valuesAreLabelledAndReadable()
    {
        player->InfoF()->ensureControls();
        const QList<std::pair<QWidget *, QString>> values{{player->InfoF()->iName, QStringLiteral("Имя файла - ")},
                                                          {player->InfoF()->iType, QStringLiteral("Тип файла - ")},
                                                          {player->InfoF()->iTitle, QStringLiteral("Название - ")},
                                                          {player->InfoF()->iArtist, QStringLiteral("Исполнитель - ")},
                                                          {player->InfoF()->iAlbum, QStringLiteral("Альбом - ")},
                                                          {player->InfoF()->iYear, QStringLiteral("Год - ")},
                                                          {player->InfoF()->iGenre, QStringLiteral("Жанр - ")}};
        for (const auto &[value, caption] : values) {
            const auto labels = QAccessible::queryAccessibleInterface(value)->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first->text(QAccessible::Name), caption);
        }
        player->Form1()->PRG->setMaximum(200);
        player->Form1()->PRG->setPosition(50);
        QCOMPARE(QAccessible::queryAccessibleInterface(player->Form1()->PRG)->text(QAccessible::Description), "25 %");
    }
};

ORVIK_TEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
