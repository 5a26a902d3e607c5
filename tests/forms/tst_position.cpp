// SPDX-License-Identifier: GPL-3.0-or-later
// Elapsed time, the position bars, the end-of-track advance and seeking, with the ticks
// driven by hand over a recording device.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QCheckBox>

using namespace orvik::test;

// Checks what the main form shows and does as a track runs, by moving a recording device and the
// form's timer handlers separately. Each test gets a new Player, usually sets the device's lengths
// first, starts a track, then advances or finishes it. The form takes notice only when a tick
// handler runs. Timer1Timer counts seconds, moves the slider thumb and reacts to the end of a
// track, while TimerTimeShowTimer sets the ranges and fills the bars. Slider tests therefore run
// the position tick before they seek to large values.
class PositionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

    // Entry 0 is selected before the click because the button starts the selected entry. The
    // further entries matter only to tests that go on to an advance or Next.
    void startFirstOf(const QStringList &entries)
    {
        player->setEntries(entries, 0);
        Player::click(player->Form1()->SpeedButton2);
    }

private slots:
    // Qt Test calls this before every data row as well as every plain test, so counted seconds,
    // the list and recorded calls do not carry over.
    void init() { player = std::make_unique<Player>(); }
    // Runs even when a check fails, since QCOMPARE just returns from the test function. Without
    // the reset, init() would build the new Player while the old one still existed, because
    // make_unique finishes before the assignment deletes the old object.
    void cleanup() { player.reset(); }

    void elapsedTimeCountsTicks_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first tick") << 1 << "0:01";
        QTest::newRow("ninth") << 9 << "0:09";
        QTest::newRow("tenth") << 10 << "0:10";
        QTest::newRow("fifty-ninth") << 59 << "0:59";
        QTest::newRow("sixtieth") << 60 << "1:00";
        // 4503 ticks are 75 full minutes and 3 seconds. Minutes run on past 59 with no hour field,
        // and only the seconds are padded to two digits.
        QTest::newRow("past an hour, minutes unpadded") << 75 * 60 + 3 << "75:03";
    }
    void elapsedTimeCountsTicks()
    {
        QFETCH(int, ticks);
        QFETCH(QString, shown);
        // 36,000,000 ms is far beyond the 4503 seconds of the longest row, so the end of the track
        // cannot interrupt the count.
        player->device.defaultLength = 10 * 3600 * 1000;
        startFirstOf({"/m/long.mp3"});
        QCOMPARE(player->Form1()->Label2->caption(), QStringLiteral("0:00")); // until the first tick
        // The test does not advance the device here, so the caption has to come from the number of
        // ticks.
        player->tick(&TForm1::Timer1Timer, ticks);
        QCOMPARE(player->Form1()->Label2->caption(), shown);
    }

    void aNewStartCountsFromZeroAgain()
    {
        startFirstOf({"/m/a.mp3"});
        player->tick(&TForm1::Timer1Timer, 5);
        // Starts the playing entry again. The start resets the count but not the caption, so the
        // next tick gives 0:01, where a count carried on would give 0:06.
        player->Form1()->N7->trigger();
        QCOMPARE(player->Form1()->Label2->caption(), QStringLiteral("0:05")); // kept until the next tick
        player->tick(&TForm1::Timer1Timer);
        QCOMPARE(player->Form1()->Label2->caption(), QStringLiteral("0:01"));
    }

    void thumbFollowsTheDevice()
    {
        startFirstOf({"/m/a.mp3"});
        // Gives the slider the track's range first. Its maximum is 100 until a position tick has
        // seen an open track, too small for 42000.
        player->tick(&TForm1::TimerTimeShowTimer);
        player->device.advance(42000);
        // The position tick ran before the advance, so it is this handler that brings the thumb to
        // 42000.
        player->tick(&TForm1::Timer1Timer);
        QCOMPARE(player->Form1()->JvSlider1->position(), 42000);
    }

    void positionBarsAndSeekRangeFollowTheDevice()
    {
        player->device.defaultLength = 200000;
        startFirstOf({"/m/a.mp3"});
        player->device.advance(50000);
        player->tick(&TForm1::TimerTimeShowTimer);
        QCOMPARE(player->Form1()->PRG->maximum(), 200000);
        QCOMPARE(player->Form1()->PRG->position(), 50000);
        QCOMPARE(player->PlaylistF()->Progrtrack->maximum(), 200000);
        QCOMPARE(player->PlaylistF()->Progrtrack->position(), 50000);
        // Slider and device share one scale in milliseconds, so a slider value can be used as a
        // seek position without conversion.
        QCOMPARE(player->Form1()->JvSlider1->maximum(), 200000);
    }

    void positionTickWithNothingOpenLeavesEverythingAndSaysNothing()
    {
        player->setEntries({"a.mp3"}, 0);
        player->Form1()->SpeedButton4Click(); // the folder command switches the tick on without a start
        // Several ticks, because an error raised in a timer handler would come back with each one
        // and pile up boxes.
        player->tick(&TForm1::TimerTimeShowTimer, 3);
        QVERIFY(player->boxes().isEmpty());
        QCOMPARE(player->Form1()->PRG->maximum(), 100);
        QCOMPARE(player->Form1()->JvSlider1->maximum(), 100);
    }

    void thePositionTickSleepsWhileNothingPlays()
    {
        player->device.defaultLength = 100000;
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        QVERIFY(player->Form1()->TimerTimeShow->enabled());
        Player::click(player->Form1()->SpeedButton6); // pause
        player->device.advance(1000);
        // After a pause the timer may live until its next tick, which switches it off. After the
        // stop further down it must be off with no tick in between.
        player->tick(&TForm1::TimerTimeShowTimer);
        QVERIFY(!player->Form1()->TimerTimeShow->enabled());
        // A seek while paused shows the new place at once.
        player->Form1()->JvSlider1->setPosition(40000);
        player->Form1()->JvSlider1Changed();
        // The timer is off at this point, so the bar can only have been moved by the slider
        // handler itself.
        QCOMPARE(player->Form1()->PRG->position(), 40000);
        Player::click(player->Form1()->SpeedButton6); // resume
        QVERIFY(player->Form1()->TimerTimeShow->enabled());
        // After a stop, Next brings the bars back with the track it starts.
        Player::click(player->Form1()->SpeedButton2);
        QVERIFY(!player->Form1()->TimerTimeShow->enabled());
        Player::click(player->Form1()->SpeedButton3);
        QVERIFY(player->Form1()->TimerTimeShow->enabled());
    }

    void threeEntriesPlayThroughAndStopAfterTheLast()
    {
        startFirstOf({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"});
        QStringList opened{player->device.openFile};
        // The first two ends open entries 2 and 3. The third finds nothing after the last entry
        // and leaves the device stopped, so that pass adds no name and the list stays at three.
        for (int i = 0; i < 3; ++i) {
            player->finishTrack();
            if (player->device.mode() == orvik::MediaMode::Playing)
                opened << player->device.openFile;
        }
        QCOMPARE(opened, (QStringList{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"}));
        QCOMPARE(player->selected(), 2);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Stopped);
        // The device rests at the end of the last track instead of being rewound.
        QCOMPARE(player->device.position(), player->device.length());
        QVERIFY(!player->Form1()->Timer1->enabled());
        // Nothing plays now, so the button is up and offers to play.
        QVERIFY(!player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->Form1()->SpeedButton2->hint(), QStringLiteral("Воспроизвести"));
        QVERIFY(player->boxes().isEmpty());
    }

    void aOneEntryListPlaysOnce()
    {
        startFirstOf({"/m/only.mp3"});
        player->finishTrack();
        QCOMPARE(player->device.mode(), orvik::MediaMode::Stopped);
        // filter() keeps the calls containing "open". A single one shows that the end of the only
        // entry did not open it a second time.
        QCOMPARE(player->device.calls.filter("open").size(), 1);
        // The next click on the button starts it again from the beginning.
        Player::click(player->Form1()->SpeedButton2);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QCOMPARE(player->device.position(), 0);
    }

    void theAdvanceStartsAfterTheEntryTheUserSelected()
    {
        startFirstOf({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3"});
        player->PlaylistF()->ListBox1->setItemIndex(2); // a single click: nothing starts
        QCOMPARE(player->device.openFile, QStringLiteral("/m/1.mp3"));
        // The advance counts from the selection, not from the track that plays: index 2 plus one
        // is /m/4.mp3, and /m/3.mp3 is passed over.
        player->finishTrack();
        QCOMPARE(player->device.openFile, QStringLiteral("/m/4.mp3"));
    }

    void theAdvanceWithNothingSelectedStartsTheFirst()
    {
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        player->PlaylistF()->ListBox1->add("/m/3.mp3"); // an add leaves nothing selected
        // No selection is index -1, so one further is 0, the first entry.
        player->finishTrack();
        QCOMPARE(player->device.openFile, QStringLiteral("/m/1.mp3"));
        QCOMPARE(player->selected(), 0);
    }

    void aFailedOpenEndsTheAdvanceWithTheMessage()
    {
        player->device.unplayable << "/m/2.mp3";
        startFirstOf({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"});
        player->finishTrack();
        QCOMPARE(player->boxes(),
                 (QList<RecordingBoxes::Box>{{RecordingBoxes::Kind::Message, "Невозможно воспроизвести файл /m/2.mp3"}}));
        // With this timer off no later tick can go on to /m/3.mp3. A list full of broken entries
        // thus gives one message, not one for each entry.
        QVERIFY(!player->Form1()->Timer1->enabled());
        // The selection has moved to the entry that failed and stays there.
        QCOMPARE(player->selected(), 1);
    }

    void repeatStartsTheSameEntryAgain()
    {
        player->OptionsF()->ensureControls();
        player->OptionsF()->CheckBox1->setChecked(true);
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        player->finishTrack();
        QCOMPARE(player->device.openFile, QStringLiteral("/m/1.mp3"));
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QCOMPARE(player->device.position(), 0);
        // The box is read when a track ends, not when it starts, so clearing it while the track
        // plays is enough to let the next end advance.
        player->OptionsF()->CheckBox1->setChecked(false);
        player->finishTrack();
        QCOMPARE(player->device.openFile, QStringLiteral("/m/2.mp3"));
    }

    void seekingKeepsTheModeAndTheTimeShownTrue_data()
    {
        QTest::addColumn<QList<Command>>("commands"); // after the start
        QTest::addColumn<orvik::MediaMode>("after");
        QTest::newRow("playing") << QList<Command>{} << orvik::MediaMode::Playing;
        QTest::newRow("paused") << QList{Command::Pause} << orvik::MediaMode::Paused;
        QTest::newRow("stopped") << QList{Command::Toggle} << orvik::MediaMode::Stopped;
    }
    void seekingKeepsTheModeAndTheTimeShownTrue()
    {
        QFETCH(QList<Command>, commands);
        QFETCH(orvik::MediaMode, after);
        player->device.defaultLength = 300000;
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        player->tick(&TForm1::TimerTimeShowTimer);
        player->give(commands);
        // Taken after the commands and before the seek: the seek may neither start nor stop the
        // count. It is true in the playing row and false in the other two.
        const bool counting = player->Form1()->Timer1->enabled();
        player->Form1()->JvSlider1->setPosition(125000);
        player->Form1()->JvSlider1Changed();
        QCOMPARE(player->device.position(), 125000);
        QCOMPARE(player->device.mode(), after);
        // 125000 ms are 125 seconds, or 2:05. No Timer1 tick has run since the start, so the seek
        // itself wrote the caption.
        QCOMPARE(player->Form1()->Label2->caption(), QStringLiteral("2:05"));
        QCOMPARE(player->Form1()->Timer1->enabled(), counting);
        if (after == orvik::MediaMode::Playing) {
            // One more tick must give 126 seconds, which proves that the seek moved the count and
            // not just its caption.
            player->tick(&TForm1::Timer1Timer);
            QCOMPARE(player->Form1()->Label2->caption(), QStringLiteral("2:06"));
        }
    }

    void aSeekToTheEndEndsTheTrackAtTheNextTick()
    {
        player->device.defaultLength = 60000;
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        player->tick(&TForm1::TimerTimeShowTimer);
        player->Form1()->JvSlider1->setPosition(60000);
        player->Form1()->JvSlider1Changed();
        // The seek went to 60000, exactly the length. That alone counts as the end, without
        // finish() being called.
        player->tick(&TForm1::Timer1Timer);
        QCOMPARE(player->device.openFile, QStringLiteral("/m/2.mp3"));
    }

    void aSeekBackJustAfterTheEndPlaysOnFromThere()
    {
        player->device.defaultLength = 60000;
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        player->tick(&TForm1::TimerTimeShowTimer);
        player->device.finish(); // the device has stopped at the end; no tick yet
        player->Form1()->JvSlider1->setPosition(20000);
        player->Form1()->JvSlider1Changed();
        // Here the device stopped by running out, so a seek back plays on. After a stop by the
        // user, as in the "stopped" row above, a seek leaves it stopped.
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QCOMPARE(player->device.position(), 20000);
        player->tick(&TForm1::Timer1Timer);
        QCOMPARE(player->device.openFile, QStringLiteral("/m/1.mp3"));
        // And it still ends and advances when it runs out again.
        player->finishTrack();
        QCOMPARE(player->device.openFile, QStringLiteral("/m/2.mp3"));
    }

    void aDragOnTheSeekSliderWithNothingOpenDoesNothing()
    {
        player->Form1()->JvSlider1->setPosition(50);
        player->Form1()->JvSlider1Changed();
        QVERIFY(player->boxes().isEmpty());
        QVERIFY(player->device.calls.isEmpty());
    }

    void onlyADragSeeks()
    {
        // A length of 100 makes the right end of the slider read as the round "seek 100".
        player->device.defaultLength = 100;
        startFirstOf({"/m/1.mp3"});
        player->tick(&TForm1::TimerTimeShowTimer);
        player->Form1()->show();
        orvik::Slider *slider = player->Form1()->JvSlider1;
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, 5));
        QVERIFY(!player->device.calls.contains("seek 100"));
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(9, 5));
        QTest::mouseMove(slider, QPoint(slider->width() - 2, 5));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, 5));
        // value(0) yields an empty string when no seek was recorded, so a failure shows as a
        // mismatch instead of reading past the list.
        QCOMPARE(player->device.calls.filter("seek").value(0), QStringLiteral("seek 100"));
    }

    // The thumb dragged to the right end and held: the next tick starts the next entry,
    // and the moves of that drag leave the new track alone. A new drag seeks it.
    void aDragHeldPastTheEndSeeksOnlyTheTrackItBeganOn()
    {
        player->device.defaultLength = 100;
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        player->tick(&TForm1::TimerTimeShowTimer);
        player->Form1()->show();
        orvik::Slider *slider = player->Form1()->JvSlider1;
        const int end = slider->width() - 2;
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(9, 5));
        QTest::mouseMove(slider, QPoint(end, 5));
        QCOMPARE(player->device.calls.filter("seek"), QStringList{"seek 100"});
        player->tick(&TForm1::Timer1Timer);
        QCOMPARE(player->device.openFile, QStringLiteral("/m/2.mp3"));
        // Emptied after the advance so that the whole list can be compared below: any call at all
        // from the rest of the old drag fails the test.
        player->device.calls.clear();
        // One move beyond the slider, one at its end and one a pixel back, so the pointer keeps
        // changing place during the stale drag.
        for (const int x : {end + 20, end, end - 1})
            QTest::mouseMove(slider, QPoint(x, 5));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(end - 1, 5));
        QCOMPARE(player->device.calls, QStringList{});
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QCOMPARE(player->device.position(), 0);
        QCOMPARE(slider->position(), 0);

        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(9, 5));
        QTest::mouseMove(slider, QPoint(end, 5));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(end, 5));
        // Exactly one call: the release at the same spot does not seek a second time.
        QCOMPARE(player->device.calls, QStringList{"seek 100"});
    }

    void fullTimeShowsTheLengthOfTheTrackThatPlays()
    {
        QCOMPARE(player->Form1()->FullTime->caption(), QStringLiteral("Длительность: 0:00"));
        // 187900 ms give 187 whole seconds, shown as 3:07. The last 900 ms are dropped, not
        // rounded up to 3:08.
        player->device.lengths["/m/1.mp3"] = 3 * 60000 + 7000 + 900;
        player->device.unplayable << "/m/2.mp3";
        startFirstOf({"/m/1.mp3", "/m/2.mp3"});
        QCOMPARE(player->Form1()->FullTime->caption(), QStringLiteral("Длительность: 3:07"));
        Player::click(player->Form1()->SpeedButton3);
        // A failed open resets the length, so the 3:07 of the previous track does not linger.
        QCOMPARE(player->Form1()->FullTime->caption(), QStringLiteral("Длительность: 0:00"));
    }
};

ORVIK_TEST_MAIN(PositionTest)
#include "tst_position.moc"
