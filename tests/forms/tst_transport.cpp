// SPDX-License-Identifier: GPL-3.0-or-later
// Track start and the transport commands of the main window, over a recording device.
#include "LogRecorder.h"
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QSignalSpy>

using namespace orvik::test;
using Kind = RecordingBoxes::Kind;

// Checks how the commands that start, stop, pause and switch tracks change the device, the
// playlist selection, the play button and the timers together. A test fills the list, issues a
// command by clicking a control, triggering a menu item or calling give(), then compares the
// device's state with what the windows show. Many tests are tables of commands, since different
// routes to a start or stop must end in the same state. Recorded calls and message boxes are
// mostly compared as whole lists, so an extra one fails as surely as a lacking one.
class TransportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    // Runs before every data row too. The whole-list comparisons depend on it, because calls or
    // boxes left from an earlier row would be counted in the next.
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void startsWithItsWindowsAndTitle()
    {
        QCOMPARE(player->Form1()->windowTitle(), QStringLiteral("Orvik Media Player"));
        QCOMPARE(orvik::Application::title(), QStringLiteral("Orvik Media Player"));
        QCOMPARE(player->PlaylistF()->windowTitle(), QStringLiteral("Плейлист"));
        // The three other windows already exist at this point but stay hidden.
        QVERIFY(!player->PlaylistF()->isVisible() && !player->InfoF()->isVisible() && !player->OptionsF()->isVisible());
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Воспроизвести"));
        QCOMPARE(player->Form1()->Label2->caption(), QStringLiteral("0:00"));
        // Building the player must not touch the device; its first call belongs to the first
        // start.
        QVERIFY(player->device.calls.isEmpty());
    }

    void emptyPlaylistRefusesTheCommandsThatStartATrack_data()
    {
        QTest::addColumn<Command>("command");
        QTest::newRow("play/stop button") << Command::Toggle; // the click puts it down first
        QTest::newRow("menu Play") << Command::Play;
    }
    void emptyPlaylistRefusesTheCommandsThatStartATrack()
    {
        QFETCH(Command, command);
        player->give(command);
        QCOMPARE(player->boxes(), (QList<RecordingBoxes::Box>{{Kind::ErrorBox, "В списке воспроизведения нет треков"}}));
        // The two rows get here differently: the click had put the button down, so the refusal
        // must release it, while menu Play finds it up and must leave it so.
        QVERIFY(!player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Воспроизвести"));
        // The empty list is noticed before the device gets any call.
        QVERIFY(player->device.calls.isEmpty());
    }

    // Clear while a track plays must not take the user's control of the sound away.
    void stopAndPauseActOnWhatPlaysAfterTheListIsCleared_data()
    {
        using enum Command;
        QTest::addColumn<QList<Command>>("commands");
        QTest::addColumn<orvik::MediaMode>("mode");
        QTest::addColumn<bool>("down"); // the play/stop button afterwards
        QTest::newRow("play/stop button stops") << QList{Toggle} << orvik::MediaMode::Stopped << false;
        QTest::newRow("menu Stop stops") << QList{Stop} << orvik::MediaMode::Stopped << false;
        QTest::newRow("Pause pauses") << QList{Pause} << orvik::MediaMode::Paused << true;
        QTest::newRow("Pause twice resumes") << QList{Pause, Pause} << orvik::MediaMode::Playing << true;
        QTest::newRow("paused, then stopped") << QList{Pause, Stop} << orvik::MediaMode::Stopped << false;
        // Stop on a stopped track changes nothing, and Pause does not wake it: only a paused track
        // is resumed.
        QTest::newRow("stopped, then Stop and Pause again") << QList{Stop, Stop, Pause} << orvik::MediaMode::Stopped << false;
    }
    void stopAndPauseActOnWhatPlaysAfterTheListIsCleared()
    {
        QFETCH(QList<Command>, commands);
        QFETCH(orvik::MediaMode, mode);
        QFETCH(bool, down);
        player->setEntries({"/m/a.mp3"}, 0);
        player->Form1()->N7->trigger();
        player->device.advance(3000);
        // Clearing empties the list but leaves the device playing, so the commands that follow
        // have no entry to refer to and must act on the open file.
        Player::click(player->PlaylistF()->SpeedButton1); // Clear
        QVERIFY(player->entries().isEmpty());
        player->give(commands);
        QVERIFY(player->boxes().isEmpty());
        QCOMPARE(player->device.mode(), mode);
        QCOMPARE(player->device.openFile, QStringLiteral("/m/a.mp3"));
        // Stopping and pausing both hold the place. The file stays open at 3000 in every row and
        // is not rewound.
        QCOMPARE(player->device.position(), 3000);
        // The timer runs only while the track plays, whereas the button stays down during a pause
        // too. The "Pause pauses" row therefore expects the button down with the timer off.
        QCOMPARE(player->Form1()->Timer1->enabled(), mode == orvik::MediaMode::Playing);
        QCOMPARE(player->Form1()->SpeedButton2->isDown(), down);
        QCOMPARE(player->Form1()->SpeedButton2->hint(), down ? QStringLiteral("Остановить") : QStringLiteral("Воспроизвести"));
    }

    // However a track starts, the play/stop button shows it: down, with the hint of the
    // next click, which stops it; the mute button keeps its own state.
    void everyStartPutsThePlayButtonDown_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<bool>("repeat"); // "Повтор трека"
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("opened");
        // The expected files follow from the selection at index 1, /m/b.mp3. Next gives c,
        // Previous gives a, the play commands give b itself, and Open replaces the list with its
        // own file.
        QTest::newRow("Open") << Command::Open << false << false << "/m/new.mp3";
        QTest::newRow("play/stop button, muted") << Command::Toggle << false << true << "/m/b.mp3";
        QTest::newRow("menu Play") << Command::Play << false << false << "/m/b.mp3";
        QTest::newRow("Next") << Command::Next << false << false << "/m/c.mp3";
        QTest::newRow("Next, muted") << Command::Next << false << true << "/m/c.mp3";
        QTest::newRow("Previous") << Command::Previous << false << false << "/m/a.mp3";
        QTest::newRow("list's play command") << Command::ListPlay << false << false << "/m/b.mp3";
        QTest::newRow("list's play command, muted") << Command::ListPlay << false << true << "/m/b.mp3";
        QTest::newRow("end-of-track advance") << Command::TrackEnd << false << false << "/m/c.mp3";
        // With repeat on, the end of b starts b again; in the row above, with it off, the same end
        // moves on to c.
        QTest::newRow("end-of-track repeat") << Command::TrackEnd << true << true << "/m/b.mp3";
    }
    void everyStartPutsThePlayButtonDown()
    {
        QFETCH(Command, command);
        QFETCH(bool, repeat);
        QFETCH(bool, muted);
        QFETCH(QString, opened);
        player->setEntries({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, 1);
        if (command == Command::TrackEnd) {
            // A track plays on whose button was left up, as Next used to leave it.
            player->Form1()->N7->trigger();
            player->Form1()->SpeedButton2->setDown(false);
            player->OptionsF()->ensureControls();
            player->OptionsF()->CheckBox1->setChecked(repeat);
        } else {
            // A track played and was stopped: the button is up with the play hint.
            player->Form1()->N7->trigger();
            player->Form1()->N8->trigger();
        }
        if (muted)
            Player::click(player->Form1()->MuteB);
        // Counted after the mute click, so a volume change made by muting is not blamed on the
        // start that follows.
        const int volumesBefore = player->device.volumes.size();

        // The same path goes along with every command, but only the Open row expects it to be
        // opened.
        player->give(command, "/m/new.mp3");

        QCOMPARE(player->device.openFile, opened);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QVERIFY(player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Остановить"));
        QCOMPARE(player->Form1()->MuteB->isDown(), muted);
        QCOMPARE(player->device.volumes.size(), volumesBefore); // a start leaves the level alone
        QVERIFY(player->boxes().isEmpty());
        // The next click on the button stops the track instead of starting it again.
        Player::click(player->Form1()->SpeedButton2);
        // This is why the button must match the device: a click on a button left up would put it
        // down and start the track again.
        QCOMPARE(player->device.mode(), orvik::MediaMode::Stopped);
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Воспроизвести"));
    }

    void openClearsTheListAndPlaysTheChosenFile()
    {
        // The second entry is selected so that the change to index 0 is visible after the list has
        // been replaced.
        player->setEntries({"a.mp3", "b.mp3"}, 1);
        player->open("/music/song.mp3");
        QCOMPARE(player->entries(), QStringList{"/music/song.mp3"});
        QCOMPARE(player->selected(), 0);
        QCOMPARE(player->device.openFile, QStringLiteral("/music/song.mp3"));
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QVERIFY(player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Остановить"));
        QCOMPARE(player->Form1()->Label1->caption(), QStringLiteral("/music/song.mp3"));
        QVERIFY(player->Form1()->Timer1->enabled());
        QVERIFY(player->Form1()->TimerTimeShow->enabled());
        QVERIFY(player->boxes().isEmpty());
    }

    void cancelledOpenChangesNothing()
    {
        player->setEntries({"a.mp3"}, 0);
        player->Form1()->OpenBClick(); // no answer queued: the dialog is cancelled
        // The old entry is still there, so the list may be cleared only once the dialog has given
        // a file.
        QCOMPARE(player->entries(), QStringList{"a.mp3"});
        QVERIFY(player->device.calls.isEmpty());
    }

    void openDialogOffersTheMediaTypesAndTheLastName()
    {
        // Two rounds are needed: the name chosen in the first can only be seen in the request of
        // the second.
        player->open("/music/one.mp3");
        player->open("/music/two.wav");
        const auto &requests = player->dialogs.fileRequests;
        // Also guards the indexing below, because a failed comparison leaves the function before
        // requests[1] is read.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].filter, QStringLiteral("Все поддерживаемые форматы (*.mp3;*.wav;*.mid)|*.mp3;*.wav;*.mid|MP3 "
                                                    "файлы|*.mp3|WAV файлы|*.wav|MID файлы|*.mid"));
        QCOMPARE(requests[0].filterIndex, 0);
        QCOMPARE(requests[1].fileName, QStringLiteral("/music/one.mp3"));
        // Each pair of label and patterns becomes one Qt filter, with spaces in place of
        // semicolons: "MP3 файлы|*.mp3" turns into "MP3 файлы (*.mp3)". The first label already
        // carries its patterns in brackets, so they appear twice.
        QCOMPARE(orvik::qtNameFilters(requests[0].filter),
                 (QStringList{"Все поддерживаемые форматы (*.mp3;*.wav;*.mid) (*.mp3 *.wav *.mid)", "MP3 файлы (*.mp3)",
                              "WAV файлы (*.wav)", "MID файлы (*.mid)"}));
    }

    // The failing start follows a track that played, so the button had the stop hint.
    void failedOpenNamesTheEntryAndLeavesThePlayButtonUp_data()
    {
        QTest::addColumn<QList<Command>>("before");
        QTest::addColumn<bool>("select"); // the broken entry, before the command
        QTest::addColumn<Command>("command");
        // Open needs no selection because it brings its own path. Next and the end-of-track
        // advance do not either: they reach the broken entry by going from index 0 to 1.
        QTest::newRow("Open") << QList<Command>{} << false << Command::Open;
        QTest::newRow("menu Play") << QList<Command>{} << true << Command::Play;
        // The first click stops the good track.
        QTest::newRow("play/stop button") << QList{Command::Toggle} << true << Command::Toggle;
        QTest::newRow("list's play command") << QList<Command>{} << true << Command::ListPlay;
        QTest::newRow("Next") << QList<Command>{} << false << Command::Next;
        QTest::newRow("end-of-track advance") << QList<Command>{} << false << Command::TrackEnd;
    }
    void failedOpenNamesTheEntryAndLeavesThePlayButtonUp()
    {
        QFETCH(QList<Command>, before);
        QFETCH(bool, select);
        QFETCH(Command, command);
        player->device.unplayable << "/music/broken.mp3";
        player->setEntries({"/music/good.mp3", "/music/broken.mp3"}, 0);
        player->Form1()->N7->trigger();
        // Makes sure the hint really has to change, since a new player already shows the play
        // hint.
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Остановить"));
        // Created after the good track has started, so the recorded lines come from the commands
        // under test.
        LogRecorder log({"orvik.player"});
        player->give(before);
        if (select)
            player->PlaylistF()->ListBox1->setItemIndex(1);
        player->give(command, "/music/broken.mp3");
        QCOMPARE(player->boxes(),
                 (QList<RecordingBoxes::Box>{{Kind::Message, "Невозможно воспроизвести файл /music/broken.mp3"}}));
        // The box names the entry; the log keeps why the device refused it.
        QCOMPARE(log.take(), QStringList{"orvik.player warning: cannot play /music/broken.mp3 - cannot play this file"});
        QVERIFY(!player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Воспроизвести"));
        QVERIFY(!player->Form1()->Timer1->enabled());
        // The good track does not stay open behind the failed one.
        QVERIFY(!player->device.isOpen());
        // The index differs by row: 0 after Open, whose list holds just the new file, and 1 after
        // the others. value() gives an empty string for index -1, so a lost selection fails
        // without a crash.
        QCOMPARE(player->entries().value(player->selected()), QStringLiteral("/music/broken.mp3"));
    }

    void previousAndNextAtTheEnds_data()
    {
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        // The target is one step from the selection, held between 0 and 2. Next from 2 stays at 2,
        // and Previous from 0 stays at 0. Without a selection the index is -1, and both directions
        // end at 0.
        QTest::newRow("next from the middle") << true << 1 << 2;
        QTest::newRow("next at the last starts it again") << true << 2 << 2;
        QTest::newRow("next with nothing selected") << true << -1 << 0;
        QTest::newRow("previous from the middle") << false << 1 << 0;
        QTest::newRow("previous at the first starts it again") << false << 0 << 0;
        QTest::newRow("previous with nothing selected") << false << -1 << 0;
    }
    void previousAndNextAtTheEnds()
    {
        QFETCH(bool, next);
        QFETCH(int, from);
        QFETCH(int, expected);
        player->setEntries({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, from);
        Player::click(next ? player->Form1()->SpeedButton3 : player->Form1()->SpeedButton1);
        QCOMPARE(player->selected(), expected);
        QCOMPARE(player->device.openFile, player->entries()[expected]);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QCOMPARE(player->device.position(), 0);
        QVERIFY(player->boxes().isEmpty());
    }

    void previousAndNextOnAnEmptyListShowTheIndexError()
    {
        Player::click(player->Form1()->SpeedButton3);
        Player::click(player->Form1()->SpeedButton1);
        // ")" sorts before ".": the default box adds no full stop here.
        const RecordingBoxes::Box error{Kind::DefaultError, "List index out of bounds (-1)"};
        // Both clicks report index -1, Next as well, and each gives a box of its own. The error
        // goes to the default box, unlike the play commands, which refuse an empty list with their
        // own message.
        QCOMPARE(player->boxes(), (QList<RecordingBoxes::Box>{error, error}));
    }

    void playCommandsWithNothingSelectedStartTheFirstEntry_data()
    {
        QTest::addColumn<Command>("command");
        QTest::newRow("play/stop button") << Command::Toggle;
        QTest::newRow("menu Play") << Command::Play;
    }
    void playCommandsWithNothingSelectedStartTheFirstEntry()
    {
        QFETCH(Command, command);
        // Nothing selected is not the same as nothing to play: the list has entries, so the
        // command falls back to the first instead of refusing.
        player->setEntries({"/m/a.mp3", "/m/b.mp3"}, -1);
        player->give(command);
        // The fallback also selects the entry, so a following Next goes on from index 0.
        QCOMPARE(player->selected(), 0);
        QCOMPARE(player->device.openFile, QStringLiteral("/m/a.mp3"));
        QVERIFY(player->Form1()->SpeedButton2->isDown());
        QVERIFY(player->boxes().isEmpty());
    }

    void toggleStopsAtThePositionAndStartsAgainFromTheBeginning()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        Player::click(player->Form1()->SpeedButton2);
        // Moves off zero so that a stop that keeps its place can be told from one that rewinds.
        player->device.advance(5000);
        Player::click(player->Form1()->SpeedButton2);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Stopped);
        QCOMPARE(player->device.position(), 5000);
        QVERIFY(!player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Воспроизвести"));
        QVERIFY(!player->Form1()->Timer1->enabled());
        // Both timers are off straight after the stop, without a tick having run.
        QVERIFY(!player->Form1()->TimerTimeShow->enabled());
        Player::click(player->Form1()->SpeedButton2);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QCOMPARE(player->device.position(), 0);
        // The seconds counter goes back together with the device position; otherwise the elapsed
        // time would run ahead of the track.
        QCOMPARE(player->Form1()->ElapsedSeconds, 0);
        QVERIFY(player->Form1()->SpeedButton2->isDown());
    }

    void menuPlayRestartsThePlayingTrack()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        player->Form1()->N7->trigger();
        player->device.advance(7000);
        // Menu Play is no toggle: given while the track plays, it goes from 7000 back to 0 and
        // keeps playing.
        player->Form1()->N7->trigger();
        QCOMPARE(player->device.position(), 0);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QVERIFY(player->Form1()->SpeedButton2->isDown());
    }

    void stopAndPauseWithNothingOpenOnlyReleaseThePlayButton_data()
    {
        QTest::addColumn<Command>("command");
        QTest::newRow("play/stop button") << Command::Toggle; // the click releases it: the stop branch
        QTest::newRow("menu Stop") << Command::Stop;
        QTest::newRow("Pause") << Command::Pause;
    }
    void stopAndPauseWithNothingOpenOnlyReleaseThePlayButton()
    {
        QFETCH(Command, command);
        player->setEntries({"/m/a.mp3"}, 0);
        // Puts the button down without a start, so it claims a track that the device does not
        // have. The click in the first row then releases it and takes the stop path, not the play
        // path.
        player->Form1()->SpeedButton2->setDown(true);
        player->give(command);
        QVERIFY(player->boxes().isEmpty());
        QVERIFY(!player->Form1()->SpeedButton2->isDown());
        // With nothing open, the commands put the button right and send the device no call.
        QVERIFY(player->device.calls.isEmpty());
    }

    void pauseTogglesAndAResumedTrackKeepsCounting()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        player->Form1()->N7->trigger();
        Player::click(player->Form1()->SpeedButton6);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Paused);
        QVERIFY(!player->Form1()->Timer1->enabled());
        Player::click(player->Form1()->SpeedButton6);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        // Resuming has to switch the timer on again, or the elapsed time would stand still while
        // the track plays.
        QVERIFY(player->Form1()->Timer1->enabled());
    }

    void pauseLeavesAStoppedTrackStopped()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        player->Form1()->N7->trigger();
        player->Form1()->N8->trigger();
        // The same click that resumes a paused track must leave a stopped one alone, so the
        // handler has to tell the two modes apart.
        Player::click(player->Form1()->SpeedButton6);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Stopped);
        QVERIFY(!player->Form1()->Timer1->enabled());
    }

    void entriesOpenWithTheFolderPrefixUnlessTheyAreFullPaths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("opened");
        QTest::newRow("bare name, no folder") << ""
                                              << "a.mp3"
                                              << "a.mp3";
        QTest::newRow("bare name in a folder") << "/music/"
                                               << "a.mp3"
                                               << "/music/a.mp3";
        QTest::newRow("full path after a folder playback") << "/music/"
                                                           << "/other/b.mp3"
                                                           << "/other/b.mp3";
        // A slash inside the entry does not make it a full path. The folder ends in its own slash,
        // so "/music/" and "sub/c.mp3" join to "/music/sub/c.mp3".
        QTest::newRow("relative path") << "/music/"
                                       << "sub/c.mp3"
                                       << "/music/sub/c.mp3";
    }
    void entriesOpenWithTheFolderPrefixUnlessTheyAreFullPaths()
    {
        QFETCH(QString, folder);
        QFETCH(QString, entry);
        QFETCH(QString, opened);
        // Set before the start, because the path to open is put together from the folder and the
        // entry.
        player->Form1()->FolderPath = folder;
        player->setEntries({entry}, 0);
        player->Form1()->N7->trigger();
        QCOMPARE(player->device.openFile, opened);
        // The label shows the entry as it stands in the list, without the folder: "a.mp3" even
        // when "/music/a.mp3" was opened.
        QCOMPARE(player->Form1()->Label1->caption(), entry);
    }

    void muteDoesNotReleaseThePlayButton()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        Player::click(player->Form1()->SpeedButton2);
        Player::click(player->Form1()->MuteB);
        // The two buttons are independent: pressing one does not release the other, in either
        // direction.
        QVERIFY(player->Form1()->SpeedButton2->isDown());
        QVERIFY(player->Form1()->MuteB->isDown());
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        Player::click(player->Form1()->SpeedButton2); // releases the play button: stop
        QVERIFY(player->Form1()->MuteB->isDown());
        QCOMPARE(player->device.mode(), orvik::MediaMode::Stopped);
    }

    void closingTheMainWindowStopsTheSound()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        player->Form1()->N7->trigger();
        // The spy has to be connected before the menu item closes the window, or the signal would
        // be missed.
        QSignalSpy closed(player->Form1(), &TForm1::closed);
        player->Form1()->N3->trigger();
        QCOMPARE(closed.size(), 1);
        // Closing does more than stop: the device no longer has a file open.
        QVERIFY(!player->device.isOpen());
    }

    void anErrorInAHandlerIsShownAndTheProgramGoesOn()
    {
        // Delivered through the event loop like a user's click: the default box shows it.
        QMetaObject::invokeMethod(
            player->Form1(), [] { throw orvik::Error(QStringLiteral("Something failed")); }, Qt::QueuedConnection);
        // The queued lambda runs here, not inside invokeMethod(). The next line is reached only if
        // the exception is caught on its way through event delivery.
        QCoreApplication::processEvents();
        QCOMPARE(player->boxes(), (QList<RecordingBoxes::Box>{{Kind::DefaultError, "Something failed."}}));
        // The stop is added after the letter only. A text ending in "." keeps its single one, and
        // ")" has character code 41, below the 46 of ".", so it gets none, while "r" is 114.
        QCOMPARE(orvik::withFullStop("Ends with a stop."), QStringLiteral("Ends with a stop."));
        QCOMPARE(orvik::withFullStop("Ends with a bracket)"), QStringLiteral("Ends with a bracket)"));
        QCOMPARE(orvik::withFullStop("Ends with a letter"), QStringLiteral("Ends with a letter."));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the generated .moc has to be included
// after it.
ORVIK_TEST_MAIN(TransportTest)
#include "tst_transport.moc"
