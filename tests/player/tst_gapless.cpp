// SPDX-License-Identifier: GPL-3.0-or-later
// The end-of-track advance over the real audio device, read back from SDL's disk driver:
// a list plays through with no gap between its files, the window at the tick after each
// boundary shows what it always showed, and what plays next follows the selection and the
// repeat box up to the last frame of a track.
#include "MediaFixtures.h"
#include "RecordingBoxes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestMain.h"

#include "forms/OptionsForm.h"
#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ListReading.h"
#include "toolkit/Slider.h"
#include "media/AudioDevice.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QProcess>
#include <cmath>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr int kRate = 44100;
// Each file's length: the window's tick must come between two boundaries, as it does on a
// desktop, so the output runs in real time.
constexpr qint64 kFileFrames = 3 * kRate / 2;

// The window and the device each time a track starts.
struct Start {
    int index;
    QString counter;
    QString title;
    int elapsedSeconds;
    quint64 ranOn;
    QString file;
};

// A WAV whose every frame tells its file and its place: the right channel carries the
// file's id / 10, the left (frame + 1) / 2^20. Inside a ramp both are scaled and the frame
// tells nothing; idOf() is then 0.
QByteArray idWav(int id, qint64 frames)
{
    return floatWav(kRate, 2, frames, [id](qint64 f, int c) { return c == 0 ? float((f + 1) / kIndexScale) : float(id / 10.0); });
}
int idOf(const std::vector<float> &s, qint64 frame)
{
    const float right = s[std::size_t(2 * frame + 1)];
    const int id = int(std::lround(right * 10));
    return id > 0 && right == float(id / 10.0) ? id : 0;
}
qint64 indexOf(const std::vector<float> &s, qint64 frame) { return std::llround(s[std::size_t(2 * frame)] * kIndexScale) - 1; }

// Two idWav files (first, then second) played one after the other: one run of sound with no
// gap, each frame the file's own, outside the ramp of the start and the glide where the
// second begins.
void compareWithTwoPlays(const std::vector<float> &samples, int first, int second)
{
    const std::vector<qint64> sound = soundFrames(samples);
    QCOMPARE(qint64(sound.size()), 2 * kFileFrames);
    QCOMPARE(sound.back() - sound.front() + 1, 2 * kFileFrames);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        if (qint64(i) % kFileFrames < kRampFrames)
            continue;
        QCOMPARE(idOf(samples, sound[i]), qint64(i) < kFileFrames ? first : second);
        QCOMPARE(indexOf(samples, sound[i]), qint64(i) % kFileFrames);
    }
}

} // namespace

class GaplessTest : public QObject {
    Q_OBJECT
    TempDir dir;
    RecordingBoxes boxes;
    ScriptedDialogs dialogs;
    orvik::ListReading lists;
    std::unique_ptr<DiskOutput> disk;
    std::unique_ptr<AudioDevice> device;
    std::unique_ptr<orvik::PlayerWindows> windows;
    QList<Start> starts;
    QStringList mp3s;

    void startPlayer(const QStringList &entries)
    {
        disk = std::make_unique<DiskOutput>(dir.file(QString::fromLatin1(QTest::currentTestFunction()) + ".raw"), Pace::RealTime);
        device = disk->makeDevice();
        windows = std::make_unique<orvik::PlayerWindows>(orvik::PlayerServices{*device, *device, boxes, dialogs, lists}, false);
        starts.clear();
        connect(windows->Form1(), &TForm1::playbackChanged, this, [this] {
            if (windows->Form1()->SpeedButton2->isDown())
                starts << Start{windows->PlaylistF()->ListBox1->itemIndex(),
                                windows->Form1()->CountTracks->caption(),
                                windows->Form1()->Label1->caption(),
                                windows->Form1()->ElapsedMinutes * 60 + windows->Form1()->ElapsedSeconds,
                                device->filesStarted(),
                                device->fileName()};
        });
        windows->PlaylistF()->ListBox1->addMany(entries);
        windows->PlaylistF()->ListBox1->setItemIndex(0);
    }
    std::vector<float> endPlayer()
    {
        windows.reset();
        device.reset();
        return disk->samples();
    }

    // Plays the list to its end, with the window's tick right after each boundary (its own
    // one-second tick runs as well). during runs at every poll, with the position.
    bool playThrough(const std::function<void(qint64)> &during = {})
    {
        windows->Form1()->N7Click();
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (during)
                during(device->position());
            if (device->filesStarted() != windows->Form1()->FilesStarted
                || (device->mode() == MediaMode::Stopped && device->position() >= device->length()))
                windows->Form1()->Timer1Timer();
            if (!windows->Form1()->SpeedButton2->isDown())
                return true;
            QTest::qWait(2);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // One sine, cut into three MP3s: played in a row they must join up again.
        const QString whole = dir.write("whole.wav", floatWav(kRate, 2, 3 * kFileFrames, [](qint64 f, int c) {
                                            const double phase = 2 * M_PI * 441 * double(f) / kRate;
                                            return float(0.5 * (c == 0 ? std::sin(phase) : std::cos(phase)));
                                        }));
        for (int i = 0; i < 3; ++i) {
            const QString part = dir.file(QStringLiteral("part%1.wav").arg(i));
            QVERIFY(runTool("sox", {whole, "-b", "16", part, "trim", QStringLiteral("%1s").arg(i * kFileFrames),
                                    QStringLiteral("%1s").arg(kFileFrames)}));
            mp3s << dir.file(QStringLiteral("part%1.mp3").arg(i));
            QVERIFY(runTool("lame", {"--quiet", part, mp3s.last()}));
        }
        for (int id = 1; id <= 4; ++id)
            dir.write(QStringLiteral("id%1.wav").arg(id), idWav(id, kFileFrames));
    }

    // Each MP3 starts on the frame after the last of the one before: the encoder's delay
    // and padding are gone, and nothing is added or lost between them. At the tick
    // after each boundary the window shows the new track as a start of it always did.
    void threeMp3sPlayAsOne()
    {
        startPlayer(mp3s);
        QVERIFY(playThrough());
        const std::vector<float> samples = endPlayer();

        QCOMPARE(starts.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(starts[i].index, i);
            QCOMPARE(starts[i].counter, QString::asprintf("%3d/%3d", i + 1, 3));
            QCOMPARE(starts[i].title, mp3s[i]);
            QCOMPARE(starts[i].elapsedSeconds, 0);
            QCOMPARE(starts[i].ranOn, quint64(i));
            QCOMPARE(starts[i].file, mp3s[i]);
        }
        // What mpg123 itself decodes from each file, one after the other, is what played:
        // every sample of it, except inside the ramp of the start and any smoothing of a
        // step where one file meets the next.
        std::vector<float> expected;
        for (const QString &mp3 : mp3s) {
            QProcess decode;
            decode.start(QStringLiteral("mpg123"), {"-q", "-e", "f32", "-s", mp3});
            QVERIFY(decode.waitForFinished(20000) && decode.exitCode() == 0);
            const QByteArray bytes = decode.readAllStandardOutput();
            QCOMPARE(bytes.size(), kFileFrames * 8);
            const std::size_t at = expected.size();
            expected.resize(at + std::size_t(bytes.size()) / sizeof(float));
            std::memcpy(expected.data() + at, bytes.constData(), std::size_t(bytes.size()));
        }
        const std::vector<qint64> sound = soundFrames(samples);
        QVERIFY(!sound.empty());
        QCOMPARE(qint64(sound.size()), 3 * kFileFrames);
        QCOMPARE(sound.back() - sound.front() + 1, 3 * kFileFrames);
        int differing = 0;
        for (qint64 i = 0; i < 3 * kFileFrames; ++i) {
            if (i % kFileFrames < kRampFrames)
                continue;
            for (int c = 0; c < 2; ++c)
                if (std::abs(samples[std::size_t(2 * (sound.front() + i) + c)] - expected[std::size_t(2 * i + c)]) > 1e-6f)
                    ++differing;
        }
        QCOMPARE(differing, 0);
    }

    // The window at every tick of its own one-second timer, as the user sees it over the
    // sound: the title and the counter name the file heard, and the elapsed time is where
    // in it the sound is, never past its length. At a join the tick that finds the next
    // file playing shows that one at its own place, not a second more of the one before.
    void eachTickShowsWhatIsHeard_data()
    {
        QTest::addColumn<QList<qint64>>("frames"); // of each file in the list
        QTest::newRow("a join") << QList<qint64>{kFileFrames, kFileFrames};
        QTest::newRow("the end of a track of whole seconds") << QList<qint64>{2 * kRate};
    }
    void eachTickShowsWhatIsHeard()
    {
        QFETCH(QList<qint64>, frames);
        QStringList files;
        for (int i = 0; i < frames.size(); ++i)
            files << dir.write(QStringLiteral("ticks%1-%2.wav").arg(i + 1).arg(frames[i]), idWav(i + 1, frames[i]));
        startPlayer(files);
        struct Shown {
            QString title, counter, elapsed, heard;
            qint64 position, length;
        };
        QList<Shown> ticks;
        connect(windows->Form1()->Timer1, &QTimer::timeout, this, [&] { // after the window's own handler
            ticks << Shown{windows->Form1()->Label1->caption(),
                           windows->Form1()->CountTracks->caption(),
                           windows->Form1()->Label2->caption(),
                           device->fileName(),
                           device->position(),
                           device->length()};
        });
        windows->Form1()->N7Click();
        QTRY_VERIFY_WITH_TIMEOUT(!windows->Form1()->SpeedButton2->isDown(), 10000);
        endPlayer();

        QVERIFY(ticks.size() >= 3);
        for (const Shown &tick : ticks) {
            const QString what = QStringLiteral("%1 %2 %3 at %4 ms of %5 (%6)")
                                     .arg(tick.title, tick.counter, tick.elapsed)
                                     .arg(tick.position)
                                     .arg(tick.length)
                                     .arg(tick.heard);
            QVERIFY2(tick.title == tick.heard, qPrintable(what));
            QVERIFY2(tick.counter == QString::asprintf("%3d/%3d", int(files.indexOf(tick.heard)) + 1, int(files.size())),
                     qPrintable(what));
            const QStringList minutesAndSeconds = tick.elapsed.split(':');
            const qint64 elapsed = minutesAndSeconds.value(0).toLongLong() * 60 + minutesAndSeconds.value(1).toLongLong();
            QVERIFY2(elapsed <= tick.length / 1000, qPrintable(what));
            QVERIFY2(std::abs(elapsed - tick.position / 1000) <= 1, qPrintable(what));
        }
    }

    // The user drags the seek thumb past the right end and, as hands do, moves on a little
    // before letting go: the track runs out and the next one starts under the held thumb,
    // which must not send that one to its end too. It is heard whole.
    void aDragHeldPastTheEndLetsTheNextEntryPlay()
    {
        startPlayer({dir.file("id1.wav"), dir.file("id2.wav")});
        windows->Form1()->show();
        windows->Form1()->N7Click();
        windows->Form1()->TimerTimeShowTimer(); // the slider's range is the track's length
        QTRY_VERIFY(device->position() >= 300);
        orvik::Slider *slider = windows->Form1()->JvSlider1;
        const int end = slider->width() - 2;
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(9, 5));
        QTest::mouseMove(slider, QPoint(end, 5));
        QTRY_COMPARE(device->filesStarted(), quint64(1)); // the next file plays, the thumb held
        for (const int x : {end + 20, end, end + 6, end - 1}) {
            QTest::mouseMove(slider, QPoint(x, 5));
            QTest::qWait(40);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(end - 1, 5));
        QTRY_VERIFY_WITH_TIMEOUT(!windows->Form1()->SpeedButton2->isDown(), 10000);
        QCOMPARE(windows->PlaylistF()->ListBox1->itemIndex(), 1);
        const std::vector<float> samples = endPlayer();

        // Every frame of id2 after its first ramp, once, in order.
        QList<qint64> second;
        for (const qint64 frame : soundFrames(samples))
            if (idOf(samples, frame) == 2)
                second << indexOf(samples, frame);
        QVERIFY2(second.size() >= kFileFrames - kRampFrames, qPrintable(QString::number(second.size())));
        QCOMPARE(second.last(), kFileFrames - 1);
        for (qsizetype i = 1; i < second.size(); ++i)
            QCOMPARE(second[i], second[i - 1] + 1);
    }

    void aNewSelectionInTheLastSecondPlaysNext_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::newRow("the next file not yet decoded") << qint64(600);
        QTest::newRow("the next file decoded into the ring already") << qint64(1420);
    }

    // Playing id1 with id4 to follow, the user selects the third entry (id3) in the last
    // second: the advance starts the entry after it (id2), which follows id1 with no gap;
    // id4 is never heard, nor is the selected entry played.
    void aNewSelectionInTheLastSecondPlaysNext()
    {
        QFETCH(qint64, at);
        startPlayer({dir.file("id1.wav"), dir.file("id4.wav"), dir.file("id3.wav"), dir.file("id2.wav")});
        bool moved = false;
        QVERIFY(playThrough([&](qint64 position) {
            if (!moved && device->filesStarted() == 0 && position >= at) {
                windows->PlaylistF()->ListBox1->setItemIndex(2);
                moved = true;
            }
        }));
        QVERIFY(moved);
        const std::vector<float> samples = endPlayer();

        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1].index, 3);
        QCOMPARE(starts[1].ranOn, quint64(1));
        QCOMPARE(starts[1].file, dir.file("id2.wav"));
        compareWithTwoPlays(samples, 1, 2);
    }

    // "Повтор трека": the file runs on into itself; cleared, the second play is the last.
    void repeatPlaysTheFileAgainWithNoGap()
    {
        startPlayer({dir.file("id1.wav")});
        windows->OptionsF()->ensureControls();
        windows->OptionsF()->CheckBox1->setChecked(true);
        QVERIFY(playThrough([&](qint64) {
            if (device->filesStarted() == 1 && windows->OptionsF()->CheckBox1->isChecked()
                && windows->Form1()->FilesStarted == 1) {
                windows->OptionsF()->CheckBox1->setChecked(false);
            }
        }));
        const std::vector<float> samples = endPlayer();

        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1].index, 0);
        QCOMPARE(starts[1].ranOn, quint64(1));
        QCOMPARE(starts[1].file, dir.file("id1.wav"));
        compareWithTwoPlays(samples, 1, 1);
    }
};

ORVIK_TEST_MAIN(GaplessTest)
#include "tst_gapless.moc"
