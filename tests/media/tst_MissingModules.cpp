// SPDX-License-Identifier: GPL-3.0-or-later
// A module of the player's that cannot be loaded (a broken install, a package half
// upgraded): the files it would play fail with its reason, everything else plays on.
// A process loads each module once, so each test makes its own module folder before any
// module loads, and runs in a process of its own (see tests/CMakeLists.txt).
#include "TestMain.h"
#include "AudioDeviceProbe.h"
#include "LogRecorder.h"
#include "MediaFixtures.h"
#include "TempDir.h"
#include "media/AudioDevice.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr qint64 kWavFrames = 44100; // one second

} // namespace

class TestMissingModules : public QObject {
    Q_OBJECT

    TempDir dir;
    QString wav44, wav22, mp3, midi;

    // The build's modules in a folder of the test's, all but those named, and those of
    // others given in their place; the device looks for them there from now on.
    bool useModulesWithout(const QStringList &missing, const QMap<QString, QString> &others = {})
    {
        static bool used = false;
        if (std::exchange(used, true))
            return false;
        const QDir built(qEnvironmentVariable("ORVIK_MODULE_DIR"));
        const QStringList modules = built.entryList({"orvik-*.so"}, QDir::Files);
        if (modules.isEmpty())
            qFatal("no modules in ORVIK_MODULE_DIR (%s)", qPrintable(built.path()));
        const QString folder = dir.mkdir("modules");
        for (const QString &module : modules)
            if (!missing.contains(module))
                QFile::link(others.value(module, built.filePath(module)), folder + "/" + module);
        qputenv("ORVIK_MODULE_DIR", QFile::encodeName(folder));
        return true;
    }

private slots:
    void initTestCase()
    {
        const auto tone = [](int rate) {
            return [rate](qint64 frame, int) { return float(0.5 * std::sin(2 * M_PI * 440.0 * double(frame) / rate)); };
        };
        wav44 = dir.write("indexed44.wav", indexWav(44100, kWavFrames));
        wav22 = dir.write("tone22.wav", floatWav(22050, 2, 22050, tone(22050)));
        mp3 = dir.file("tone.mp3");
        QVERIFY(runTool("lame", {"--quiet", wav44, mp3}));
        using namespace smf;
        midi = dir.write("organ.mid",
                         file(0, 480, {track(program(0, 0, 16) + noteOn(0, 0, 60) + noteOff(960, 0, 60) + endOfTrack())}));
    }

    // Without the MIDI decoder's module, and with an MP3 decoder's module of another
    // version, each such file fails to open with the module's reason, said once in the
    // log, every time it is tried; a WAV opened next, on the same device, is heard whole.
    void aMissingDecoderFailsOnlyItsFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("reason");
        QTest::newRow("MP3, another version's") << "mp3"
                                                << "orvik-mp3.so"
                                                << "is of version 0.9.0, not";
        QTest::newRow("MIDI, missing") << "midi"
                                       << "orvik-midi.so"
                                       << "Cannot load the module";
    }
    void aMissingDecoderFailsOnlyItsFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, module);
        QFETCH(QString, reason);
        static const bool ours = useModulesWithout({"orvik-midi.so"}, {{"orvik-mp3.so", ORVIK_STALE_MP3_MODULE}});
        if (!ours)
            QSKIP("the modules were loaded already: run this test alone");
        LogRecorder messages({"orvik.media"});
        DiskOutput disk(dir.file(kind + ".raw"));
        {
            auto device = disk.makeDevice();
            for (int attempt = 0; attempt < 2; ++attempt) {
                device->setFileName(kind == "mp3" ? mp3 : midi);
                try {
                    device->open();
                    QFAIL("the file opened without its decoder's module");
                } catch (const DeviceError &e) {
                    QVERIFY2(e.text().contains(module) && e.text().contains(reason), qPrintable(e.text()));
                }
                QVERIFY(!device->isOpen());
            }
            device->setFileName(wav44);
            device->open();
            device->play();
            QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, 10000);
        }
        // Every frame of the WAV once, in order, to its last (the first few in the ramp in).
        const std::vector<qint64> heard = sourceFrames(disk.samples());
        QVERIFY(!heard.empty());
        QVERIFY2(heard.front() <= kRampFrames && heard.back() == kWavFrames - 1,
                 qPrintable(QStringLiteral("%1 to %2").arg(heard.front()).arg(heard.back())));
        QCOMPARE(qint64(heard.size()), kWavFrames - heard.front());
        QVERIFY(std::adjacent_find(heard.begin(), heard.end(), [](qint64 a, qint64 b) { return b != a + 1; }) == heard.end());
        QCOMPARE(messages.texts().filter(module).size(), 1);
    }

    // Without the SDL module there is neither SDL's output nor its converter: a file at the
    // output's rate plays on the silent clock, with one line saying why, and one at another
    // rate fails to open with the module's reason.
    void aMissingOutputPlaysInSilence()
    {
        if (!useModulesWithout({"orvik-sdl.so"}))
            QSKIP("the modules were loaded already: run this test alone");
        LogRecorder messages({"orvik.media"});
        AudioDevice device;
        device.setFileName(wav22);
        try {
            device.open();
            QFAIL("a file at another rate opened without the converter's module");
        } catch (const DeviceError &e) {
            QVERIFY2(e.text().contains("orvik-sdl.so"), qPrintable(e.text()));
        }
        device.setFileName(wav44);
        device.open();
        device.play();
        QTRY_VERIFY(device.position() >= 500);
        QVERIFY(!AudioDeviceProbe::outputReal(device));
        QTRY_COMPARE_WITH_TIMEOUT(device.mode(), MediaMode::Stopped, 10000);
        const QStringList silent = messages.texts().filter("no sound output");
        QCOMPARE(silent.size(), 1);
        QVERIFY2(silent[0].contains("orvik-sdl.so") && silent[0].contains("playing in silence"), qPrintable(silent[0]));
    }
};

ORVIK_TEST_MAIN(TestMissingModules)
#include "tst_MissingModules.moc"
