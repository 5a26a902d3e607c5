// SPDX-License-Identifier: GPL-3.0-or-later
// What the audio device plays, read back sample by sample from SDL's disk driver: every
// frame once and in order across pause, stop and seeks, the end, conversion of other
// rates, and the volume word's two gains.
#include "TestMain.h"

#include "MediaFixtures.h"
#include "TempDir.h"
#include "media/AudioDevice.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr int kRate = 44100;
constexpr int kEndTimeout = 20000;
// The period of SDL's file output that the device opens.
constexpr int kPeriodFrames = 1024;

// Runs of consecutive source frames in the order they were played.
struct Run {
    qint64 first; // source frame
    qint64 count;
    qint64 outputFrame; // where in the output it began
};

QList<Run> runsOf(const std::vector<float> &samples)
{
    const std::vector<qint64> out = soundFrames(samples);
    const std::vector<qint64> source = sourceFrames(samples);
    QList<Run> runs;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (!runs.isEmpty() && source[i] == runs.last().first + runs.last().count)
            ++runs.last().count;
        else
            runs.append({source[i], 1, out[i]});
    }
    return runs;
}

QString describe(const QList<Run> &runs)
{
    QStringList parts;
    for (const Run &r : runs)
        parts << QStringLiteral("[%1 +%2 at %3]").arg(r.first).arg(r.count).arg(r.outputFrame);
    return parts.join(u' ');
}

qint64 frameAt(qint64 ms) { return ms * kRate / 1000; }

QByteArray sineWav(int rate, int channels, double seconds, double hz)
{
    return floatWav(rate, channels, qint64(seconds * rate),
                    [=](qint64 f, int) { return float(0.5 * std::sin(2 * M_PI * hz * double(f) / rate)); });
}

} // namespace

class TestAudioOutput : public QObject {
    Q_OBJECT

    TempDir dir;
    QString indexed3s, indexed1s;

    QString outputFile() const { return dir.file(QString::fromLatin1(QTest::currentTestFunction()) + ".raw"); }

    // What the disk driver wrote of path played once to its end, the volume word set first
    // if one is given.
    void playToTheEnd(const QString &path, std::vector<float> &samples, std::optional<quint32> volume = std::nullopt)
    {
        DiskOutput disk(outputFile());
        auto device = disk.makeDevice();
        if (volume)
            device->setVolume(*volume);
        device->setFileName(path);
        device->open();
        device->play();
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        device.reset();
        samples = disk.samples();
    }

private slots:
    void initTestCase()
    {
        indexed3s = dir.write("indexed3.wav", indexWav(kRate, 3 * kRate));
        indexed1s = dir.write("indexed1.wav", indexWav(kRate, kRate));
    }

    // Pause and stop hold the position and the sound; play and resume go on from the next
    // frame: the output is the file, once, in order, with silence where it stood still.
    void pauseAndStopHoldTheSound()
    {
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(indexed3s);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= 500);
        device->pause();
        const qint64 paused = device->position();
        QTest::qWait(50);
        QCOMPARE(device->position(), paused);
        device->pause();
        QTRY_VERIFY(device->position() >= 1000);
        device->stop();
        const qint64 stopped = device->position();
        QTest::qWait(50);
        QCOMPARE(device->position(), stopped);
        device->play();
        QTRY_VERIFY(device->position() >= 1500);
        device->stop();
        const qint64 last = device->position();
        device.reset();

        const std::vector<float> samples = disk.samples();
        const QList<Run> runs = runsOf(samples);
        QVERIFY2(runs.size() == 1 && runs[0].first == 0, qPrintable(describe(runs)));
        // The fade after the last stop may be cut short by the close right after it.
        QVERIFY2(std::abs(runs[0].count - frameAt(last)) <= kRate / 1000 + kRampFrames, qPrintable(describe(runs)));
        // Where the sound broke off in the output: at the pause and at the stop.
        const std::vector<qint64> out = soundFrames(samples);
        QList<qint64> breaks;
        for (std::size_t i = 0; i + 1 < out.size(); ++i)
            if (out[i + 1] != out[i] + 1)
                breaks << qint64(i + 1);
        QCOMPARE(breaks.size(), 2);
        QVERIFY2(std::abs(breaks[0] - frameAt(paused)) <= kRate / 1000, qPrintable(QString::number(breaks[0])));
        QVERIFY2(std::abs(breaks[1] - frameAt(stopped)) <= kRate / 1000, qPrintable(QString::number(breaks[1])));
    }

    void seekWhilePlaying_data()
    {
        QTest::addColumn<qint64>("playFirst");
        QTest::addColumn<qint64>("target");
        QTest::newRow("forward") << qint64(300) << qint64(2000);
        QTest::newRow("backward") << qint64(1500) << qint64(200);
    }

    // Sound goes on from exactly the frame asked for, at once: the decoding thread has the
    // sought frames ready by the output's next period. (They are decoded after the command,
    // so a period that falls in between, which under a sanitizer's slowness happened about
    // once in fourteen runs, plays silence: that much, and no more, may pass.)
    void seekWhilePlaying()
    {
        QFETCH(qint64, playFirst);
        QFETCH(qint64, target);
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(indexed3s);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= playFirst);
        device->setPosition(target);
        QCOMPARE(device->mode(), MediaMode::Playing);
        QVERIFY(device->position() >= target && device->position() < target + 200);
        QTRY_VERIFY(device->position() >= target + 300);
        device->stop();
        device.reset();

        const QList<Run> runs = runsOf(disk.samples());
        QVERIFY2(runs.size() == 2, qPrintable(describe(runs)));
        QCOMPARE(runs[0].first, 0);
        QVERIFY(runs[0].count >= frameAt(playFirst));
        QCOMPARE(runs[1].first, frameAt(target));
        const qint64 gap = runs[1].outputFrame - (runs[0].outputFrame + runs[0].count);
        QVERIFY2(gap >= 0 && gap <= kPeriodFrames, qPrintable(describe(runs)));
        QVERIFY(runs[1].count >= frameAt(300));
    }

    void seekWhileStill_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("paused") << true;
        QTest::newRow("stopped") << false;
    }

    // The seek moves the position and nothing sounds until play or resume, which start at
    // the frame sought.
    void seekWhileStill()
    {
        QFETCH(bool, paused);
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(indexed3s);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= 300);
        paused ? device->pause() : device->stop();
        device->setPosition(1500);
        QCOMPARE(device->mode(), paused ? MediaMode::Paused : MediaMode::Stopped);
        QCOMPARE(device->position(), 1500);
        QTest::qWait(50);
        QCOMPARE(device->position(), 1500);
        paused ? device->pause() : device->play();
        QTRY_VERIFY(device->position() >= 1800);
        device->stop();
        device.reset();

        const QList<Run> runs = runsOf(disk.samples());
        QVERIFY2(runs.size() == 2, qPrintable(describe(runs)));
        QCOMPARE(runs[0].first, 0);
        QCOMPARE(runs[1].first, frameAt(1500));
        QVERIFY(runs[1].outputFrame > runs[0].outputFrame + runs[0].count); // silence between
    }

    // The file plays to its last frame and the device stops by itself; play then starts it
    // again from the first.
    void endThenPlayAgain()
    {
        DiskOutput disk(outputFile());
        auto device = disk.makeDevice();
        device->setFileName(indexed1s);
        device->open();
        device->play();
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        QCOMPARE(device->position(), 1000);
        QCOMPARE(device->length(), 1000);
        device->play();
        QCOMPARE(device->mode(), MediaMode::Playing);
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        QCOMPARE(device->position(), 1000);
        device.reset();

        const QList<Run> runs = runsOf(disk.samples());
        QVERIFY2(runs.size() == 2, qPrintable(describe(runs)));
        for (const Run &run : runs) {
            QCOMPARE(run.first, 0);
            QCOMPARE(run.count, kRate);
        }
    }

    void otherRatesKeepTheirSpeed_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("22.05 kHz mono") << 22050 << 1;
        QTest::newRow("48 kHz stereo") << 48000 << 2;
        QTest::newRow("44.1 kHz mono") << 44100 << 1;
        QTest::newRow("8 kHz mono") << 8000 << 1;
    }

    // A second of 441 Hz lasts a second and stays 441 Hz at the output's rate; mono
    // comes out on both sides.
    void otherRatesKeepTheirSpeed()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        const QString path = dir.write(QStringLiteral("sine-%1-%2.wav").arg(rate).arg(channels),
                                       sineWav(rate, channels, 1.0, 441));
        DiskOutput disk(outputFile());
        auto device = disk.makeDevice();
        QCOMPARE(device->outputRate(), kRate);
        device->setFileName(path);
        device->open();
        QCOMPARE(device->length(), 1000);
        device->play();
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        QCOMPARE(device->position(), 1000);
        device.reset();

        const std::vector<float> samples = disk.samples();
        const std::vector<qint64> sound = soundFrames(samples);
        QVERIFY(!sound.empty());
        const qint64 first = sound.front(), last = sound.back();
        QVERIFY2(std::abs(last - first + 1 - kRate) <= 64, qPrintable(QString::number(last - first + 1)));
        int crossings = 0;
        for (qint64 f = first; f < last; ++f)
            if (samples[std::size_t(2 * f)] <= 0 && samples[std::size_t(2 * f + 2)] > 0)
                ++crossings;
        QVERIFY2(std::abs(crossings - 441) <= 2, qPrintable(QString::number(crossings)));
        const double left = rms(samples, 0, first, last), right = rms(samples, 1, first, last);
        QVERIFY2(std::abs(left - 0.5 / std::sqrt(2.0)) < 0.01 && std::abs(right - left) < 0.01,
                 qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    }

    void samplesBeyondFullScale_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<float>("sample");
        QTest::addColumn<float>("expected"); // where it stood, NaN: anything within full scale
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("NaN") << kRate << nan << 0.0f;
        QTest::newRow("+Inf") << kRate << inf << 1.0f;
        QTest::newRow("-Inf") << kRate << -inf << -1.0f;
        QTest::newRow("1e30") << kRate << 1e30f << 1.0f;
        QTest::newRow("-1e30") << kRate << -1e30f << -1.0f;
        QTest::newRow("1.5") << kRate << 1.5f << 1.0f;
        // Through the rate converter, whose filter spreads a sample over its neighbours.
        QTest::newRow("NaN at 22.05 kHz") << 22050 << nan << nan;
        QTest::newRow("+Inf at 22.05 kHz") << 22050 << inf << nan;
        QTest::newRow("1e30 at 22.05 kHz") << 22050 << 1e30f << nan;
    }

    // A float WAV may hold what no sound card takes: the output gets silence for a NaN and
    // full scale for anything louder, and the sound around it plays as it is.
    void samplesBeyondFullScale()
    {
        QFETCH(int, rate);
        QFETCH(float, sample);
        QFETCH(float, expected);
        // 0.25 on both sides, with the sample on the left for the middle fifth of a second.
        const qint64 stretch = rate / 5;
        const QString path = dir.write(
            QStringLiteral("beyond-%1.wav").arg(QTest::currentDataTag()),
            floatWav(rate, 2, 3 * stretch, [=](qint64 f, int c) { return c == 0 && f / stretch == 1 ? sample : 0.25f; }));
        std::vector<float> samples;
        playToTheEnd(path, samples);
        if (QTest::currentTestFailed())
            return;

        int beyond = 0;
        for (const float s : samples)
            beyond += !std::isfinite(s) || std::abs(s) > 1.0f;
        QCOMPARE(beyond, 0);
        const std::vector<qint64> sound = soundFrames(samples);
        QVERIFY(!sound.empty());
        const qint64 first = sound.front(), out = kRate / 5;
        const auto left = [&](qint64 f) { return samples[std::size_t(2 * (first + f))]; };
        if (!std::isnan(expected))
            QCOMPARE(left(out + out / 2), expected);
        // The right side and the stretch after it play on as they are.
        const auto near = [](float x, float y) { return std::abs(x - y) < 1e-3f; };
        QVERIFY(near(samples[std::size_t(2 * (first + out + out / 2) + 1)], 0.25f));
        QVERIFY(near(left(2 * out + out / 2), 0.25f));
        QVERIFY2(std::abs(qint64(sound.size()) - 3 * out) <= 64, qPrintable(QString::number(sound.size())));
    }

    // A mono file at the output's rate goes to the ring with no converter between: each
    // frame is the file's own, on both sides, every frame once and in order.
    void aMonoFileAtTheOutputsRateIsPlayedSampleForSample()
    {
        const QString path = dir.write("indexed-mono.wav",
                                       floatWav(kRate, 1, kRate, [](qint64 f, int) { return float((f + 1) / kIndexScale); }));
        std::vector<float> samples;
        playToTheEnd(path, samples);
        if (QTest::currentTestFailed())
            return;

        const std::vector<qint64> sound = soundFrames(samples);
        QCOMPARE(qint64(sound.size()), qint64(kRate));
        for (std::size_t i = 0; i < sound.size(); ++i) {
            const std::size_t at = 2 * std::size_t(sound[i]);
            QVERIFY2(samples[at + 1] == samples[at], qPrintable(QString::number(i)));
            // Past the fade-in of the start, unscaled.
            if (i >= std::size_t(kRampFrames))
                QVERIFY2(samples[at] == float(double(i + 1) / kIndexScale), qPrintable(QString::number(i)));
        }
    }

    // An MP3 whose first second sounds on the left only and whose second second on the
    // right only: a seek while playing goes on from the time asked, in the samples.
    void mp3SeekWhilePlaying()
    {
        const QString wav = dir.write("leftright.wav", floatWav(kRate, 2, 2 * kRate, [](qint64 f, int c) {
                                          const bool left = f < kRate;
                                          return (c == 0) == left ? float(0.5 * std::sin(2 * M_PI * 440 * double(f) / kRate))
                                                                  : 0.0f;
                                      }));
        const QString mp3 = dir.file("leftright.mp3");
        QVERIFY(runTool("lame", {"--quiet", "-m", "s", "-b", "192", wav, mp3}));

        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(mp3);
        device->open();
        QVERIFY(std::abs(device->length() - 2000) <= 30);
        device->play();
        QTRY_VERIFY(device->position() >= 300);
        const qint64 before = device->position();
        device->setPosition(1500);
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, kEndTimeout);
        device.reset();

        const Sides s = sides(disk.samples(), kRate, 0.1, 0.05);
        const QString counts = s.text() + QStringLiteral(", played %1 ms before the seek").arg(before);
        QVERIFY2(std::abs(s.right - 50) <= 3, qPrintable(counts));
        QVERIFY2(s.left >= before / 10 - 3 && s.left <= before / 10 + 6, qPrintable(counts));
        QVERIFY2(s.firstRight > s.lastLeft && s.firstRight - s.lastLeft <= 2, qPrintable(counts));
    }

    void noClicks_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("pause and resume") << "pause";
        QTest::newRow("stop and play") << "stop";
        QTest::newRow("seek forward") << "seek 2100";
        QTest::newRow("seek back") << "seek 150";
    }

    // A full-scale 1 kHz sine, cut off and taken up again: the output never steps by more
    // than the sine's own largest step, at the start, the cut and the return, because each
    // is ramped over about 5 ms.
    void noClicks()
    {
        QFETCH(QString, action);
        const QString path = dir.write("sine1k.wav", floatWav(kRate, 2, 3 * kRate, [](qint64 f, int) {
                                           return float(std::sin(2 * M_PI * 1000 * double(f) / kRate));
                                       }));
        float ownStep = 0;
        for (qint64 f = 1; f < kRate; ++f)
            ownStep = std::max(ownStep, float(std::abs(std::sin(2 * M_PI * 1000 * double(f) / kRate)
                                                       - std::sin(2 * M_PI * 1000 * double(f - 1) / kRate))));
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(path);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= 400);
        if (action == "pause") {
            device->pause();
            QTest::qWait(100);
            device->pause();
        } else if (action == "stop") {
            device->stop();
            QTest::qWait(100);
            device->play();
        } else {
            device->setPosition(action.mid(5).toLongLong());
        }
        const qint64 after = device->position();
        QTRY_VERIFY(device->position() >= after + 300);
        device->stop();
        QTest::qWait(100); // the stop's own ramp, before the close
        device.reset();

        const std::vector<float> samples = disk.samples();
        float largest = 0;
        qint64 where = 0;
        for (std::size_t i = 2; i < samples.size(); ++i)
            if (std::abs(samples[i] - samples[i - 2]) > largest) {
                largest = std::abs(samples[i] - samples[i - 2]);
                where = qint64(i / 2);
            }
        QVERIFY2(largest <= ownStep * 1.0001f,
                 qPrintable(QStringLiteral("step %1 at frame %2, the sine's own %3").arg(largest).arg(where).arg(ownStep)));
        // And the sound did stop and start again (or jump): the ramps are not the whole of it.
        QVERIFY(soundFrames(samples).size() > std::size_t(kRate * 7 / 10));
    }

    void volume_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<quint32>("word");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::newRow("untouched: unity") << false << 0u << 1.0 << 1.0;
        QTest::newRow("full") << true << 0xFFFFFFFFu << 1.0 << 1.0;
        QTest::newRow("left only") << true << 0x0000FFFFu << 1.0 << 0.0;
        QTest::newRow("right only") << true << 0xFFFF0000u << 0.0 << 1.0;
        QTest::newRow("half left, quarter right") << true << 0x40008000u << 0x8000 / 65535.0 << 0x4000 / 65535.0;
        // The player's slider at step 5: left 5 * 6500, right 65536 - 5 * 6500.
        QTest::newRow("slider step 5") << true << 0x810C7EF4u << 32500 / 65535.0 << 33036 / 65535.0;
        QTest::newRow("silence") << true << 0u << 0.0 << 0.0;
    }

    // Each half of the word scales its own side of every sample of this program's sound.
    void volume()
    {
        QFETCH(bool, set);
        QFETCH(quint32, word);
        QFETCH(double, left);
        QFETCH(double, right);
        const QString path = dir.write("dc.wav", floatWav(kRate, 2, kRate / 2, [](qint64, int) { return 0.5f; }));
        std::vector<float> samples;
        playToTheEnd(path, samples, set ? std::optional<quint32>(word) : std::nullopt);
        if (QTest::currentTestFailed())
            return;

        // Past the ramp of the start, every sample is the file's times the side's gain.
        qint64 matching = 0, other = 0, ramp = kRampFrames - 1;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            if (samples[i] == 0 && samples[i + 1] == 0)
                continue;
            if (ramp > 0 && ramp--)
                continue;
            if (std::abs(samples[i] - 0.5 * left) < 1e-6 && std::abs(samples[i + 1] - 0.5 * right) < 1e-6)
                ++matching;
            else
                ++other;
        }
        QCOMPARE(other, 0);
        QCOMPARE(matching, left == 0 && right == 0 ? 0 : kRate / 2 - kRampFrames + 1);
    }

    // A change while playing glides to the new gain within about 5 ms of output, starting
    // with the next buffer: no step in the samples (a click), and the other side untouched.
    void volumeChangeGlides()
    {
        const QString path = dir.write("dc3.wav", floatWav(kRate, 2, 3 * kRate, [](qint64, int) { return 0.5f; }));
        DiskOutput disk(outputFile(), Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(path);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= 500);
        const qint64 at = device->position();
        device->setVolume(0x2000FFFF);
        QTRY_VERIFY(device->position() >= 1000);
        device->stop();
        device.reset();

        const std::vector<float> samples = disk.samples();
        const std::vector<qint64> sound = soundFrames(samples);
        const float target = float(0.5 * 0x2000 / 65535.0);
        qint64 changeStart = -1, changeEnd = -1;
        float largestStep = 0;
        // Inside the ramps of the start and the stop: the left side is 0.5.
        for (std::size_t i = kRampFrames; i + kRampFrames < sound.size(); ++i) {
            const float l = samples[std::size_t(2 * sound[i])], r = samples[std::size_t(2 * sound[i] + 1)];
            QCOMPARE(l, 0.5f);
            if (changeStart < 0 && r != 0.5f)
                changeStart = qint64(i);
            if (changeStart >= 0 && changeEnd < 0 && std::abs(r - target) < 1e-6f)
                changeEnd = qint64(i);
            largestStep = std::max(largestStep, std::abs(r - samples[std::size_t(2 * sound[i - 1] + 1)]));
        }
        QVERIFY(changeStart > 0 && changeEnd > changeStart);
        QVERIFY2(changeEnd - changeStart <= kRate * 5 / 1000 + 2, qPrintable(QString::number(changeEnd - changeStart)));
        QVERIFY2(largestStep < 0.003f, qPrintable(QString::number(largestStep)));
        QVERIFY2(std::abs(changeStart - frameAt(at)) <= 2 * 2048, qPrintable(QString::number(changeStart))); // two periods
    }
};

ORVIK_TEST_MAIN(TestAudioOutput)
#include "tst_AudioOutput.moc"
