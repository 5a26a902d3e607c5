#pragma once

#include "toolkit/MediaDevice.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

struct _SDL_AudioStream;

namespace orvik {

class Decoder;

struct AudioDeviceOptions {
    // The General MIDI SoundFont; empty: the one FluidSynth's synth.default-soundfont
    // names (on Debian /usr/share/sounds/sf2/default-GM.sf2).
    QString soundFont;
    // How long the output stays open while nothing plays. Then it is closed, so that an
    // idle player neither wakes up nor keeps the sound server streaming silence; the
    // next play() opens it again. Negative: never closed.
    int idleCloseMs = 3000;
};

// The player's audio device: plays MP3, WAV and MIDI files through SDL's audio output,
// with the state machine of MediaDevice, and carries the program's output volume.
//
// Threads: every public call comes from the main thread. Decoding runs in SDL's audio
// callback thread; each call that touches the decoder or the playing state takes SDL's
// device lock, which the callback holds while it fills a buffer (about a millisecond).
// Files are opened and closed outside the lock. position() and mode() read atomics and
// never wait.
//
// The output is SDL's default device: the desktop's sound server or ALSA, and SDL's disk
// or dummy driver in tests (SDL_AUDIODRIVER). When no output device opens, the device
// runs on SDL's dummy driver, says so once on standard error, and plays in silence.
class AudioDevice final : public MediaDevice, public OutputVolume {
public:
    explicit AudioDevice(AudioDeviceOptions options = {});
    ~AudioDevice() override;
    AudioDevice(const AudioDevice &) = delete;
    AudioDevice &operator=(const AudioDevice &) = delete;

    void setFileName(const QString &path) override;
    QString fileName() const override;
    void open() override;
    void close() override;
    void play() override;
    void stop() override;
    void pause() override;
    qint64 length() const override;
    void setPosition(qint64 ms) override;
    qint64 position() const override;
    MediaMode mode() const override;

    // Takes effect within a few milliseconds, ramped so that no click is heard.
    void setVolume(quint32 word) override;

    // The rate every file is converted to for the output.
    int outputRate() const { return rate; }
    // Whether SDL's output is open now (it closes after a while of not playing).
    bool outputOpen() const { return device != 0; }

private:
    static void fill(void *self, unsigned char *out, int bytes);
    void render(float *out, int frames);
    void applyVolume(float *out, int frames);
    void requireOpen() const;
    void rewind(qint64 ms); // under the lock
    void startOutput(bool on);
    bool openOutput(); // SDL's output, falling back to its dummy driver
    void closeOutput();

    AudioDeviceOptions options;
    QString name;
    bool subsystemTried = false; // SDL's audio was started, on the first play()
    bool subsystem = false;      // SDL's audio is up, for this device
    unsigned device = 0;    // SDL_AudioDeviceID, 0 while no output could be opened
    int rate = 44100;
    QTimer idle; // closes the output once nothing has played for a while

    // Owned by the main thread; replaced only under the lock.
    std::unique_ptr<Decoder> decoder;
    _SDL_AudioStream *stream = nullptr; // converts to the output's rate and channels
    bool direct = false;                 // no conversion needed: the stream is skipped
    qint64 lengthMs = 0;
    qint64 baseMs = 0; // the position the output frames are counted from

    // Written by the callback, read anywhere.
    std::atomic<MediaMode> currentMode{MediaMode::NotOpen};
    std::atomic<qint64> playedFrames{0}; // output frames handed over since baseMs
    std::atomic<bool> atEnd{false};
    std::atomic<quint32> volumeWord{0xFFFFFFFFu};

    // The callback's own, and the main thread's under the lock.
    bool drained = false; // the decoder has given its last frame
    qint64 framesIn = 0;  // decoder frames into the converter since the last rewind
    qint64 framesOut = 0; // output frames out of it
    bool wasPlaying = false;
    float gain[2] = {1.0f, 1.0f};
    std::vector<float> scratch;
};

// The device the program plays through.
std::unique_ptr<AudioDevice> createAudioDevice();

} // namespace orvik
