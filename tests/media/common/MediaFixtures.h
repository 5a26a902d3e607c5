// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Media made in the test run, and the sound the audio device wrote with SDL's disk driver.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace orvik {
class AudioDevice;
struct AudioDeviceOptions;
} // namespace orvik

namespace orvik::test {

// A 32-bit float WAV whose samples sample(frame, channel) gives.
QByteArray floatWav(int rate, int channels, qint64 frames, const std::function<float(qint64, int)> &sample);

// A file that tells in every output sample where it came from: the left channel carries
// (frame + 1) / 2^20, the right a constant 0.5 (non-zero, so sound and silence part).
QByteArray indexWav(int rate, qint64 frames);
inline constexpr double kIndexScale = 1 << 20;

// Runs a tool (sox, lame) and fails the test with its output when it fails.
bool runTool(const QString &program, const QStringList &arguments);

// Standard MIDI File pieces.
namespace smf {
QByteArray varLen(quint32 value);
QByteArray file(int format, int division, const QList<QByteArray> &tracks);
QByteArray track(const QByteArray &events); // an MTrk chunk
QByteArray tempo(quint32 delta, quint32 usPerQuarter);
QByteArray noteOn(quint32 delta, int channel, int key, int velocity = 100);
QByteArray noteOff(quint32 delta, int channel, int key);
QByteArray control(quint32 delta, int channel, int controller, int value);
QByteArray program(quint32 delta, int channel, int program);
QByteArray endOfTrack(quint32 delta = 0);
} // namespace smf

// The interleaved stereo float samples an audio device wrote through SDL's disk driver.
// Create the device after this (it sets the driver's environment), destroy it before
// samples() (SDL writes the file out on close).
// Fast runs about twenty times real time, for whole files; RealTime paces like a sound
// card, for tests that act at a position while the file plays.
enum class Pace { Fast, RealTime };

class DiskOutput {
public:
    explicit DiskOutput(const QString &path, Pace pace = Pace::Fast);
    std::unique_ptr<AudioDevice> makeDevice();
    std::unique_ptr<AudioDevice> makeDevice(const AudioDeviceOptions &options);
    std::vector<float> samples() const;

private:
    QString path;
    Pace pace;
};

// The frames a ramp of the device lasts at the output's rate (about 5 ms).
inline constexpr int kRampFrames = 220;

// Frames of a stereo buffer where either channel is not silent.
std::vector<qint64> soundFrames(const std::vector<float> &stereo);

// What an indexWav says about each sound frame: its source frame. Read as the ratio of
// the two channels, so that it holds inside a ramp too.
std::vector<qint64> sourceFrames(const std::vector<float> &stereo);

// Root mean square of one channel over frames [from, to).
double rms(const std::vector<float> &stereo, int channel, qint64 from, qint64 to);

// Which side sounds, block by block of 10 ms at rate: a block is the left's when its left
// channel's RMS is above floor and the right's under leak times it, and the same the other
// way round; a block where both or neither sound counts for neither.
struct Sides {
    int left = 0, right = 0, lastLeft = -1, firstRight = -1;
    QString text() const;
};
Sides sides(const std::vector<float> &stereo, int rate, double floor, double leak);

} // namespace orvik::test
