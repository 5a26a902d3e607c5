// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI through the audio device: FluidSynth pulled by the output, ended by the tempo map,
// paused without drift, seeking by ticks; and what happens without a SoundFont.
#include "TestMain.h"

#include "LogRecorder.h"
#include "MediaFixtures.h"
#include "StandardError.h"
#include "TempDir.h"
#include "media/AudioDevice.h"
#include "media/Decoder.h"

#include <atomic>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr int kRate = 44100;
constexpr int kEndTimeout = 20000;

// A sustained organ on channel 0 panned hard left for the first two seconds, then on
// channel 1 hard right for two more, in notes of 250 ms (240 ticks at 120 bpm). No
// reverb or chorus, which would put more of each side on the other; what the SoundFont
// still leaks across is under a tenth.
QByteArray leftThenRight()
{
    using namespace smf;
    QByteArray events;
    for (int ch = 0; ch < 2; ++ch)
        events += program(0, ch, 16) + control(0, ch, 10, ch == 0 ? 0 : 127) + control(0, ch, 91, 0) + control(0, ch, 93, 0)
                  + control(0, ch, 7, 127);
    for (int ch = 0; ch < 2; ++ch)
        for (int note = 0; note < 8; ++note)
            events += noteOn(0, ch, 60 + note % 4) + noteOff(240, ch, 60 + note % 4);
    return file(0, 480, {track(events + endOfTrack())});
}

// The organ against the little the SoundFont leaks across.
Sides organSides(const std::vector<float> &samples) { return sides(samples, kRate, 1e-3, 0.25); }

} // namespace

class TestMidiPlayback : public QObject {
    Q_OBJECT

    TempDir dir;
    QString tempoChange, sided;

    QString outputFile() const { return dir.file(QString::fromLatin1(QTest::currentTestFunction()) + ".raw"); }

    // Plays the tempo-change file to its end `times` times in one device (one synth),
    // and gives back what the output wrote.
    void playTempoChange(int times, std::vector<float> &samples)
    {
        DiskOutput disk(outputFile());
        auto device = disk.makeDevice();
        device->setFileName(tempoChange);
        device->open();
        QCOMPARE(device->length(), 2200);
        for (int round = 0; round < times; ++round) {
            device->play();
            QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
            QCOMPARE(device->position(), 2200);
        }
        device.reset();
        samples = disk.samples();
    }

private slots:
    void initTestCase()
    {
        using namespace smf;
        // 1 s at 120 bpm, then 1920 ticks at 300000 us a quarter: 2.2 s of organ.
        tempoChange = dir.write("tempo.mid", file(0, 480,
                                                  {track(program(0, 0, 16) + noteOn(0, 0, 60) + tempo(960, 300000)
                                                         + noteOff(1920, 0, 60) + endOfTrack())}));
        sided = dir.write("sides.mid", leftThenRight());
    }

    // The sound lasts as long as the tempo map says, and not a sample more; the device then
    // stands at the length.
    void playsForTheTempoMapsLength()
    {
        std::vector<float> samples;
        playTempoChange(1, samples);
        if (QTest::currentTestFailed())
            return;
        const std::vector<qint64> sound = soundFrames(samples);
        QVERIFY(!sound.empty());
        const qint64 span = sound.back() - sound.front() + 1;
        QVERIFY2(span <= 2200 * kRate / 1000 && span > 2150 * kRate / 1000, qPrintable(QString::number(span)));
        QVERIFY(rms(samples, 0, sound.front(), sound.back()) > 1e-3);
    }

    // A replay in the same synth starts from the top and sounds as loud.
    void playsAgainAfterTheEnd()
    {
        std::vector<float> samples;
        playTempoChange(2, samples);
        if (QTest::currentTestFailed())
            return;
        // The two plays: the first is the file's 2.2 s from the first sound on, the second
        // begins with the next sound after it (the silence between may be very short).
        const std::vector<qint64> sound = soundFrames(samples);
        QVERIFY(!sound.empty());
        const qint64 firstEnd = sound.front() + 2200 * kRate / 1000;
        const auto second = std::lower_bound(sound.begin(), sound.end(), firstEnd);
        QVERIFY(second != sound.end() && sound.back() - *second > kRate);
        const double first = rms(samples, 0, sound.front(), firstEnd);
        const double again = rms(samples, 0, *second, sound.back());
        QVERIFY2(first > 1e-3 && std::abs(again - first) < 0.1 * first,
                 qPrintable(QStringLiteral("%1 %2").arg(first).arg(again)));
    }

    // While paused the music stands still: after the pause the left part plays out in
    // full before the right part begins.
    void pauseDoesNotDrift()
    {
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(sided);
        device->open();
        QCOMPARE(device->length(), 4000);
        device->play();
        QTRY_VERIFY(device->position() >= 500);
        device->pause();
        const qint64 paused = device->position();
        QTest::qWait(600);
        QCOMPARE(device->position(), paused);
        device->pause();
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        device.reset();

        const Sides s = organSides(disk.samples());
        QVERIFY2(std::abs(s.left - 200) <= 4 && std::abs(s.right - 200) <= 4, qPrintable(s.text()));
    }

    // Sound goes on from the time asked: one second of the right side after a seek to 3 s.
    void seekWhilePlaying()
    {
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(sided);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= 300);
        const qint64 before = device->position();
        device->setPosition(3000);
        QCOMPARE(device->mode(), MediaMode::Playing);
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        device.reset();

        const Sides s = organSides(disk.samples());
        const QString text = s.text() + QStringLiteral(", %1 ms before the seek").arg(before);
        // The organ's attack takes a few blocks to sound after the reset of the seek.
        QVERIFY2(s.right >= 94 && s.right <= 102, qPrintable(text));
        QVERIFY2(s.left >= before / 10 - 4 && s.left <= before / 10 + 8, qPrintable(text));
        QVERIFY2(s.firstRight > s.lastLeft && s.firstRight - s.lastLeft <= 6, qPrintable(text));
    }

    void withoutSoundFont_data()
    {
        QTest::addColumn<QString>("soundFont");
        QTest::addColumn<bool>("expected"); // told of a MIDI file ahead, which loads it then
        QTest::newRow("missing") << dir.file("missing.sf2") << false;
        QTest::newRow("not a SoundFont") << dir.write("broken.sf2", QByteArray("RIFF\x10\0\0\0sfbkLIST", 16)) << false;
        QTest::newRow("missing, expected") << dir.file("missing-ahead.sf2") << true;
        QTest::newRow("not a SoundFont, expected")
            << dir.write("broken-ahead.sf2", QByteArray("RIFF\x10\0\0\0sfbkLIST", 16)) << true;
    }

    // Opening MIDI fails with the reason, told once on the media log, also when the device
    // tried to load the SoundFont ahead; other files play on.
    void withoutSoundFont()
    {
        QFETCH(QString, soundFont);
        QFETCH(bool, expected);
        std::atomic<int> prepared{0};
        AudioDeviceOptions options;
        options.soundFont = soundFont;
        options.prepareMidi = [&](int rate, const QString &font) {
            try {
                prepareMidiSynth(rate, font);
            } catch (...) {
                ++prepared;
                throw;
            }
            ++prepared;
        };
        AudioDevice device(options);
        StandardError err(dir.file("stderr.txt"));
        LogRecorder messages({"orvik.media"});
        if (expected) {
            device.expectMidi();
            QTRY_COMPARE(prepared.load(), 1);
        }
        for (int round = 0; round < 2; ++round) {
            device.setFileName(tempoChange);
            try {
                device.open();
                QFAIL("opened");
            } catch (const DeviceError &e) {
                QVERIFY2(e.text().contains("SoundFont") && e.text().contains(soundFont), qPrintable(e.text()));
            }
            QCOMPARE(device.mode(), MediaMode::NotOpen);
        }
        const QString said = err.text();
        const QStringList lines = messages.texts().filter(soundFont);
        QVERIFY2(lines.size() == 1, qPrintable(messages.texts().join(u'\n')));
        QVERIFY2(!said.contains("fluidsynth:"), qPrintable(said)); // FluidSynth's own log stays quiet
        device.setFileName(dir.write("tone.wav", floatWav(kRate, 2, kRate, [](qint64, int) { return 0.25f; })));
        device.open();
        QCOMPARE(device.length(), 1000);
    }
};

ORVIK_TEST_MAIN(TestMidiPlayback)
#include "tst_MidiPlayback.moc"
