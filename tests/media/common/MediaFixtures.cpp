// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaFixtures.h"

#include "media/AudioDevice.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace orvik::test {
namespace {

// Appends the low size bytes of value, lowest first, as RIFF files store numbers: 0x0102 in 2
// bytes becomes 02 01. Size is at most 4, and bits above it are dropped.
void putLe(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// The same with the highest byte first, as MIDI files store numbers: 300000 (0x0493E0) in 3 bytes
// becomes 04 93 E0.
void putBe(QByteArray &bytes, quint32 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

// Writes a 44-byte header, then the samples interleaved, frame by frame. The sizes go in before
// any sample is made, so frames must be exact.
QByteArray floatWav(int rate, int channels, qint64 frames, const std::function<float(qint64, int)> &sample)
{
    // The product is worked out in 64 bits and then cut to the 32 bits a WAV size field has, so
    // the sound must stay under 4 GiB. Three seconds of stereo at 44100 make 132300 * 2 * 4 =
    // 1058400 bytes.
    const quint32 dataBytes = quint32(frames * channels * 4);
    QByteArray wav("RIFF");
    // The RIFF size counts what follows it: 4 for WAVE, 8 + 16 for the fmt chunk, 8 for the head
    // of the data chunk, then the data.
    putLe(wav, 36 + dataBytes, 4);
    wav.append("WAVEfmt ");
    // The length of the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    putLe(wav, 16, 4);
    putLe(wav, 3, 2); // IEEE float
    putLe(wav, quint32(channels), 2);
    putLe(wav, quint32(rate), 4);
    putLe(wav, quint32(rate * channels * 4), 4);
    putLe(wav, quint32(channels * 4), 2);
    putLe(wav, 32, 2);
    wav.append("data");
    putLe(wav, dataBytes, 4);
    wav.reserve(wav.size() + int(dataBytes));
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const float v = sample(f, c);
            quint32 bits;
            // Copies the float's bits, not its value, so that putLe can write them in the same
            // byte order on every host.
            std::memcpy(&bits, &v, 4);
            putLe(wav, bits, 4);
        }
    return wav;
}

QByteArray indexWav(int rate, qint64 frames)
{
    // The + 1 keeps frame 0 from being silent on the left. The left stays within full scale for
    // 2^20 frames, about 23.8 s at 44100.
    return floatWav(rate, 2, frames, [](qint64 f, int c) { return c == 0 ? float((f + 1) / kIndexScale) : 0.5f; });
}

// Logs a failure and returns false; it is the caller's QVERIFY that fails the test.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is asked first, as the exit status and code mean nothing before the end. It
    // is also false for a tool that is not installed, in which case errorString gives the reason.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s %s", qPrintable(program), qPrintable(arguments.join(u' ')), qPrintable(process.errorString()),
                 process.readAll().constData());
        return false;
    }
    return true;
}

namespace smf {

// Seven bits go in each byte, and every byte but the last has its high bit set: 480 becomes 83 60.
// Zero still gives one byte.
QByteArray varLen(quint32 value)
{
    QByteArray bytes(1, char(value & 0x7F));
    while (value >>= 7)
        bytes.prepend(char(0x80 | (value & 0x7F)));
    return bytes;
}

// The header's length, 6, covers the three 16-bit fields. The tracks must already be whole chunks,
// as track() returns them.
QByteArray file(int format, int division, const QList<QByteArray> &tracks)
{
    QByteArray bytes("MThd");
    putBe(bytes, 6, 4);
    putBe(bytes, quint32(format), 2);
    putBe(bytes, quint32(tracks.size()), 2);
    putBe(bytes, quint32(division), 2);
    for (const QByteArray &t : tracks)
        bytes += t;
    return bytes;
}

// The length counts the events alone, not the 8 bytes of the chunk's head.
QByteArray track(const QByteArray &events)
{
    QByteArray bytes("MTrk");
    putBe(bytes, quint32(events.size()), 4);
    return bytes + events;
}

QByteArray tempo(quint32 delta, quint32 usPerQuarter)
{
    QByteArray bytes = varLen(delta) + QByteArray("\xFF\x51\x03", 3);
    putBe(bytes, usPerQuarter, 3);
    return bytes;
}

// A negative b leaves the second data byte out. The status byte is written for each event, so
// events can be joined in any order.
static QByteArray channelEvent(quint32 delta, int status, int a, int b)
{
    QByteArray bytes = varLen(delta);
    bytes.append(char(status));
    bytes.append(char(a));
    if (b >= 0)
        bytes.append(char(b));
    return bytes;
}

QByteArray noteOn(quint32 delta, int channel, int key, int velocity)
{
    return channelEvent(delta, 0x90 | channel, key, velocity);
}
QByteArray noteOff(quint32 delta, int channel, int key) { return channelEvent(delta, 0x80 | channel, key, 0); }
QByteArray control(quint32 delta, int channel, int controller, int value)
{
    return channelEvent(delta, 0xB0 | channel, controller, value);
}
// A program change has a single data byte, hence the -1.
QByteArray program(quint32 delta, int channel, int number) { return channelEvent(delta, 0xC0 | channel, number, -1); }
// The length 3 is given because the last byte is zero; read as a C string, the literal would lose
// it.
QByteArray endOfTrack(quint32 delta) { return varLen(delta) + QByteArray("\xFF\x2F\x00", 3); }

} // namespace smf

DiskOutput::DiskOutput(const QString &file, Pace speed) : path(file), pace(speed) {}

std::unique_ptr<AudioDevice> DiskOutput::makeDevice() { return makeDevice(AudioDeviceOptions{}); }

std::unique_ptr<AudioDevice> DiskOutput::makeDevice(const AudioDeviceOptions &options)
{
    // SDL reads these variables when its audio starts, so they are set before the device is made.
    // They stay set for the whole process afterwards.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(path));
    // Fast: 4 ms a buffer of 23 ms, some six times real time, which the decoding thread
    // keeps ahead of even in the sanitizer build, so idle silence stays small too.
    // RealTime: SDL's own delay of one buffer's duration.
    if (pace == Pace::Fast)
        qputenv("SDL_DISKAUDIODELAY", "4");
    else
        qunsetenv("SDL_DISKAUDIODELAY");
    return std::make_unique<AudioDevice>(options);
}

std::vector<float> DiskOutput::samples() const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Rounds down to whole stereo pairs: 4100 bytes are 1025 floats, of which 1024 are kept.
    std::vector<float> out(std::size_t(bytes.size()) / sizeof(float) / 2 * 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    return out;
}

std::vector<qint64> soundFrames(const std::vector<float> &stereo)
{
    std::vector<qint64> frames;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
        if (stereo[i] != 0.0f || stereo[i + 1] != 0.0f)
            frames.push_back(qint64(i / 2));
    return frames;
}

// The left is (frame + 1) / 2^20 * gain and the right 0.5 * gain, so the gain cancels out. Frame
// 99 at gain 0.25 gives a ratio that works out to 100, less 1 is 99; rounding takes up the float
// error.
std::vector<qint64> sourceFrames(const std::vector<float> &stereo)
{
    std::vector<qint64> frames;
    for (qint64 f : soundFrames(stereo))
        frames.push_back(
            std::llround(double(stereo[std::size_t(2 * f)]) / double(stereo[std::size_t(2 * f + 1)]) * 0.5 * kIndexScale) - 1);
    return frames;
}

// The range is cut to the buffer, and n counts the frames really summed. An empty range gives 0,
// not a division by zero.
double rms(const std::vector<float> &stereo, int channel, qint64 from, qint64 to)
{
    double sum = 0;
    qint64 n = 0;
    for (qint64 f = std::max<qint64>(from, 0); f < to && std::size_t(2 * f + 1) < stereo.size(); ++f, ++n)
        sum += double(stereo[std::size_t(2 * f + channel)]) * stereo[std::size_t(2 * f + channel)];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

QString Sides::text() const
{
    return QStringLiteral("left %1 blocks to %2, right %3 from %4").arg(left).arg(lastLeft).arg(right).arg(firstRight);
}

Sides sides(const std::vector<float> &stereo, int rate, double floor, double leak)
{
    Sides s;
    const qint64 block = rate / 100;
    // A last block shorter than 10 ms is left out. At 44100 a block is 441 frames, or 882 samples.
    for (qint64 b = 0; (b + 1) * block * 2 <= qint64(stereo.size()); ++b) {
        const double l = rms(stereo, 0, b * block, (b + 1) * block);
        const double r = rms(stereo, 1, b * block, (b + 1) * block);
        // With a floor of 0.01 and a leak of 0.1, a left of 0.2 counts when the right is under
        // 0.02.
        if (l > floor && r < leak * l) {
            ++s.left;
            s.lastLeft = int(b);
        } else if (r > floor && l < leak * r) {
            ++s.right;
            // lastLeft moves on with each block while firstRight keeps its first, so lastLeft <
            // firstRight shows that the left ended before the right began.
            if (s.firstRight < 0)
                s.firstRight = int(b);
        }
    }
    return s;
}

} // namespace orvik::test
