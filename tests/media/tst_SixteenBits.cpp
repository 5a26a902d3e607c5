// SPDX-License-Identifier: GPL-3.0-or-later
// The float samples the output renders, as the 16-bit samples a PulseAudio stream carries.
#include "media/SixteenBits.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace orvik;

class SixteenBitsTest : public QObject {
    Q_OBJECT

private slots:
    // A sample decoded from 16 bits (a WAV, or mpg123's scale) goes back to its own value,
    // whether it goes through the eight-at-a-time path or the tail after it.
    void sixteenBitSamplesComeBackUnchanged()
    {
        std::vector<float> in;
        for (int v = -32768; v <= 32767; ++v)
            in.push_back(float(v) / 32768.0f);
        in.push_back(0.5f); // an odd count: a tail of 1
        std::vector<qint16> out(in.size());
        toSixteenBits(in.data(), out.data(), qint64(in.size()));
        for (int v = -32768; v <= 32767; ++v)
            QCOMPARE(out[std::size_t(v + 32768)], qint16(v));
        QCOMPARE(out.back(), qint16(16384));
    }

    // Louder than full scale (a resampler's overshoot, a float WAV past 1.0) is held at the
    // ends: a wrap would turn a peak into a full-scale click of the other sign.
    void outOfRangeIsHeldAtTheEnds_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("expected");
        QTest::newRow("full scale") << 1.0f << 32767;
        QTest::newRow("just over") << 1.00002f << 32767;
        QTest::newRow("far over") << 4.0f << 32767;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 32767;
        QTest::newRow("negative full scale") << -1.0f << -32768;
        QTest::newRow("far under") << -4.0f << -32768;
        QTest::newRow("negative infinity") << -std::numeric_limits<float>::infinity() << -32768;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
        QTest::newRow("rounds to the nearest, up") << 100.6f / 32768.0f << 101;
        QTest::newRow("rounds to the nearest, down") << -100.4f / 32768.0f << -100;
    }
    void outOfRangeIsHeldAtTheEnds()
    {
        QFETCH(float, sample);
        QFETCH(int, expected);
        // Each case both in a run of eight and alone in the tail.
        for (const int count : {1, 3, 8, 11, 16}) {
            const std::vector<float> in(std::size_t(count), sample);
            std::vector<qint16> out(std::size_t(count), 7);
            toSixteenBits(in.data(), out.data(), count);
            for (const qint16 s : out)
                QCOMPARE(int(s), expected);
        }
    }

    // The output converts a piece straight from the ring with the volume's gains: each
    // channel gets its own, in runs of eight and in the tail, and the result is what a
    // multiplication in floats before the conversion gives.
    void gainsScaleEachChannelAsAFloatProductWould_data()
    {
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("right");
        QTest::newRow("full") << 1.0f << 1.0f;
        QTest::newRow("left only") << 1.0f << 0.0f;
        QTest::newRow("right only") << 0.0f << 1.0f;
        QTest::newRow("a volume step apart") << float(0x4000) / 65535.0f << float(0xC000) / 65535.0f;
    }
    void gainsScaleEachChannelAsAFloatProductWould()
    {
        QFETCH(float, left);
        QFETCH(float, right);
        for (const int frames : {1, 4, 7, 256}) {
            std::vector<float> in, scaled;
            for (int i = 0; i < frames; ++i) {
                const float l = std::sin(float(i) * 0.37f) * 0.9f, r = -std::cos(float(i) * 0.21f);
                in.insert(in.end(), {l, r});
                scaled.insert(scaled.end(), {l * left, r * right});
            }
            std::vector<qint16> out(in.size()), expected(in.size());
            toSixteenBits(in.data(), out.data(), qint64(in.size()), left, right);
            toSixteenBits(scaled.data(), expected.data(), qint64(scaled.size()));
            QCOMPARE(out, expected);
        }
    }
};

QTEST_GUILESS_MAIN(SixteenBitsTest)
#include "tst_SixteenBits.moc"
