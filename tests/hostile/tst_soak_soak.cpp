// SPDX-License-Identifier: GPL-3.0-or-later
// A long evening of short tracks in one process: 500 starts one after another through the
// end-of-track advance, over WAVs of three rates, an MP3 and a MIDI file, on the real audio
// device, with pause, seek and mute in between. Resident memory after the last track is
// within 5 MB of what it was after the first 50, and (in the sanitizer build) nothing
// leaks or is touched after its release.
#include "MediaBytes.h"
#include "RealPlayer.h"
#include "TestMain.h"

#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ErrorHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <unistd.h>

using namespace orvik::test;

namespace {

constexpr int kTracks = 500;
constexpr int kSettleTracks = 50;
// Every tenth track lasts a second: long enough to be paused, sought and muted while it
// plays. The others last 50 ms.
constexpr int kHandledEvery = 10;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back (256 MB by default) to catch a late use of it,
// and that quarantine would fill for hundreds of tracks and pass for growth. A smaller
// one still catches a use soon after the release, and lets the measure below stand.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=8"; }
#endif

class SoakTest : public QObject {
    Q_OBJECT
    TempDir dir;
    std::unique_ptr<RealPlayer> player;

    // Waits, without running the player's own timers, until the device has played the
    // track to its end or run on from it into the next. Posted events and deferred
    // deletes are delivered meanwhile, as the event loop would.
    bool waitForEnd() const
    {
        const QDeadlineTimer deadline(10000);
        const quint64 ranOn = player->device->filesStarted();
        while (player->device->filesStarted() == ranOn && player->device->position() < player->device->length()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(1);
        }
        return true;
    }

    void handle(void (TForm1::*handler)())
    {
        orvik::ErrorHandler::run([&] { (player->Form1()->*handler)(); });
    }

private slots:
    void initTestCase()
    {
        dir.write("a.wav", wavTone(50, 44100, 2));
        dir.write("b.wav", wavTone(50, 22050, 1));
        dir.write("c.wav", wavTone(50, 48000, 2));
        dir.write("long.wav", wavTone(1000, 44100, 2));
        const QString mp3Source = dir.write("mp3.wav", wavTone(50, 44100, 2));
        QCOMPARE(QProcess::execute("lame", {"--quiet", mp3Source, dir.file("d.mp3")}), 0);
        dir.write("e.mid", midiFile(midiNote(48))); // 48 ticks at 120 beats a minute: 50 ms
        player = std::make_unique<RealPlayer>();
    }

    void cleanupTestCase() { player.reset(); }

    void fiveHundredTracksThroughTheAdvance()
    {
        const QStringList shortFiles{dir.file("a.wav"), dir.file("b.wav"), dir.file("c.wav"), dir.file("d.mp3"),
                                     dir.file("e.mid")};
        QStringList entries;
        for (int i = 0; i < kTracks; ++i)
            entries << (i % kHandledEvery == kHandledEvery - 1 ? dir.file("long.wav") : shortFiles[i % shortFiles.size()]);
        player->setEntries(entries, 0);

        handle(&TForm1::N7Click);
        qint64 settled = 0;
        int paused = 0;
        for (int track = 0; track < kTracks; ++track) {
            QCOMPARE(player->PlaylistF()->ListBox1->itemIndex(), track);
            QCOMPARE(player->device->fileName(), entries[track]);
            if (track % kHandledEvery == kHandledEvery - 1) {
                handle(&TForm1::SpeedButton6Click);
                // Paused, unless a stall let it run to its end first: a seek then would
                // start it again, which is no part of this test.
                if (player->device->mode() == orvik::MediaMode::Paused) {
                    ++paused;
                    player->Form1()->TimerTimeShowTimer();
                    player->Form1()->JvSlider1->setPosition(int(player->device->length() * 3 / 4));
                    handle(&TForm1::JvSlider1Changed);
                    player->Form1()->MuteB->click();
                    handle(&TForm1::SpeedButton6Click);
                    QCOMPARE(player->device->mode(), orvik::MediaMode::Playing);
                    player->Form1()->MuteB->click();
                }
            }
            QVERIFY2(waitForEnd(), qPrintable(QStringLiteral("track %1 did not end").arg(track)));
            handle(&TForm1::Timer1Timer);
            QCOMPARE(player->boxes(), QList<RecordingBoxes::Box>());
            if (track + 1 == kSettleTracks)
                settled = residentBytes();
        }
        // After the last track nothing plays.
        QCOMPARE(player->device->mode(), orvik::MediaMode::Stopped);
        QVERIFY(!player->Form1()->SpeedButton2->isDown());

        const qint64 end = residentBytes();
        qInfo("resident after %d tracks: %.1f MB, after %d: %.1f MB (growth %.2f MB); %d tracks paused and sought", kSettleTracks,
              double(settled) / (1 << 20), kTracks, double(end) / (1 << 20), double(end - settled) / (1 << 20), paused);
        QVERIFY(settled > 0);
        QVERIFY2(end - settled < 5 * (1 << 20), "resident memory grew by 5 MB or more");
    }
};

ORVIK_TEST_MAIN(SoakTest)
#include "tst_soak_soak.moc"
