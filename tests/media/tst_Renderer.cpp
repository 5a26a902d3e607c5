// SPDX-License-Identifier: GPL-3.0-or-later
// What the output does to the samples it copies, on plain arrays: the transport ramp, the
// fade of what sounded when a command came, the glide over a step between two files, and
// the volume's glide, each without a step in the wave, and sound that needs none of them
// copied sample for sample.
#include "media/Renderer.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace orvik;

namespace {

constexpr int kRate = 44100;

// Interleaved stereo, both channels f(frame).
std::vector<float> stereo(int frames, const std::function<float(int)> &f)
{
    std::vector<float> out(std::size_t(2 * frames));
    for (int i = 0; i < frames; ++i)
        out[std::size_t(2 * i)] = out[std::size_t(2 * i + 1)] = f(i);
    return out;
}

// The largest step between neighbouring frames of one channel, from before (the frame
// played last) on.
float largestStep(const std::vector<float> &s, int frames, float before)
{
    float largest = 0;
    for (int i = 0; i < frames; ++i) {
        largest = std::max(largest, std::abs(s[std::size_t(2 * i)] - before));
        before = s[std::size_t(2 * i)];
    }
    return largest;
}

} // namespace

class RendererTest : public QObject {
    Q_OBJECT
    const Renderer renderer{kRate};

private slots:
    void theRampLastsAboutFiveMilliseconds() { QCOMPARE(renderer.ramp(), 220); }

    void transportRamp_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("fromLevel");
        QTest::addColumn<int>("frames");   // what play() takes
        QTest::addColumn<float>("endsAt"); // the last frame's level of 0.5
        QTest::newRow("start") << true << 0 << 1000 << 0.5f;
        // A pause or stop fades out and leaves the frame it stopped at in the ring.
        QTest::newRow("pause") << false << 220 << 219 << 0.5f / 220;
        QTest::newRow("resume half way down") << true << 100 << 1000 << 0.5f;
        QTest::newRow("pause half way up") << false << 100 << 99 << 0.5f / 220;
    }
    void transportRamp()
    {
        QFETCH(bool, playing);
        QFETCH(int, fromLevel);
        QFETCH(int, frames);
        QFETCH(float, endsAt);
        SoundState s;
        s.level = fromLevel;
        const std::vector<float> in = stereo(1000, [](int) { return 0.5f; });
        std::vector<float> out(in.size(), -9.0f);
        QCOMPARE(renderer.play(s, in.data(), out.data(), 1000, playing), frames);
        QVERIFY(std::abs(out[std::size_t(2 * (frames - 1))] - endsAt) < 1e-6f);
        QCOMPARE(s.level, playing ? renderer.ramp() : 0);
        // Never more than a ramp's step from one frame to the next.
        const float from = 0.5f * float(fromLevel) / float(renderer.ramp());
        QVERIFY(largestStep(out, frames, from) <= 0.5f / float(renderer.ramp()) + 1e-6f);
        // Once up, the sound is the ring's, sample for sample.
        if (playing) {
            for (int i = renderer.ramp(); i < frames; ++i)
                QCOMPARE(out[std::size_t(2 * i)], 0.5f);
        }
    }

    void steadySoundIsCopiedAsItIs()
    {
        SoundState s;
        s.level = renderer.ramp();
        QVERIFY(renderer.steady(s));
        const std::vector<float> in = stereo(512, [](int i) { return float(std::sin(i * 0.37)) * 0.9f; });
        std::vector<float> out(in.size());
        QCOMPARE(renderer.play(s, in.data(), out.data(), 512, true), 512);
        renderer.applyVolume(s, out.data(), 512, 0xFFFFFFFFu, false);
        QVERIFY(out == in);
    }

    // What sounded when a command came fades from the level it had, and the command's own
    // sound starts from silence.
    void theTailFadesOutFromItsLevel()
    {
        SoundState s;
        s.level = renderer.ramp() / 2;
        s.tailFrames = renderer.ramp();
        const std::vector<float> tail = stereo(renderer.ramp(), [](int) { return 0.8f; });
        std::vector<float> out(2 * 1000);
        QCOMPARE(renderer.fadeTail(s, tail.data(), out.data(), 1000), renderer.ramp());
        QVERIFY(std::abs(out[0] - 0.4f) < 0.01f);
        QVERIFY(largestStep(out, renderer.ramp(), 0.4f) <= 0.8f / float(renderer.ramp()));
        QVERIFY(out[std::size_t(2 * (renderer.ramp() - 1))] < 0.01f);
        QCOMPARE(s.level, 0);
        QCOMPARE(s.tailFrames, 0);
    }

    void junctions_data()
    {
        QTest::addColumn<float>("last");     // the last frame of the file before
        QTest::addColumn<float>("lastStep"); // and its step from the one before
        QTest::addColumn<float>("first");    // the first frame of the next file
        QTest::addColumn<float>("slope");    // its step per frame from there
        QTest::addColumn<bool>("glides");
        // An album cut into tracks: the wave goes on across the boundary.
        QTest::newRow("a wave that goes on") << 0.30f << 0.02f << 0.32f << 0.02f << false;
        QTest::newRow("a step no larger than the sound's") << 0.30f << 0.05f << 0.38f << 0.05f << false;
        QTest::newRow("a loud track after a quiet end") << 0.0f << 0.0f << 0.6f << 0.0f << true;
        QTest::newRow("down and up") << 0.8f << 0.001f << -0.2f << 0.001f << true;
        // The glide would overshoot full scale: held there.
        QTest::newRow("near full scale") << 1.0f << 0.0f << -0.9f << 0.05f << true;
    }
    void junctions()
    {
        QFETCH(float, last);
        QFETCH(float, lastStep);
        QFETCH(float, first);
        QFETCH(float, slope);
        QFETCH(bool, glides);
        SoundState s;
        s.level = renderer.ramp();
        const std::vector<float> before = stereo(2, [&](int i) { return i == 0 ? last - lastStep : last; });
        Renderer::rememberPlayed(s, before.data(), 2);
        const std::vector<float> next = stereo(512, [&](int i) { return std::clamp(first + slope * float(i), -1.0f, 1.0f); });
        renderer.join(s, next.data(), 512);
        std::vector<float> out(next.size());
        QCOMPARE(renderer.play(s, next.data(), out.data(), 512, true), 512);

        for (const float v : out)
            QVERIFY(std::abs(v) <= 1.0f);
        if (!glides) {
            QVERIFY(out == next);
            return;
        }
        // From the last frame played, and no step larger than the ramp's share of the jump
        // with the sound's own.
        QVERIFY2(std::abs(out[0] - last) <= std::abs(slope) + 1e-6f, qPrintable(QString::number(out[0])));
        const float share = std::abs(last - first) / float(renderer.ramp());
        QVERIFY(largestStep(out, 512, last) <= share + std::abs(slope) + 1e-5f);
        for (int i = renderer.ramp(); i < 512; ++i)
            QCOMPARE(out[std::size_t(2 * i)], next[std::size_t(2 * i)]);
    }

    void volume_data()
    {
        QTest::addColumn<quint32>("word");
        QTest::addColumn<bool>("fromSilence");
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("right");
        QTest::newRow("half, gliding") << quint32(0x80008000u) << false << 0.5f << 0.5f;
        QTest::newRow("left only, gliding") << quint32(0x0000FFFFu) << false << 1.0f << 0.0f;
        // Out of silence the sound starts at the volume: no glide from an old one.
        QTest::newRow("half, from silence") << quint32(0x80008000u) << true << 0.5f << 0.5f;
    }
    void volume()
    {
        QFETCH(quint32, word);
        QFETCH(bool, fromSilence);
        QFETCH(float, left);
        QFETCH(float, right);
        SoundState s;
        const int frames = 1000;
        std::vector<float> out = stereo(frames, [](int) { return 1.0f; });
        renderer.applyVolume(s, out.data(), frames, word, fromSilence);
        const float target[2] = {left, right};
        for (int c = 0; c < 2; ++c) {
            const float atStart = out[std::size_t(c)];
            QVERIFY(fromSilence ? std::abs(atStart - target[c]) < 1e-3f : std::abs(atStart - 1.0f) <= 1.0f / 220);
            float previous = fromSilence ? target[c] : 1.0f;
            for (int i = 0; i < frames; ++i) {
                const float g = out[std::size_t(2 * i + c)];
                QVERIFY(std::abs(g - previous) <= 1.0f / 220 + 1e-6f);
                previous = g;
            }
            QVERIFY(std::abs(out[std::size_t(2 * (frames - 1) + c)] - target[c]) < 1e-4f);
            QVERIFY(std::abs(s.gain[c] - target[c]) < 1e-4f);
        }
    }
};

QTEST_APPLESS_MAIN(RendererTest)
#include "tst_Renderer.moc"
