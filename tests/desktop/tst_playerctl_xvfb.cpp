// SPDX-License-Identifier: GPL-3.0-or-later
// playerctl, the MPRIS client that desktop key bindings and status bars run, against the
// player on a private session bus, over the real media device: each command does what
// its button does, the window shows what the user would see after the button, and what
// playerctl reads back is what plays.
#include "DesktopFixture.h"
#include "LivePlayer.h"
#include "TestMain.h"

#include "device/FileName.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace orvik::test;
using orvik::MediaMode;

namespace {

enum class Start { Stopped, Playing, Paused };

} // namespace

class PlayerctlTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> session;
    std::unique_ptr<LivePlayer> player;
    TempDir home;
    // Short enough for the title label: a longer name would scroll.
    QTemporaryDir media{QDir::tempPath() + QStringLiteral("/o-XXXXXX")};
    // A tagged MP3, a name with blanks and Cyrillic letters, a name that is not UTF-8
    // ("Звук 2.wav" in Windows-1251).
    QStringList tracks;
    // The tracks' names as the title shows them.
    QStringList shownNames;

    // What `playerctl -p orvik args` prints; fails the test when it fails.
    QString playerctl(const QStringList &args)
    {
        const ClientRun run = runClient(QStringLiteral("playerctl"), QStringList{"-p", "orvik"} + args);
        if (!run.finished || run.exitCode != 0)
            qWarning("playerctl %s: exit %d, %s", qPrintable(args.join(' ')), run.exitCode, qPrintable(run.errors));
        return run.finished && run.exitCode == 0 ? run.output : QStringLiteral("(failed)");
    }

    // The three tracks listed, the second selected, in the state a row asks for.
    void startIn(Start start)
    {
        player->setEntries(tracks, 1);
        if (start != Start::Stopped)
            player->Form1()->N7Click();
        if (start == Start::Paused)
            player->Form1()->SpeedButton6Click();
        QTRY_COMPARE(player->device->mode(), start == Start::Stopped   ? MediaMode::NotOpen
                                             : start == Start::Playing ? MediaMode::Playing
                                                                       : MediaMode::Paused);
    }

private slots:
    void initTestCase()
    {
        session = std::make_unique<PrivateSessionBus>();
        QVERIFY2(session->isRunning(), "dbus-daemon did not start");
        usePrivateXdgFolders(home);
        tracks = {media.filePath("01 вечерний.mp3"), media.filePath("Моя песня.wav"),
                  orvik::decodeFileName(orvik::encodeFileName(media.path()) + "/\xc7\xe2\xf3\xea 2.wav")};
        shownNames = {tracks[0], tracks[1], media.filePath("Звук 2.wav")};
        QVERIFY(makeTone(tracks[0], 4, QStringLiteral("Вечерний звон")));
        QVERIFY(makeTone(tracks[1], 10));
        // sox is given a plain name: the name's bytes reach it only through rename().
        QVERIFY(makeTone(media.filePath("plain.wav"), 3));
        QCOMPARE(std::rename(orvik::encodeFileName(media.filePath("plain.wav")).constData(),
                             orvik::encodeFileName(tracks[2]).constData()),
                 0);
    }
    void cleanupTestCase()
    {
        session.reset();
        // QDir cannot name the file that is not UTF-8 to remove it.
        ::unlink(orvik::encodeFileName(tracks.value(2)).constData());
    }

    void init()
    {
        player = std::make_unique<LivePlayer>();
        QVERIFY(player->exposed);
    }
    void cleanup()
    {
        QCOMPARE(player->boxes(), QList<RecordingBoxes::Box>{});
        player.reset();
    }

    // One name on the bus, and no ".instanceN" beside it that clients would list.
    void listsThePlayerOnce()
    {
        const ClientRun run = runClient(QStringLiteral("playerctl"), {"-l"});
        QVERIFY(run.finished);
        QCOMPARE(run.output, QStringLiteral("orvik"));
    }

    // Each command as the user's key binding sends it, and the window afterwards: the
    // play button (down while a track is on, with the hint of what its next click does),
    // the title, the track counter and the elapsed time's timer.
    void commandsActAsTheirButtons_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("buttonDown");
        QTest::addColumn<bool>("counting"); // the elapsed time goes on

        QTest::newRow("play-pause, stopped: plays") << Start::Stopped << "play-pause"
                                                    << "Playing" << 1 << true << true;
        QTest::newRow("play-pause, playing: pauses") << Start::Playing << "play-pause"
                                                     << "Paused" << 1 << true << false;
        QTest::newRow("play-pause, paused: resumes") << Start::Paused << "play-pause"
                                                     << "Playing" << 1 << true << true;
        QTest::newRow("play, paused: resumes") << Start::Paused << "play"
                                               << "Playing" << 1 << true << true;
        QTest::newRow("pause, playing") << Start::Playing << "pause"
                                        << "Paused" << 1 << true << false;
        QTest::newRow("next") << Start::Playing << "next"
                              << "Playing" << 2 << true << true;
        QTest::newRow("next, paused: plays") << Start::Paused << "next"
                                             << "Playing" << 2 << true << true;
        QTest::newRow("previous") << Start::Playing << "previous"
                                  << "Playing" << 0 << true << true;
        QTest::newRow("stop") << Start::Playing << "stop"
                              << "Stopped" << 1 << false << false;
    }
    void commandsActAsTheirButtons()
    {
        QFETCH(Start, start);
        QFETCH(QString, command);
        QFETCH(QString, status);
        QFETCH(int, selected);
        QFETCH(bool, buttonDown);
        QFETCH(bool, counting);
        startIn(start);

        QCOMPARE(playerctl({command}), QString());

        QTRY_COMPARE(player->Form1()->SpeedButton2->isDown(), buttonDown);
        QCOMPARE(player->Form1()->SpeedButton2->hint(),
                 buttonDown ? QStringLiteral("Остановить") : QStringLiteral("Воспроизвести"));
        QTRY_COMPARE(player->selected(), selected);
        QCOMPARE(player->Form1()->Label1->caption(), shownNames[selected]);
        QTRY_COMPARE(player->Form1()->CountTracks->caption(), QStringLiteral("  %1/  3").arg(selected + 1));
        QCOMPARE(player->Form1()->Timer1->enabled(), counting);
        QCOMPARE(player->device->fileName(), tracks[selected]);
        QCOMPARE(playerctl({"status"}), status);
    }

    // Clear takes the entries, not the track that plays: play goes on with it (a paused
    // one resumes). Once it is stopped nothing is left to play, and playerctl says so.
    void playAfterClearActsOnTheTrackLeft_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<bool>("stopped"); // stopped after the Clear
        QTest::addColumn<QString>("status");
        QTest::newRow("playing") << Start::Playing << false << "Playing";
        QTest::newRow("paused: resumes") << Start::Paused << false << "Playing";
        QTest::newRow("stopped: nothing to play") << Start::Playing << true << "Stopped";
    }
    void playAfterClearActsOnTheTrackLeft()
    {
        QFETCH(Start, start);
        QFETCH(bool, stopped);
        QFETCH(QString, status);
        startIn(start);
        player->PlaylistF()->SpeedButton1Click();
        if (stopped)
            player->Form1()->N8Click();

        const ClientRun run = runClient(QStringLiteral("playerctl"), {"-p", "orvik", "play"});

        QVERIFY(run.finished);
        QCOMPARE(run.exitCode == 0, !stopped);
        QCOMPARE(run.errors.contains(QStringLiteral("No player could handle this command")), stopped);
        QTRY_COMPARE(playerctl({"status"}), status);
        QCOMPARE(player->device->fileName(), tracks[1]);
        QCOMPARE(player->Form1()->SpeedButton2->isDown(), !stopped);
        QCOMPARE(player->Form1()->Timer1->enabled(), !stopped);
    }

    // What a status bar shows of the track: its tag title, else its file name; its url,
    // which names the file's own bytes; its length in microseconds.
    void metadataNamesWhatPlays_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qlonglong>("length");
        QTest::newRow("tagged MP3") << 0 << "Вечерний звон" << 4'000'000LL;
        QTest::newRow("blanks and Cyrillic letters") << 1 << "Моя песня.wav" << 10'000'000LL;
        // Read in its code page, as the windows show it (the url keeps its bytes).
        QTest::newRow("a name that is not UTF-8") << 2 << "Звук 2.wav" << 3'000'000LL;
    }
    void metadataNamesWhatPlays()
    {
        QFETCH(int, track);
        QFETCH(QString, title);
        QFETCH(qlonglong, length);
        player->setEntries(tracks, track);
        player->Form1()->N7Click();
        QCOMPARE(playerctl({"metadata", "title"}), title);
        const QString url = playerctl({"metadata", "xesam:url"});
        QVERIFY2(url.startsWith("file:///"), qPrintable(url));
        QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7).toLatin1()), orvik::encodeFileName(tracks[track]));
        // MP3 frames make the length a little off the tone's.
        QVERIFY(std::abs(playerctl({"metadata", "mpris:length"}).toLongLong() - length) < 100'000);
    }

    // Absolute positions go through SetPosition with the track's id, relative ones
    // through Seek; a position past the track is dropped, a seek past it goes on to the
    // next track.
    void positionSeeksTheTrack_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<qint64>("from"); // ms, where the track is afterwards
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("selected");
        // The track plays on from 2 s while the client runs: the bounds leave it a second.
        QTest::newRow("absolute") << "6" << qint64(6000) << qint64(7500) << 1;
        QTest::newRow("forward") << "5+" << qint64(7000) << qint64(8500) << 1;
        QTest::newRow("back") << "1.5-" << qint64(500) << qint64(2000) << 1;
        QTest::newRow("back past the start") << "20-" << qint64(0) << qint64(1500) << 1;
        QTest::newRow("past the end: dropped") << "30" << qint64(2000) << qint64(3500) << 1;
        QTest::newRow("forward past the end: next") << "30+" << qint64(0) << qint64(1500) << 2;
    }
    void positionSeeksTheTrack()
    {
        QFETCH(QString, argument);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, selected);
        player->setEntries(tracks, 1);
        player->Form1()->N7Click();
        player->device->setPosition(2000);

        QCOMPARE(playerctl({"position", argument}), QString());

        QTRY_COMPARE(player->selected(), selected);
        QTRY_VERIFY2(player->device->position() >= from && player->device->position() < to,
                     qPrintable(QString::number(player->device->position())));
        const double read = playerctl({"position"}).toDouble();
        QVERIFY2(read * 1000 >= from && read * 1000 < to + 1000, qPrintable(QString::number(read)));
        QCOMPARE(player->device->mode(), MediaMode::Playing);
    }

    // The volume slider's eleven steps are what a client sets and reads.
    void volumeMovesTheSlider_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("step");
        QTest::newRow("0.3") << "0.3" << 3;
        QTest::newRow("between two steps: the nearer") << "0.64" << 6;
        QTest::newRow("down by 0.25 from the top") << "0.25-" << 8;
        QTest::newRow("silence") << "0" << 0;
        QTest::newRow("above the top") << "1.5" << 10;
    }
    void volumeMovesTheSlider()
    {
        QFETCH(QString, argument);
        QFETCH(int, step);
        QCOMPARE(player->Form1()->TrackBar1->position(), 10);
        QCOMPARE(playerctl({"volume"}), QStringLiteral("1.000000"));

        QCOMPARE(playerctl({"volume", argument}), QString());

        QTRY_COMPARE(player->Form1()->TrackBar1->position(), step);
        QCOMPARE(playerctl({"volume"}), QString::asprintf("%.6f", step / 10.0));
    }

    // `playerctl open` takes a URI, or a path it makes one of: the file is added at the
    // end and plays.
    void openPlaysTheFile_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<bool>("asPath");
        QTest::newRow("a path with blanks and Cyrillic letters") << 1 << true;
        QTest::newRow("the URI of a name that is not UTF-8") << 2 << false;
    }
    void openPlaysTheFile()
    {
        QFETCH(int, track);
        QFETCH(bool, asPath);
        player->setEntries({tracks[0]}, 0);
        const QString uri = QStringLiteral("file://")
                            + QString::fromLatin1(orvik::encodeFileName(tracks[track]).toPercentEncoding("/"));

        QCOMPARE(playerctl({"open", asPath ? tracks[track] : uri}), QString());

        QTRY_COMPARE(player->entries(), (QStringList{tracks[0], tracks[track]}));
        QCOMPARE(player->selected(), 1);
        QCOMPARE(player->device->fileName(), tracks[track]);
        QTRY_VERIFY(player->device->mode() == MediaMode::Playing && player->device->position() > 0);
        QCOMPARE(player->Form1()->Label1->caption(), shownNames[track]);
    }

    // A client that follows the player hears of every change from the signals alone.
    // playerctl may print a signal that changes both the track and the status in two
    // lines, the first with one of them new: what counts is where it settles.
    void followingClientSeesEachChange()
    {
        player->setEntries(tracks, 0);
        player->Form1()->N7Click();
        QProcess follower;
        QStringList lines;
        connect(&follower, &QProcess::readyReadStandardOutput, this, [&] {
            while (follower.canReadLine())
                lines << QString::fromUtf8(follower.readLine()).trimmed();
        });
        follower.start(QStringLiteral("playerctl"), {"-p", "orvik", "--follow", "metadata", "--format", "{{status}} {{title}}"});
        // What it prints first is the state it found: from then on it listens.
        QTRY_COMPARE(lines.value(0), QStringLiteral("Playing Вечерний звон"));
        const QList<std::pair<QString, QString>> steps = {
            {"pause", "Paused Вечерний звон"}, {"play", "Playing Вечерний звон"},     {"next", "Playing Моя песня.wav"},
            {"stop", "Stopped Моя песня.wav"}, {"previous", "Playing Вечерний звон"},
        };
        for (const auto &[command, shown] : steps) {
            const qsizetype before = lines.size();
            QCOMPARE(playerctl({command}), QString());
            QTRY_VERIFY2(lines.size() > before && lines.last() == shown, qPrintable(lines.join(QLatin1Char('|'))));
        }
        follower.terminate();
        QVERIFY(follower.waitForFinished());
    }
};

ORVIK_TEST_MAIN(PlayerctlTest)
#include "tst_playerctl_xvfb.moc"
