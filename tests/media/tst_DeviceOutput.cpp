// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device and its outputs, on an output the test pulls by hand and opens that the
// test answers: an open that takes its time holds up no call, an output is taken once it
// is open and plays from where the device stands, a refusal is said once with its reason
// while the device plays on in silence, and a lost output is let go and replaced.
#include "LogRecorder.h"
#include "MediaFixtures.h"
#include "OutputDouble.h"
#include "TempDir.h"
#include "TestMain.h"

#include "AudioDeviceProbe.h"
#include "media/AudioDevice.h"

#include <QElapsedTimer>
#include <QThread>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr int kRate = 44100;
constexpr int kPeriod = 1024;

int saying(const LogRecorder &messages, const QString &what) { return int(messages.texts().filter(what).size()); }

// A device whose opens the script answers; the script lets go of any open still waiting
// before the device goes.
struct Rig {
    OutputScript script;
    std::unique_ptr<AudioDevice> device;
    Rig()
    {
        AudioDeviceOptions options;
        options.openOutput = script.opener();
        device = std::make_unique<AudioDevice>(options);
    }
    ~Rig()
    {
        script.release();
        device.reset();
    }
};

// The source frames of periods pulled from output, one after the other; at a sound card's
// pace where asked (the decoding thread keeps only a little of a next file ahead), and
// with no event handled meanwhile either way.
std::vector<qint64> pullFrames(PulledOutput &output, int periods, bool paced = false)
{
    std::vector<float> all;
    for (int i = 0; i < periods; ++i) {
        const std::vector<float> period = output.pull(kPeriod);
        all.insert(all.end(), period.begin(), period.end());
        if (paced)
            QThread::usleep(qulonglong(kPeriod) * 1000000 / kRate);
    }
    return sourceFrames(all);
}

bool runsOn(const std::vector<qint64> &frames)
{
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i] != frames[i - 1] + 1)
            return false;
    return !frames.empty();
}

} // namespace

class DeviceOutputTest : public QObject {
    Q_OBJECT
    TempDir dir;
    QString indexed;

private slots:
    void initTestCase() { indexed = dir.write("indexed.wav", indexWav(kRate, 20 * kRate)); }

    void anOpenThatTakesItsTimeHoldsUpNothing()
    {
        Rig rig;
        rig.device->setFileName(indexed);
        rig.device->open();
        QElapsedTimer clock;
        clock.start();
        rig.device->play();
        QVERIFY2(clock.elapsed() < 150, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(rig.script.asked(), 1);
        // The open waits for its answer; the device stands at the start meanwhile.
        QTest::qWait(300);
        QCOMPARE(rig.device->mode(), MediaMode::Playing);
        QCOMPARE(rig.device->position(), 0);
        QVERIFY(!AudioDeviceProbe::outputOpen(*rig.device));
        rig.device->pause();
        rig.device->pause();

        const auto output = rig.script.give();
        QTRY_VERIFY(output->attached());
        QVERIFY(AudioDeviceProbe::outputReal(*rig.device));
        const std::vector<qint64> frames = pullFrames(*output, 10);
        QVERIFY(runsOn(frames));
        QCOMPARE(frames.front(), 0);
        QVERIFY2(std::abs(rig.device->position() - 10 * kPeriod * 1000 / kRate) <= 2,
                 qPrintable(QString::number(rig.device->position())));
        QCOMPARE(rig.script.asked(), 1);
    }

    // An output that opens after the device has stopped and gone idle is closed again.
    void anOutputThatComesWhenNothingPlaysIsNotKept()
    {
        AudioDeviceOptions options;
        OutputScript script;
        options.openOutput = script.opener();
        options.idleCloseMs = 0;
        auto device = std::make_unique<AudioDevice>(options);
        device->setFileName(indexed);
        device->open();
        device->play();
        QTRY_COMPARE(script.asked(), 1);
        device->stop();
        QTest::qWait(50); // the idle close has come and gone
        const auto output = script.give();
        QTRY_VERIFY(output->closed());
        QVERIFY(!AudioDeviceProbe::outputOpen(*device));
        script.release();
        device.reset();
    }

    void aRefusalIsSaidOnceAndTheDevicePlaysOnInSilence()
    {
        LogRecorder messages({"orvik.media"});
        Rig rig;
        rig.script.refuse(QStringLiteral("PulseAudio: Access denied"), 3);
        rig.device->setFileName(indexed);
        rig.device->open();
        rig.device->play();
        QTRY_VERIFY(AudioDeviceProbe::outputOpen(*rig.device));
        QVERIFY(!AudioDeviceProbe::outputReal(*rig.device));
        // Tried again while it plays, said once.
        QTRY_VERIFY_WITH_TIMEOUT(rig.script.asked() >= 3, 4000);
        QCOMPARE(saying(messages, "no sound output (PulseAudio: Access denied); playing in silence"), 1);
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(rig.device->position() >= 1000);

        const auto output = rig.script.give();
        QTRY_VERIFY_WITH_TIMEOUT(output->attached(), 2000);
        const qint64 taken = rig.device->position();
        const std::vector<qint64> frames = pullFrames(*output, 10);
        QVERIFY(runsOn(frames));
        // From where the silent clock had it, within a period of the clock's.
        QVERIFY2(std::abs(frames.front() - taken * kRate / 1000) <= kPeriod + kRate / 1000,
                 qPrintable(QStringLiteral("from %1, taken at %2 ms").arg(frames.front()).arg(taken)));
        QCOMPARE(saying(messages, "sound output back (pulled)"), 1);
    }

    void aLostOutputIsLetGoAndTheNextOneGoesOnFromWhereItWasHeard()
    {
        LogRecorder messages({"orvik.media"});
        Rig rig;
        const auto first = rig.script.give();
        rig.device->setFileName(indexed);
        rig.device->open();
        rig.device->play();
        QTRY_VERIFY(first->attached());
        const std::vector<qint64> before = pullFrames(*first, 20);
        QVERIFY(runsOn(before));
        const qint64 heard = rig.device->position();

        first->fail();
        QTRY_COMPARE_WITH_TIMEOUT(saying(messages, "sound output lost (pulled)"), 1, 2000);
        QTRY_VERIFY(first->closed());
        QCOMPARE(rig.device->mode(), MediaMode::Playing);
        QCOMPARE(rig.device->position(), heard);
        // The next open waits for its answer: the track stands still meanwhile.
        QTRY_COMPARE(rig.script.asked(), 2);
        QTest::qWait(300);
        QCOMPARE(rig.device->position(), heard);
        QVERIFY(!AudioDeviceProbe::outputOpen(*rig.device));

        const auto second = rig.script.give();
        QTRY_VERIFY(second->attached());
        const std::vector<qint64> after = pullFrames(*second, 10);
        QVERIFY(runsOn(after));
        QCOMPARE(after.front(), before.back() + 1);
        QCOMPARE(saying(messages, "sound output back (pulled)"), 1);
        QCOMPARE(saying(messages, "no sound output"), 0);
    }

    // A lost output is tried again at once and then every half second: a server that is
    // back within a second plays again within two of the loss.
    void aServerBackWithinASecondIsHeardWithinTwo()
    {
        LogRecorder messages({"orvik.media"});
        Rig rig;
        const auto first = rig.script.give();
        rig.device->setFileName(indexed);
        rig.device->open();
        rig.device->play();
        QTRY_VERIFY(first->attached());
        QVERIFY(runsOn(pullFrames(*first, 10)));

        // The try at the loss and the one half a second later find no server.
        rig.script.refuse(QStringLiteral("Connection refused"), 2);
        QElapsedTimer sinceLoss;
        sinceLoss.start();
        first->fail();
        QTRY_COMPARE(rig.script.asked(), 3);
        const auto second = rig.script.give();
        QTRY_VERIFY_WITH_TIMEOUT(second->attached(), 3000);
        QVERIFY2(sinceLoss.elapsed() < 2000, qPrintable(QStringLiteral("back %1 ms after the loss").arg(sinceLoss.elapsed())));
        QCOMPARE(saying(messages, "sound output lost (pulled)"), 1);
        QCOMPARE(saying(messages, "sound output back (pulled)"), 1);
        QCOMPARE(saying(messages, "no sound output"), 0);
    }

    // An output that says when it is lost may go seconds between calls (PulseAudio's holds
    // seconds of sound): that is no loss.
    void anOutputThatCallsRarelyIsNotTakenForLost()
    {
        LogRecorder messages({"orvik.media"});
        Rig rig;
        const auto output = rig.script.give();
        rig.device->setFileName(indexed);
        rig.device->open();
        rig.device->play();
        QTRY_VERIFY(output->attached());
        const std::vector<qint64> before = pullFrames(*output, 10);
        QTest::qWait(5000); // five looks of a watch that counted calls
        QVERIFY(output->attached());
        const std::vector<qint64> after = pullFrames(*output, 10);
        QVERIFY(runsOn(after));
        QCOMPARE(after.front(), before.back() + 1);
        QCOMPARE(rig.script.asked(), 1);
        QCOMPARE(messages.texts().size(), 0);
    }

    // Lost while paused: let go and said at once, and the play that resumes opens the next
    // one, which goes on from where the pause stood.
    void anOutputLostWhilePausedIsReplacedAtTheResume()
    {
        LogRecorder messages({"orvik.media"});
        Rig rig;
        const auto first = rig.script.give();
        rig.device->setFileName(indexed);
        rig.device->open();
        rig.device->play();
        QTRY_VERIFY(first->attached());
        QVERIFY(runsOn(pullFrames(*first, 10)));
        rig.device->pause();
        pullFrames(*first, 2); // the fade
        const qint64 paused = rig.device->position();

        first->fail();
        QTRY_COMPARE(saying(messages, "sound output lost (pulled)"), 1);
        QTRY_VERIFY(first->closed());
        QCOMPARE(rig.device->mode(), MediaMode::Paused);
        QTest::qWait(700);
        QCOMPARE(rig.script.asked(), 1); // nothing is tried while nothing plays

        const auto second = rig.script.give();
        rig.device->pause();
        QTRY_VERIFY(second->attached());
        const std::vector<qint64> after = pullFrames(*second, 10);
        QVERIFY(runsOn(after));
        QVERIFY2(std::abs(after.front() - paused * kRate / 1000) <= kRate / 1000,
                 qPrintable(QStringLiteral("from %1, paused at %2 ms").arg(after.front()).arg(paused)));
        QCOMPARE(saying(messages, "sound output lost (pulled)"), 1);
        QCOMPARE(saying(messages, "sound output back (pulled)"), 1);
    }

    // The output runs from one file into the next: until the device has taken the next one
    // up, it never reads as the end of the first (which would start the next one again),
    // and then it is the next one's file, length and position.
    void theNextFileIsTakenUpWithNoFalseEnd()
    {
        const QString first = dir.write("first.wav", indexWav(kRate, kRate / 2));
        // It goes on counting where the first stops: no step between them to glide over.
        const QString second = dir.write("second.wav", floatWav(kRate, 2, kRate, [](qint64 f, int c) {
                                             return c == 0 ? float((f + 1 + kRate / 2) / kIndexScale) : 0.5f;
                                         }));
        Rig rig;
        const auto output = rig.script.give();
        rig.device->setFileName(first);
        rig.device->open();
        rig.device->setNextFileName(second);
        rig.device->play();
        QTRY_VERIFY(output->attached());
        QTest::qWait(300); // the next file is opened ahead meanwhile
        // Past the first file's end by about 80 ms, with no event handled meanwhile.
        const std::vector<qint64> frames = pullFrames(*output, 25, true);
        QCOMPARE(qint64(frames.size()), 25 * kPeriod);
        QVERIFY(runsOn(frames)); // sample for sample across the join
        QCOMPARE(frames.front(), 0);
        QCOMPARE(rig.device->mode(), MediaMode::Playing);
        QVERIFY2(rig.device->position() < rig.device->length(),
                 qPrintable(QStringLiteral("%1 of %2 ms").arg(rig.device->position()).arg(rig.device->length())));

        QTRY_COMPARE(rig.device->filesStarted(), quint64(1));
        QCOMPARE(rig.device->fileName(), second);
        QCOMPARE(rig.device->length(), 1000);
        QVERIFY(std::abs(rig.device->position() - (25 * kPeriod - kRate / 2) * 1000 / kRate) <= 2);
    }
};

ORVIK_TEST_MAIN(DeviceOutputTest)
#include "tst_DeviceOutput.moc"
