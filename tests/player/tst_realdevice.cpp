// SPDX-License-Identifier: GPL-3.0-or-later
// The windows over the real audio device, read back from SDL's disk driver: what the
// volume slider and the mute button do to each channel, and that a seek while a track
// plays keeps sound coming from the new position.
#include "RecordingBoxes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestMain.h"

#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ListReading.h"
#include "media/AudioDevice.h"

#include <QProcess>
#include <algorithm>
#include <cmath>

using namespace orvik::test;

namespace {
// Plays generated WAV files through the real player windows and audio device while SDL's disk
// driver writes the output to a file, and judges the sound by the samples in that file. A test
// acts on the controls, then listen() waits for the output to grow and returns the peak of each
// channel. The tests share one player and one growing output file, so slider and playlist state
// carries over from test to test and each measurement starts at an offset taken just before it.
struct Peaks {
    float left = 0, right = 0;
};
} // namespace

class RealDeviceTest : public QObject {
    Q_OBJECT
    TempDir dir;
    std::unique_ptr<orvik::AudioDevice> device;
    RecordingBoxes boxes;
    ScriptedDialogs dialogs;
    orvik::ListReading lists;
    // Declared last so that it is destroyed first: the windows are built on the device, boxes,
    // dialogs and lists above.
    std::unique_ptr<orvik::PlayerWindows> windows;

    QString output() const { return dir.file("out.raw"); }
    // A new QFileInfo for each call, because one object caches the size it first read and would
    // not see the file grow.
    qint64 outputSize() const { return QFileInfo(output()).size(); }

    // The loudest sample of each channel written since offset (bytes into the output).
    Peaks peaksSince(qint64 offset) const
    {
        QFile f(output());
        // A stereo frame is two 4-byte floats, so the start is rounded down to a multiple of 8:
        // offset 20 becomes 16. Starting inside a frame would swap the channels or split a sample.
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset - offset % 8))
            return {};
        const QByteArray bytes = f.readAll();
        const auto *samples = reinterpret_cast<const float *>(bytes.constData());
        Peaks peaks;
        // The driver may still be writing, so a last frame without its right sample is left out.
        for (qsizetype i = 0; i + 1 < bytes.size() / qsizetype(sizeof(float)); i += 2) {
            peaks.left = std::max(peaks.left, std::abs(samples[i]));
            peaks.right = std::max(peaks.right, std::abs(samples[i + 1]));
        }
        return peaks;
    }
    // Waits, up to ten seconds, until ms more of sound (stereo floats at 44.1 kHz) have
    // reached the output.
    bool awaitOutput(int ms) const
    {
        // For 200 ms this is 8820 frames, or 70560 bytes, beyond the present size.
        const qint64 target = outputSize() + qint64(ms) * 44100 / 1000 * 8;
        return QTest::qWaitFor([&] { return outputSize() >= target; }, 10000);
    }
    // Lets 200 ms of output go by for the change to arrive, then measures the next 300 ms.
    Peaks listen()
    {
        // Output that does not arrive in time gives zero peaks, which read the same as silence.
        if (!awaitOutput(200))
            return {};
        const qint64 from = outputSize();
        if (!awaitOutput(300))
            return {};
        return peaksSince(from);
    }

    static bool sox(const QStringList &args) { return QProcess::execute(QStringLiteral("sox"), args) == 0; }

private slots:
    void initTestCase()
    {
        // Both variables must be set before the device is created, since SDL takes its driver and
        // output file from them.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", output().toLocal8Bit());
        QVERIFY(sox({"-n", "-r", "44100", "-c", "2", dir.file("tone.wav"), "synth", "8", "sine", "440", "vol", "0.5"}));
        QVERIFY(sox({"-n", "-r", "44100", "-c", "2", dir.file("quiet.wav"), "trim", "0", "4"}));
        // sox joins its inputs in order: four seconds of silence, then eight of tone.
        QVERIFY(sox({dir.file("quiet.wav"), dir.file("tone.wav"), dir.file("late.wav")}));
        device = orvik::createAudioDevice();
        windows = std::make_unique<orvik::PlayerWindows>(orvik::PlayerServices{*device, *device, boxes, dialogs, lists});
    }
    void cleanupTestCase()
    {
        // The windows go first because they use the device.
        windows.reset();
        device.reset();
    }

    void eachVolumeStepReachesBothChannels()
    {
        dialogs.answerFile(dir.file("tone.wav"));
        windows->Form1()->OpenBClick();
        QCOMPARE(device->mode(), orvik::MediaMode::Playing);
        for (int step : {10, 6, 1, 0}) {
            windows->Form1()->TrackBar1->setPosition(step);
            windows->Form1()->TrackBar1Change();
            const Peaks peaks = listen();
            // The tone peaks at 0.5 and a step is worth 6500 of 65535: step 6 gives 0.5 * 39000 /
            // 65535, about 0.298. Neighbouring steps lie about 0.05 apart, so the tolerance of
            // 0.02 tells them apart.
            const float expected = 0.5f * float(step * 6500) / 65535.0f;
            QVERIFY2(std::abs(peaks.left - expected) < 0.02f && std::abs(peaks.right - expected) < 0.02f,
                     qPrintable(QStringLiteral("step %1: left %2 right %3, expected %4")
                                    .arg(step)
                                    .arg(peaks.left)
                                    .arg(peaks.right)
                                    .arg(expected)));
        }
    }

    void muteSilencesAndItsReleaseGivesTheSliderBack()
    {
        dialogs.answerFile(dir.file("tone.wav"));
        windows->Form1()->OpenBClick();
        windows->Form1()->TrackBar1->setPosition(8);
        windows->Form1()->TrackBar1Change();
        windows->Form1()->MuteB->click();
        const Peaks muted = listen();
        QVERIFY2(muted.left < 0.001f && muted.right < 0.001f, qPrintable(QString::number(muted.left)));
        windows->Form1()->MuteB->click();
        const Peaks back = listen();
        // Step 8 is 8 * 6500 = 52000, a peak of about 0.397.
        QVERIFY2(std::abs(back.left - 0.5f * 52000 / 65535) < 0.02f, qPrintable(QString::number(back.left)));
        QCOMPARE(back.left, back.right);
    }

    void aSeekWhilePlayingKeepsSoundComingFromTheNewPosition()
    {
        windows->Form1()->TrackBar1->setPosition(10);
        windows->Form1()->TrackBar1Change();
        windows->PlaylistF()->ListBox1->clear();
        windows->PlaylistF()->ListBox1->add(dir.file("late.wav")); // four quiet seconds, then the tone
        windows->PlaylistF()->ListBox1->setItemIndex(0);
        windows->Form1()->N7Click();
        const Peaks before = listen();
        QVERIFY(before.left < 0.001f);
        windows->Form1()->TimerTimeShowTimer();
        // 5000 ms lies one second into the tone, which playback from the start would not have
        // reached yet.
        windows->Form1()->JvSlider1->setPosition(5000);
        windows->Form1()->JvSlider1Changed();
        QCOMPARE(device->mode(), orvik::MediaMode::Playing);
        const Peaks after = listen();
        QVERIFY2(after.left > 0.3f && after.right > 0.3f, qPrintable(QString::number(after.left)));
        QVERIFY(device->position() >= 5000 && device->position() < 7000);
        // Nothing in this class empties the record, so boxes raised during the earlier tests would
        // fail here too.
        QVERIFY(boxes.shown.isEmpty());
    }
};

ORVIK_TEST_MAIN(RealDeviceTest)
#include "tst_realdevice.moc"
