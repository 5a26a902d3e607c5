// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI synthesizer loaded ahead: nothing of it in a player that is never told a MIDI
// file may come; once told, loaded on the decoding thread, once, and taken over by the
// first MIDI file, which sounds as any later one does. The functions run in order in one
// process: the first must see FluidSynth not loaded at all.
#include "TestMain.h"

#include "MediaFixtures.h"
#include "TempDir.h"
#include "media/AudioDevice.h"
#include "media/Decoder.h"

#include <QFileInfo>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr int kRate = 44100;
constexpr int kEndTimeout = 20000;
const QString kSoundFont = QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2");
// A sanitizer's shadow memory grows with every allocation: there the resident size says
// nothing of the SoundFont, and only the mapped libraries are looked at.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

QByteArray procFile(const char *name)
{
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool fluidSynthMapped() { return procFile("/proc/self/maps").contains("libfluidsynth"); }

qint64 residentBytes()
{
    const QByteArray status = procFile("/proc/self/status");
    const qsizetype at = status.indexOf("VmRSS:");
    if (at < 0)
        return -1;
    const QByteArray line = status.mid(at + 6, status.indexOf('\n', at) - at - 6);
    return line.trimmed().split(' ').first().toLongLong() * 1024;
}

} // namespace

class TestMidiAhead : public QObject {
    Q_OBJECT

    TempDir dir;
    QString mp3, midi;
    qint64 soundFontBytes = 0;

    QString outputFile() const { return dir.file(QString::fromLatin1(QTest::currentTestFunction()) + ".raw"); }

private slots:
    void initTestCase()
    {
        soundFontBytes = QFileInfo(kSoundFont).size();
        if (soundFontBytes <= 0)
            QSKIP("no General MIDI SoundFont");
        QVERIFY(!fluidSynthMapped());
        const QString wav = dir.file("tone.wav");
        mp3 = dir.file("tone.mp3");
        QVERIFY(runTool("sox", {"-n", "-r", "44100", "-c", "2", wav, "synth", "1", "sine", "440"}));
        QVERIFY(runTool("lame", {"--quiet", wav, mp3}));
        using namespace smf;
        midi = dir.write("organ.mid",
                         file(0, 480, {track(program(0, 0, 16) + noteOn(0, 0, 60) + noteOff(960, 0, 60) + endOfTrack())}));
    }

    // A player that meets only MP3 files neither maps FluidSynth nor holds the SoundFont.
    void untoldPlayerPaysNothingForMidi()
    {
        DiskOutput disk(outputFile());
        auto device = disk.makeDevice();
        // The first play loads the MP3 decoder's and the output's modules, and their
        // libraries: the size is measured from the second.
        qint64 before = 0;
        for (int play = 0; play < 2; ++play) {
            before = residentBytes();
            device->setFileName(mp3);
            device->open();
            device->play();
            QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        }
        QVERIFY(!fluidSynthMapped());
        const qint64 grown = residentBytes() - before;
        QVERIFY2(!kResidentSizeMeaningful || grown < soundFontBytes / 2, qPrintable(QString::number(grown)));
    }

    // Told, the device loads FluidSynth and the SoundFont on its decoding thread, once,
    // while an MP3 plays on; the first MIDI file then takes that synthesizer over instead
    // of loading the SoundFont again, and sounds as the next play of it does.
    void toldPlayerLoadsAheadOnce()
    {
        std::mutex guard;
        std::vector<std::thread::id> callers;
        AudioDeviceOptions options;
        options.prepareMidi = [&](int rate, const QString &font) {
            {
                std::lock_guard lock(guard);
                callers.push_back(std::this_thread::get_id());
            }
            prepareMidiSynth(rate, font);
        };
        const qint64 before = residentBytes();
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice(options);
        device->setFileName(mp3);
        device->open();
        device->play();
        device->expectMidi();
        device->expectMidi();
        QTRY_VERIFY_WITH_TIMEOUT(fluidSynthMapped(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(residentBytes() - before > soundFontBytes / 2, 10000);
        QCOMPARE(device->mode(), MediaMode::Playing);
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        {
            std::lock_guard lock(guard);
            QCOMPARE(callers.size(), size_t(1));
            QVERIFY(callers[0] != std::this_thread::get_id());
        }

        device.reset();

        const qint64 prepared = residentBytes();
        DiskOutput midiDisk(dir.file("toldPlayerLoadsAheadOnce-midi.raw"));
        auto player = midiDisk.makeDevice(options);
        player->setFileName(midi);
        player->open();
        const qint64 grown = residentBytes() - prepared;
        QVERIFY2(!kResidentSizeMeaningful || grown < soundFontBytes / 2, qPrintable(QString::number(grown)));
        for (int round = 0; round < 2; ++round) {
            player->play();
            QTRY_COMPARE_WITH_TIMEOUT(player->mode(), MediaMode::Stopped, kEndTimeout);
        }
        player.reset();

        // Two plays of a second of organ, the first from the synthesizer made ahead.
        const std::vector<float> samples = midiDisk.samples();
        const std::vector<qint64> sound = soundFrames(samples);
        QVERIFY(!sound.empty());
        const qint64 firstEnd = sound.front() + kRate;
        const auto second = std::lower_bound(sound.begin(), sound.end(), firstEnd);
        QVERIFY(second != sound.end() && sound.back() - *second > kRate / 2);
        const double first = rms(samples, 0, sound.front(), firstEnd);
        const double again = rms(samples, 0, *second, sound.back());
        QVERIFY2(first > 1e-3 && std::abs(again - first) < 0.1 * first,
                 qPrintable(QStringLiteral("%1 %2").arg(first).arg(again)));
        QCOMPARE(callers.size(), size_t(1));
    }

    // A file expected by path is looked at on the decoding thread: MIDI content under any
    // name has the synthesizer made ahead, once; anything else has nothing made.
    void anExpectedFileIsMadeReadyForWhenItIsMidi_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("prepared");
        const QByteArray midiBytes = readAll(midi);
        QTest::newRow("MIDI named .mp3") << dir.write("organ.mp3", midiBytes) << 1;
        QTest::newRow("MIDI with no extension") << dir.write("organ", midiBytes) << 1;
        QTest::newRow("MIDI named .mid") << midi << 1;
        QTest::newRow("MP3") << mp3 << 0;
        QTest::newRow("missing") << dir.file("missing.mp3") << 0;
        QTest::newRow("text named .mid") << dir.write("text.mid", "no sound here\n") << 0;
    }
    void anExpectedFileIsMadeReadyForWhenItIsMidi()
    {
        QFETCH(QString, path);
        QFETCH(int, prepared);
        std::mutex guard;
        QStringList threads;
        AudioDeviceOptions options;
        options.prepareMidi = [&](int, const QString &) {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard lock(guard);
            threads << QString::fromUtf8(name);
        };
        AudioDevice device(options);
        device.expectFile(path);
        const auto calls = [&] {
            std::lock_guard lock(guard);
            return threads;
        };
        if (prepared > 0)
            QTRY_COMPARE(calls().size(), prepared);
        QTest::qWait(300);
        device.expectFile(path);
        QTest::qWait(100);
        QCOMPARE(calls(), QStringList(prepared, QStringLiteral("orvik-decode")));
    }
};

ORVIK_TEST_MAIN(TestMidiAhead)
#include "tst_MidiAhead.moc"
