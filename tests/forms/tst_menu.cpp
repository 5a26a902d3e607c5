// SPDX-License-Identifier: GPL-3.0-or-later
// The command menu of the main window and its shortcuts.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

using namespace orvik::test;
using Kind = RecordingBoxes::Kind;

// Drives the main window's command menu by its items, its shortcuts and its place on the screen.
// Each test gets its own player; those that send keys first make the main window active, then
// judge the outcome by what the recording device, the dialogs and the message boxes noted. Order
// matters in several of them: signal spies are made before the key that may close the window, and
// the step that closes the information dialog is queued before the key that opens it.
class MenuTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

    void showMain() { QVERIFY(player->showMainWindowActive()); }

    // Turns one menu level into strings, with "-" for a separator. A submenu appears just as its
    // own item, so its content needs a second call.
    static QStringList texts(const QMenu *menu)
    {
        QStringList result;
        for (const QAction *a : menu->actions())
            result << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return result;
    }

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void itemsInOrderWithTheirShortcutTexts()
    {
        // The part after the tab fills the menu's shortcut column and is compared as plain text.
        // Whether the key itself works is a separate matter, left to the tests below.
        QCOMPARE(texts(player->Form1()->PopupMenu1),
                 (QStringList{"Плейлист\tCtrl+P", "Информация трека\tCtrl+I", "Открыть файл...\tCtrl+O",
                              "Воспроизвести папку\tCtrl+F", "Управление", "Настройки", "-", "О программе\tF1", "Выйти\tEsc"}));
        QCOMPARE(texts(player->Form1()->N6->menu()),
                 (QStringList{"Воспроизвести\tEnter", "Пауза", "Остановить\tSpace", "Следующий трек\tX", "Предыдущий трек\tZ"}));
    }

    void shortcutsReachTheirHandlersInTheMainWindow_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("expected"); // what the recording device saw opened
        QTest::newRow("Enter plays") << QKeySequence(Qt::Key_Return) << "/m/a.mp3";
        QTest::newRow("keypad Enter plays") << QKeySequence(Qt::Key_Enter) << "/m/a.mp3";
        QTest::newRow("X is the next track") << QKeySequence(Qt::Key_X) << "/m/b.mp3";
        // The first entry is selected and has none before it, so the previous track is that entry
        // again, while X moves from row 0 to row 1.
        QTest::newRow("Z is the previous track") << QKeySequence(Qt::Key_Z) << "/m/a.mp3";
        QTest::newRow("Ctrl+O opens a file") << QKeySequence(Qt::CTRL | Qt::Key_O) << "/m/chosen.mp3";
    }
    void shortcutsReachTheirHandlersInTheMainWindow()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, expected);
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, 0);
        // Prepared for every row of the table, though just the Ctrl+O row expects this path to be
        // opened.
        player->dialogs.answerFile("/m/chosen.mp3");
        showMain();
        QTest::keySequence(player->Form1(), keys);
        QCOMPARE(player->device.openFile, expected);
    }

    void spaceStopsAndCtrlPShowsThePlaylist()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        showMain();
        // Playing first makes the stop below a real change of state.
        QTest::keyClick(player->Form1(), Qt::Key_Return);
        QTest::keyClick(player->Form1(), Qt::Key_Space);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Stopped);
        QTest::keySequence(player->Form1(), QKeySequence(Qt::CTRL | Qt::Key_P));
        QVERIFY(player->PlaylistF()->isVisible());
    }

    void ctrlFPlaysAFolder()
    {
        showMain();
        QTest::keySequence(player->Form1(), QKeySequence(Qt::CTRL | Qt::Key_F));
        // No folder is prepared as an answer, so the test goes as far as the request for one and
        // counts that it was made once.
        QCOMPARE(player->dialogs.folderCaptions.size(), 1);
    }

    void keysDoNothingWhileThePlaylistWindowIsActive()
    {
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, 0);
        showMain();
        player->PlaylistF()->show();
        player->PlaylistF()->activateWindow();
        // Activation follows the request with some delay; keys sent earlier would not show what an
        // active playlist window does with them.
        QVERIFY(QTest::qWaitForWindowActive(player->PlaylistF()));
        for (Qt::Key key : {Qt::Key_X, Qt::Key_Z, Qt::Key_Space, Qt::Key_Escape, Qt::Key_F1})
            QTest::keyClick(player->PlaylistF(), key);
        // Filling the list makes no device call by itself, so an entry here would come from the
        // keys; F1 would show itself as a box in the next check.
        QVERIFY(player->device.calls.isEmpty());
        QVERIFY(player->boxes().isEmpty());
    }

    void escEndsTheProgramWhenTheMenuIsClosed()
    {
        showMain();
        QSignalSpy closed(player->Form1(), &TForm1::closed);
        QTest::keyClick(player->Form1(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
    }

    void escWithTheMenuOpenOnlyClosesTheMenu()
    {
        showMain();
        QSignalSpy closed(player->Form1(), &TForm1::closed);
        player->Form1()->ImgBordureHG2Click();
        QVERIFY(QTest::qWaitForWindowExposed(player->Form1()->PopupMenu1));
        // Sent to the menu because an open popup is what receives the keyboard. The spy then shows
        // that the same key did not go on to end the program.
        QTest::keyClick(player->Form1()->PopupMenu1, Qt::Key_Escape);
        QVERIFY(!player->Form1()->PopupMenu1->isVisible());
        QCOMPARE(closed.size(), 0);
    }

    void theMenuOpensOverTheMenuButton()
    {
        showMain();
        player->Form1()->move(123, 45);
        player->Form1()->ImgBordureHG2Click();
        // The menu's corner keeps a fixed distance from the window's: 123 + 10 = 133 across and 45
        // + 15 = 60 down.
        QCOMPARE(player->Form1()->PopupMenu1->pos(), QPoint(133, 60));
        player->Form1()->PopupMenu1->close();
    }

    void ctrlIOpensTheInformationDialogOnce()
    {
        showMain();
        int opened = 0;
        // Queued before the key is sent, because control comes back from the dialog only when it
        // closes; the timer fires inside the dialog's own event loop. Without the close at its end
        // the test would wait there for good.
        QTimer::singleShot(0, this, [&] {
            opened = player->InfoF()->isVisible() ? 1 : 0;
            QTest::keySequence(player->InfoF(), QKeySequence(Qt::CTRL | Qt::Key_I)); // ignored while it is open
            player->InfoF()->close();
        });
        QTest::keySequence(player->Form1(), QKeySequence(Qt::CTRL | Qt::Key_I));
        QCOMPARE(opened, 1);
        QVERIFY(!player->InfoF()->isVisible());
    }

    void aboutNamesTheProduct()
    {
        showMain();
        QTest::keyClick(player->Form1(), Qt::Key_F1);
        const auto shown = player->boxes();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Kind::Message);
        // This prefix holds the first separator, so the count of two below asks for one more after
        // it without fixing what the later parts say.
        QVERIFY(shown[0].text.startsWith(QStringLiteral("Orvik Media Player 1.0 beta 3 / ")));
        QCOMPARE(shown[0].text.count(QStringLiteral(" / ")), 2);
    }

    void aRightClickOpensNoMenu()
    {
        showMain();
        QTest::mouseClick(player->Form1()->JvNavPanelHeader1, Qt::RightButton, {}, QPoint(300, 50));
        // A menu opened by the click would be the application's active popup, so a null pointer
        // rules out every menu and not just the command menu.
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }
};

ORVIK_TEST_MAIN(MenuTest)
#include "tst_menu.moc"
