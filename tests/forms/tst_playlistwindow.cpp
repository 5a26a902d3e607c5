// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist window: its list rules, its commands and its place on the screen.
#include "PlayerFixture.h"
#include "forms/PlayerControl.h"
#include "TestMain.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace orvik::test;
using Kind = RecordingBoxes::Kind;

// Checks the playlist window through its list box, its buttons, its popup commands and its keys. A
// test fills the list, acts on a control, and compares the entries, the selected row or what the
// recording device was asked to do. One rule runs through them: a change in the number of entries
// drops the selection, so a test that needs one sets it with or after the fill. Tests that click
// on rows or rely on the focus first wait until the window is exposed or active, because the
// view's geometry and focus are not settled before.
class PlaylistWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

    // Looked up at each call and not kept, because a test may replace the player and with it the
    // list box.
    orvik::PlaylistBox *list() { return player->PlaylistF()->ListBox1; }

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void rowsShowTheEntriesUnchanged()
    {
        // A drive path, a path with a blank, an empty entry and a bare name: each keeps a row of
        // its own, so row numbers and entry numbers agree even around the empty one.
        player->setEntries({"C:\\Music\\Song.mp3", "/home/u/a b.mp3", "", "a.mp3"});
        const QAbstractItemModel *rows = list()->model();
        QCOMPARE(rows->rowCount(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rows->index(i, 0).data().toString(), player->entries()[i]);
    }

    void changesThatChangeTheCountLeaveNothingSelected_data()
    {
        // The number picks the branch in the test: 0 adds, 1 adds an entry already there, 2
        // removes, and 3 falls to the last branch, a load of two entries over three.
        QTest::addColumn<int>("change");
        QTest::newRow("add") << 0;
        QTest::newRow("add the same entry again") << 1;
        QTest::newRow("delete") << 2;
        QTest::newRow("load with another count") << 3;
    }
    void changesThatChangeTheCountLeaveNothingSelected()
    {
        QFETCH(int, change);
        // A row is selected beforehand, or the checks below would hold without the change having
        // done anything.
        player->setEntries({"a", "b", "c"}, 1);
        if (change == 0)
            list()->add("d");
        else if (change == 1)
            list()->add("a");
        else if (change == 2)
            list()->remove(0);
        else
            list()->assign({"x", "y"});
        // This holds for the removal too, which takes out row 0 while row 1 is selected: the
        // selection does not move along with its entry. The list box's own index and the view's
        // selection are checked apart, as one could be cleared without the other.
        QCOMPARE(list()->itemIndex(), -1);
        QVERIFY(list()->selectionModel()->selectedIndexes().isEmpty());
    }

    void aLoadWithTheSameCountKeepsTheSelectionAndReplacesRowsInPlace()
    {
        player->setEntries({"a", "b", "c"}, 2);
        list()->assign({"x", "y", "z"});
        // Three entries replace three, so the count is unchanged and row 2 stays selected, now
        // showing "z" in place of "c".
        QCOMPARE(list()->itemIndex(), 2);
        QCOMPARE(list()->model()->index(2, 0).data().toString(), QStringLiteral("z"));
    }

    void indexErrorsNameTheIndex()
    {
        player->setEntries({"a"});
        // With one entry the only valid index is 0; these are one below, one above and one far
        // above.
        for (int bad : {-1, 1, 7}) {
            try {
                list()->item(bad);
                QFAIL("no error");
            } catch (const orvik::ListIndexError &e) {
                QCOMPARE(e.text(), QStringLiteral("List index out of bounds (%1)").arg(bad));
            }
        }
        // Removal refuses a bad index with the same error and leaves the list as it was, which the
        // next line confirms.
        QVERIFY_THROWS_EXCEPTION(orvik::ListIndexError, list()->remove(3));
        QCOMPARE(player->entries(), QStringList{"a"});
    }

    void settingTheSelection()
    {
        player->setEntries({"a", "b"});
        list()->setItemIndex(1);
        QCOMPARE(list()->itemIndex(), 1);
        list()->setItemIndex(5); // not a row: ignored
        QCOMPARE(list()->itemIndex(), 1);
        // Unlike the 5 above, -1 is not ignored: it clears the selection.
        list()->setItemIndex(-1);
        QCOMPARE(list()->itemIndex(), -1);
        player->setEntries({});
        list()->setItemIndex(0); // on an empty list: nothing
        QCOMPARE(list()->itemIndex(), -1);
    }

    void addAppendsTheChosenPathAndStartsNothing()
    {
        player->setEntries({"a.mp3"}, 0);
        player->dialogs.answerFile("/music/new.mp3");
        Player::click(player->PlaylistF()->SpeedButton3);
        QCOMPARE(player->entries(), (QStringList{"a.mp3", "/music/new.mp3"}));
        // Row 0 was selected, but the added entry changed the count and so dropped the selection;
        // the new entry is not selected in its place.
        QCOMPARE(player->selected(), -1);
        QVERIFY(player->device.calls.isEmpty());
        // Add and Open share one dialog: it offers the name chosen last.
        player->dialogs.answerFile("/music/other.mp3");
        Player::click(player->PlaylistF()->SpeedButton3);
        QCOMPARE(player->dialogs.fileRequests.last().fileName, QStringLiteral("/music/new.mp3"));
        Player::click(player->PlaylistF()->SpeedButton3); // cancelled
        // One entry at the start and two chosen since make three; the cancelled request added
        // nothing.
        QCOMPARE(player->entries().size(), 3);
    }

    // Whichever way a MIDI entry comes into the list, the device is told once, before
    // anything plays; a list of other files never tells it. By the entry's name: the
    // device looks at the content only when it opens the file.
    void aMidiEntryTellsTheDeviceOnce_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("told");
        QTest::newRow("add") << "add" << QStringList{"/music/song.mid"} << 1;
        QTest::newRow("add, upper case") << "add" << QStringList{"/music/SONG.MID"} << 1;
        QTest::newRow("add an mp3") << "add" << QStringList{"/music/song.mp3"} << 0;
        QTest::newRow("open") << "open" << QStringList{"/music/song.midi"} << 1;
        // Two MIDI entries in one load still make a single notice.
        QTest::newRow("load") << "load" << QStringList{"a.mp3", "b.rmi", "c.mid"} << 1;
        // The last name is "mid" without a dot, so it has no extension and does not count as MIDI.
        QTest::newRow("load, no midi") << "load" << QStringList{"a.mp3", "b.wav", "mid"} << 0;
        QTest::newRow("drop or command line") << "entries" << QStringList{"a.mp3", "b.mid", "c.mid"} << 1;
    }
    void aMidiEntryTellsTheDeviceOnce()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, names);
        QFETCH(int, told);
        // The second round brings the same names in again, which must not raise the count: the
        // expected 1 stands for both rounds together.
        for (int round = 0; round < 2; ++round) {
            if (way == "add") {
                player->dialogs.answerFile(names.first());
                Player::click(player->PlaylistF()->SpeedButton3);
            } else if (way == "open") {
                player->give(Command::Open, names.first());
            } else if (way == "load") {
                // The names go into a real list file, one to a line, so this way also runs through
                // the reading of the list and not just through the button.
                const QString list = player->folder.write("list.m3u", names.join('\n').toUtf8());
                player->dialogs.answerFile(list);
                Player::click(player->PlaylistF()->SpeedButton4);
            } else {
                // Dropped files and command-line arguments are represented by this direct call,
                // which needs neither a button nor a dialog answer.
                player->Form1()->control().addEntries(names);
            }
        }
        QCOMPARE(player->device.midiExpected, told);
    }

    // A fill whose names say nothing of MIDI hands the device the path of its first
    // entry, the one a play command then starts, for the device to look at its content
    // (a MIDI file under an .mp3 name); a MIDI name tells the device by itself.
    void aFillHandsTheDeviceItsFirstEntry_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("add") << "add" << QStringList{"/music/song.mp3"} << QStringList{"/music/song.mp3"};
        QTest::newRow("load") << "load" << QStringList{"/m/a.mp3", "/m/b.wav"} << QStringList{"/m/a.mp3"};
        QTest::newRow("drop or command line") << "entries" << QStringList{"/m/a.mp3", "/m/b.mp3"} << QStringList{"/m/a.mp3"};
        // The first entry is an .mp3, but the .mid after it already tells the device what is
        // coming, so no path is handed over. The whole fill counts here, not just its first name.
        QTest::newRow("load with a MIDI name") << "load" << QStringList{"/m/a.mp3", "/m/b.mid"} << QStringList{};
    }
    void aFillHandsTheDeviceItsFirstEntry()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        // Removes whatever was handed over before this point, so that the comparison below sees
        // this fill alone.
        player->device.expectedFiles.clear();
        if (way == "add") {
            player->dialogs.answerFile(names.first());
            Player::click(player->PlaylistF()->SpeedButton3);
        } else if (way == "load") {
            player->dialogs.answerFile(player->folder.write("list.m3u", names.join('\n').toUtf8()));
            Player::click(player->PlaylistF()->SpeedButton4);
        } else {
            player->Form1()->control().addEntries(names);
        }
        QCOMPARE(player->device.expectedFiles, expected);
    }

    // The next file queued while a track plays counts as an entry that comes in.
    void aQueuedMidiFileTellsTheDevice()
    {
        player->setEntries({"a.mp3", "b.mid"}, 0);
        // The fill above already holds a MIDI name, so the device may have been told by then.
        // Clearing the device's count and the window's flag together makes the 1 below come from
        // the play command, which starts a.mp3 and has b.mid as the next file.
        player->device.midiExpected = 0;
        player->Form1()->MidiExpected = false;
        player->give(Command::ListPlay);
        QCOMPARE(player->device.midiExpected, 1);
    }

    void deleteRemovesTheSelectedEntryAndPlaybackGoesOn()
    {
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, 0);
        player->Form1()->N7->trigger();
        // The deleted entry is the one being played; the device has to stay in playing mode though
        // the list no longer holds its file.
        Player::click(player->PlaylistF()->SpeedButton2);
        QCOMPARE(player->entries(), QStringList{"/m/b.mp3"});
        QCOMPARE(player->selected(), -1);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        // With nothing selected Delete does nothing and says nothing.
        Player::click(player->PlaylistF()->SpeedButton2);
        QCOMPARE(player->entries(), QStringList{"/m/b.mp3"});
        QVERIFY(player->boxes().isEmpty());
    }

    void clearEmptiesTheListAndPlaybackGoesOn()
    {
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, 0);
        player->Form1()->N7->trigger();
        // Clearing takes the playing entry away too, with no question asked and no stop sent; the
        // mode and the empty box list below show both.
        Player::click(player->PlaylistF()->SpeedButton1);
        QVERIFY(player->entries().isEmpty());
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        Player::click(player->PlaylistF()->SpeedButton1); // on an empty list
        QVERIFY(player->entries().isEmpty());
        QVERIFY(player->boxes().isEmpty());
    }

    void theListsPlayCommandStartsTheSelectedEntry()
    {
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, 1);
        player->PlaylistF()->N3->trigger();
        QCOMPARE(player->device.openFile, QStringLiteral("/m/b.mp3"));
        // A command given in this window must also show in the main one: its button is down, its
        // label names the entry and its timer runs.
        QVERIFY(player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->Form1()->Label1->caption(), QStringLiteral("/m/b.mp3"));
        QVERIFY(player->Form1()->TimerTimeShow->enabled());
    }

    void theListsPlayCommandWithNothingSelectedDoesNothing()
    {
        player->setEntries({"/m/a.mp3"}, -1);
        player->PlaylistF()->N3->trigger();
        // Without a selected row the command is dropped quietly: no device call, no button down in
        // the main window and no message.
        QVERIFY(player->device.calls.isEmpty());
        QVERIFY(!player->Form1()->SpeedButton2->isDown());
        QVERIFY(player->boxes().isEmpty());
    }

    void doubleClickOnARowPlaysIt()
    {
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, -1);
        player->PlaylistF()->show();
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
        // Row rectangles are in viewport coordinates, which is why the click goes to the viewport
        // and not to the list box. They are of use only once the view is laid out, hence the wait
        // above.
        const QRect row = list()->visualRect(list()->model()->index(1, 0));
        Player::doubleClick(list()->viewport(), row.center());
        // Nothing was selected before, so the double click did both: it selected row 1 and started
        // it.
        QCOMPARE(player->selected(), 1);
        QCOMPARE(player->device.openFile, QStringLiteral("/m/b.mp3"));
    }

    // The selection is in sight, whether it was made while the window was hidden (where
    // the list is not laid out) or while it is open, also in a list so long that it is
    // laid out over several turns of the event loop and the row is not laid out yet.
    void theSelectedRowIsInView_data()
    {
        QTest::addColumn<bool>("filledWhileOpen");
        QTest::addColumn<bool>("selectedWhileHidden");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        // Row 900 of 1000 lies far below the first page, so it comes into view only if the list
        // scrolls to it.
        QTest::newRow("selected while hidden") << false << true << 1000 << 900;
        QTest::newRow("selected while open") << false << false << 1000 << 900;
        QTest::newRow("filled and selected while open, in a list still laid out") << true << false << 250'000 << 240'000;
    }
    void theSelectedRowIsInView()
    {
        QFETCH(bool, filledWhileOpen);
        QFETCH(bool, selectedWhileHidden);
        QFETCH(int, count);
        QFETCH(int, selected);
        QStringList entries;
        for (int i = 0; i < count; ++i)
            entries << QStringLiteral("/m/%1.mp3").arg(i);
        if (filledWhileOpen) {
            player->PlaylistF()->show();
            QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
        }
        player->setEntries(entries, -1);
        // Taken after the fill, since a model index is not meant to outlast changes to the rows.
        const QModelIndex at = list()->model()->index(selected, 0);
        if (selectedWhileHidden)
            list()->setItemIndex(selected);
        player->PlaylistF()->show();
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
        if (!selectedWhileHidden)
            list()->setItemIndex(selected);
        // The whole row has to be in view; a row cut off at the edge would not pass.
        QTRY_VERIFY(list()->viewport()->rect().contains(list()->visualRect(at)));
        // Reopened, it stays where the user left it.
        player->PlaylistF()->hide();
        // Stands for a user who scrolled away from the selected row. The next show must not bring
        // it back, and the check below asks that not even an edge of it is in view.
        list()->scrollToTop();
        player->PlaylistF()->show();
        QVERIFY(!list()->viewport()->rect().intersects(list()->visualRect(at)));
    }

    void aRightClickKeepsTheSelectionForThePlayCommand()
    {
        player->setEntries({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, 0);
        player->PlaylistF()->show();
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
        const QRect row = list()->visualRect(list()->model()->index(2, 0));
        QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, row.center());
        // A menu may have opened at the click; left open, it would go on taking the mouse and the
        // keyboard.
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
        // Row 2 was clicked but row 0 stays selected, and the play command goes by the selection,
        // not by the row under the mouse.
        QCOMPARE(player->selected(), 0);
        player->PlaylistF()->N3->trigger();
        QCOMPARE(player->device.openFile, QStringLiteral("/m/a.mp3"));
    }

    void insAndDelActOnlyWhileTheListHasTheFocus()
    {
        player->PlaylistF()->show();
        QVERIFY(QTest::qWaitForWindowActive(player->PlaylistF()));
        player->setEntries({"a", "b"}, 0);
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Delete);
        // The deletion leaves nothing selected, which does not hinder Insert below: it adds at the
        // end and needs no row.
        QCOMPARE(player->entries(), QStringList{"b"});
        player->dialogs.answerFile("/m/new.mp3");
        QTest::keyClick(list(), Qt::Key_Insert);
        QCOMPARE(player->entries(), (QStringList{"b", "/m/new.mp3"}));

        player->PlaylistF()->Button1->setFocus();
        // The selection and the dialog answer are both prepared so that each key would have an
        // effect if it got through. Without them the list would stay the same in either case and
        // the check would prove nothing.
        list()->setItemIndex(0);
        player->dialogs.answerFile("/m/other.mp3");
        QTest::keyClick(player->PlaylistF()->Button1, Qt::Key_Delete);
        QTest::keyClick(player->PlaylistF()->Button1, Qt::Key_Insert);
        QCOMPARE(player->entries(), (QStringList{"b", "/m/new.mp3"}));
    }

    // The window's first show puts the focus frame on the first row, unselected: the
    // first Down or Up selects that row, later ones move from it.
    void theFirstArrowSelectsTheRowOfTheFocusFrame_data()
    {
        QTest::addColumn<bool>("deleted"); // the second entry deleted first
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selected");
        QTest::newRow("Down") << false << QList<int>{Qt::Key_Down} << 0;
        QTest::newRow("Up") << false << QList<int>{Qt::Key_Up} << 0;
        // The first Down selects row 0, where the frame already is, and the second moves on to row
        // 1.
        QTest::newRow("Down, Down") << false << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1;
        QTest::newRow("Down, Down, Up") << false << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 0;
        // Once row 1 is deleted nothing is selected, and Down takes the first row, not the entry
        // that moved up into row 1.
        QTest::newRow("after a Delete, Down") << true << QList<int>{Qt::Key_Down} << 0;
    }
    void theFirstArrowSelectsTheRowOfTheFocusFrame()
    {
        QFETCH(bool, deleted);
        QFETCH(QList<int>, keys);
        QFETCH(int, selected);
        // The player from init is released first, so that two never exist side by side. The new
        // one has its entries before the playlist window is first shown, which is the case under
        // test.
        player.reset();
        player = std::make_unique<Player>(QStringList{"a.mp3", "b.mp3", "c.mp3"}); // the start-up scan lists them
        QCOMPARE(player->selected(), -1);
        Player::click(player->Form1()->SpeedButton5);
        QVERIFY(QTest::qWaitForWindowActive(player->PlaylistF()));
        // The opening click alone has to put the focus on the list; no step here sets it, and the
        // arrow keys depend on it.
        QCOMPARE(QApplication::focusWidget(), list());
        if (deleted) {
            list()->setItemIndex(1);
            QTest::keyClick(list(), Qt::Key_Delete);
            QCOMPARE(player->entries(), (QStringList{"a.mp3", "c.mp3"}));
        }
        for (const int key : keys)
            QTest::keyClick(list(), Qt::Key(key));
        QCOMPARE(player->selected(), selected);
        // With nothing selected, value(0) gives an invalid index whose row is -1, so the check
        // fails plainly and does not read past the end of the list.
        QCOMPARE(list()->selectionModel()->selectedIndexes().value(0).row(), selected);
        // Built from the zero-based row and the current count: row 0 of three gives "  1/  3", and
        // after the deletion "  1/  2".
        QCOMPARE(player->Form1()->CountTracks->caption(),
                 QString::asprintf("%3d/%3d", selected + 1, int(player->entries().size())));
    }

    void theListsMenuShowsItsShortcuts()
    {
        QStringList texts;
        // Item texts carry their shortcut after a tab; the play command has none to show.
        for (QAction *a : player->PlaylistF()->JvPopupMenu1->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"Воспроизвести", "Добавить\tIns", "Удалить\tDel"}));
    }

    void theFirstShowCentresOverTheMainWindowLaterShowsKeepThePlace()
    {
        player->Form1()->move(300, 200);
        player->Form1()->show();
        Player::click(player->Form1()->SpeedButton5);
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
        // Both rectangles include the window frames, so it is the outer edges that are centred.
        // The division drops a half pixel: with 5 pixels to spare, 2 go to the left.
        const QRect main = player->Form1()->frameGeometry();
        const QRect own = player->PlaylistF()->frameGeometry();
        QCOMPARE(own.left(), main.left() + (main.width() - own.width()) / 2);
        QCOMPARE(own.top(), main.top() + (main.height() - own.height()) / 2);
        player->PlaylistF()->move(40, 50);
        // Read back after the move and not assumed to be the (40, 50) asked for, since a window
        // manager may adjust a position.
        const QPoint moved = player->PlaylistF()->pos();
        player->PlaylistF()->Button1->click(); // "Закрыть" hides it
        QVERIFY(!player->PlaylistF()->isVisible());
        player->Form1()->SpeedButton5Click();
        QCOMPARE(player->PlaylistF()->pos(), moved);
    }

    void centringNeverPlacesTheWindowOffTheScreen()
    {
        // From a main window this far to the upper left, plain centring could give a negative
        // corner; the checks below ask for 0 or more on both axes.
        player->Form1()->move(-400, -300);
        player->Form1()->show();
        player->Form1()->SpeedButton5Click();
        QVERIFY(player->PlaylistF()->frameGeometry().left() >= 0);
        QVERIFY(player->PlaylistF()->frameGeometry().top() >= 0);
    }

    void closingThePlaylistWindowKeepsEverything()
    {
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, 1);
        player->Form1()->SpeedButton5Click();
        // Closing hides the window but leaves its list in being, so the entries and the selected
        // row 1 are still there at the next opening.
        player->PlaylistF()->close();
        QVERIFY(!player->PlaylistF()->isVisible());
        player->Form1()->SpeedButton5Click();
        QCOMPARE(player->entries(), (QStringList{"/m/a.mp3", "/m/b.mp3"}));
        QCOMPARE(player->selected(), 1);
    }

    void fillsFastWithoutRebuildingRows()
    {
        // Appending reports only the rows added, not a reset of the whole list.
        player->setEntries({"a"});
        // The spies are made after the first fill, so that its signals are not counted.
        QSignalSpy resets(list()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(list()->model(), &QAbstractItemModel::rowsInserted);
        QStringList many;
        for (int i = 0; i < 10000; ++i)
            many << QStringLiteral("t%1.mp3").arg(i);
        list()->addMany(many);
        QCOMPARE(resets.size(), 0);
        // A single signal covers all 10,000 rows; one for each row would have the view react
        // 10,000 times.
        QCOMPARE(inserts.size(), 1);
        // The entry from the first fill is still there: 1 + 10,000.
        QCOMPARE(list()->count(), 10001);
    }
};

ORVIK_TEST_MAIN(PlaylistWindowTest)
#include "tst_playlistwindow.moc"
