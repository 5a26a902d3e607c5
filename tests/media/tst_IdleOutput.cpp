// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device lets go of the sound output while nothing plays, and takes it back
// without losing its place.
#include "MediaFixtures.h"
#include "TempDir.h"
#include "TestMain.h"

#include "AudioDeviceProbe.h"
#include "media/AudioDevice.h"

using namespace orvik;
using namespace orvik::test;

// Runs one device with a short idle time through pause, stop and restart, watching through the
// probe whether its output is open. The device is opened once and shared, so each test sets its
// own position before it plays and leaves the device stopped or at the end of the file.
class IdleOutputTest : public QObject {
    Q_OBJECT
    TempDir dir;
    std::unique_ptr<AudioDevice> device;

private slots:
    void initTestCase()
    {
        // Set before the device exists, as SDL reads the driver name when its audio starts; the
        // dummy driver needs no sound card.
        qputenv("SDL_AUDIODRIVER", "dummy");
        dir.write("tone.wav", floatWav(44100, 2, 44100 * 10, [](qint64 f, int) { return float(f % 100) / 200.0f; }));
        AudioDeviceOptions options;
        options.idleCloseMs = 100;
        device = std::make_unique<AudioDevice>(options);
        device->setFileName(dir.file("tone.wav"));
        device->open();
    }
    void cleanupTestCase() { device.reset(); }

    void closesWhileIdleAndResumesWhereItStood_data()
    {
        QTest::addColumn<bool>("pause"); // or stop
        QTest::newRow("paused") << true;
        QTest::newRow("stopped") << false;
    }
    void closesWhileIdleAndResumesWhereItStood()
    {
        device->setPosition(1000);
        device->play();
        // Opened on the output thread, and taken as soon as it is open.
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputOpen(*device), 1000);
        // Longer than the 100 ms idle time, so an idle close that ran during play would show here.
        QTest::qWait(150);
        QVERIFY(AudioDeviceProbe::outputOpen(*device)); // never while playing
        QFETCH(bool, pause);
        if (pause)
            device->pause();
        else
            device->stop();
        // Read after the pause or stop, so the comparison below covers only what closing the
        // output does to the position.
        const qint64 stoodAt = device->position();
        QTRY_VERIFY_WITH_TIMEOUT(!AudioDeviceProbe::outputOpen(*device), 2000);
        QCOMPARE(device->position(), stoodAt);
        if (pause)
            device->pause(); // resume
        else
            device->play();
        QCOMPARE(device->mode(), MediaMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputOpen(*device), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(device->position() > stoodAt + 50, 2000);
        device->stop();
    }

    void aStartAfterTheOutputClosedStillPlaysTheWholeFile()
    {
        device->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!AudioDeviceProbe::outputOpen(*device), 2000);
        // Leaves 100 ms to play, about 9900 of 10000 ms, so the end comes soon after the output
        // reopens.
        device->setPosition(device->length() - 100);
        device->play();
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, 3000);
        QCOMPARE(device->position(), device->length());
    }
};

ORVIK_TEST_MAIN(IdleOutputTest)
#include "tst_IdleOutput.moc"
