// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/MediaDevice.h"
#include "media/Renderer.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvik {

class AudioOutput;
class Decoder;
class DecodingThread;
class FrameRing;
class OutputThread;
struct PlayedMark;
struct OpenedOutput;
struct OutputRequest;
struct FrameBlock;
struct Source;

struct AudioDeviceOptions {
    // The General MIDI SoundFont; empty: the one FluidSynth's synth.default-soundfont
    // names (on Debian /usr/share/sounds/sf2/default-GM.sf2).
    QString soundFont;
    // How long the output stays open while nothing plays. Then it is closed, so that an
    // idle player neither wakes up nor keeps the sound server streaming silence; the
    // next play() opens it again. Negative: never closed.
    int idleCloseMs = 3000;
    // Opens a file for playing (path, output rate, SoundFont); empty: openDecoder().
    // Called on the main thread by open() and on the decoding thread for the next file.
    std::function<std::unique_ptr<Decoder>(const QString &, int, const QString &)> openDecoder;
    // Loads the MIDI synthesizer ahead (output rate, SoundFont) once expectMidi() was
    // called; empty: prepareMidiSynth(). Called on the decoding thread, at most once.
    std::function<void(int, const QString &)> prepareMidi;
    // Opens a real output, detached (OutputThread.h); empty: the desktop's sound server,
    // as OutputThread tries them. Called on the output thread, one call at a time.
    std::function<OpenedOutput(const OutputRequest &)> openOutput;
};

// The player's audio device: plays MP3, WAV and MIDI files through the desktop's sound
// server, with the state machine of MediaDevice, and carries the program's output volume.
//
// Threads: every public call comes from the main thread, and nothing in them waits on a
// sound server. The decoding thread (DecodingThread.h) seeks and decodes into a ring of
// prepared output frames, and opens the next file ahead; the output thread
// (OutputThread.h) opens and closes the outputs, and the device takes an opened one in a
// queued call; the output (SDL's callback, the silent clock, or the PulseAudio main loop's
// thread) only copies from that ring and applies the gain and the ramps. The main thread
// takes the output's lock for a short while to change what the output does; the output
// holds it while it copies. The position is what the output has handed to the sound card:
// through PulseAudio, what the sink plays now, not what the device has written ahead.
//
// The output is the desktop's sound server (PipeWire through SDL, else PulseAudio through
// its own library, else ALSA through SDL, unless SDL_AUDIODRIVER names another), or SDL's
// disk or dummy driver in tests. Through PulseAudio the server holds about a second of
// sound; at a command the output fades out what is heard and drops the
// rest (AudioOutput::cutToHeard), and the device goes on from what was heard: a pause or
// a stop seeks back to it, to resume there. When no output opens at a play, the device
// plays in silence on a clock of its own and tries the real output again while it plays
// (every half second, then every second for a few tries, then less and less often) and on
// every play. An output is lost when its library says so (PulseAudio's context or stream
// failed, SDL stopped its device), or, through SDL's PipeWire driver, which says nothing,
// when its callbacks have stopped for 600 ms; lost while playing, the device stands still
// where it was heard, tries again at once, and goes on from there when the output comes
// back. Each loss, failure and return is said once on lcMedia.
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

    void setNextFileName(const QString &path) override;
    quint64 filesStarted() const override;
    // The decoding thread loads the synthesizer and the SoundFont once it has nothing more
    // urgent to do: after the first sound of a command is in the ring. The output thread
    // loads the module of the output it tries first, at the first of these calls.
    void expectMidi() override;
    // The decoding thread reads the file's first bytes when it has nothing more urgent to
    // do, loads the module of its decoder, and takes MIDI content as expectMidi(); the
    // output's module loads as with expectMidi().
    void expectFile(const QString &path) override;

    // Takes effect within a few milliseconds, ramped so that no click is heard.
    void setVolume(quint32 packedVolume) override;

    // The rate every file is converted to for the output.
    int outputRate() const { return rate; }

private:
    friend struct AudioDeviceProbe; // the tests' look at the output

    // What the output has rendered, and how: the callback's own, and the main thread's under
    // the lock.
    struct Playhead {
        quint64 block = 0;        // the block it plays, counted over every block the ring held
        int blockPos = 0;         // frames of that block already played
        quint64 seenEpoch = 0;    // the command whose frames it plays
        quint64 heardSerial = 0;  // the file it plays
        qint64 heardBase = 0;     // the position of the next frame it plays: heardBase ms and
        qint64 heardFrames = 0;   // heardFrames output frames on
        quint64 packedHeard = 0;  // that position packed, as `heard` takes it
        quint64 accepted = 0;     // the last next file it ran into
        bool waitingNext = false; // the file ended; the next one is on its way
        bool ended = false;       // the file of the command has played out
        bool wasPlaying = false;
        SoundState sound; // ramps, junction and gains, as the renderer left them
    };

    class OutputLock;
    // The output's calls, with its lock held (DeviceRendering.cpp).
    void render(float *out, int frames);
    const FrameBlock *blockAt(int i) const;
    void advance();
    void releaseBlock();
    const FrameBlock *nextBlock();
    void finishBlock(const FrameBlock *block);
    void advancePlayhead(const FrameBlock *b, const float *in, int n);
    void stampHeard();
    PlayedMark markOf(const Playhead &p) const;
    void reportPlayhead(const PlayedMark &mark);
    int soundReady(int frames);
    bool nearTheEnd() const;
    // Through an output that holds sound ahead, under its lock: what was heard at the cut,
    // or nothing where the output cut nothing.
    std::optional<qint64> cutOutput();
    void holdWhereHeard(std::optional<qint64> heardMs);
    // Under the output's lock, while playing: fades the sound out for a pause or a stop.
    // Through an output that holds sound ahead, what to hand holdWhereHeard() once the lock
    // is let go; else nothing.
    std::optional<std::optional<qint64>> fadeOutPlaying();

    // The output, on the main thread.
    void requestOutput(bool silence);
    void outputAnswered();
    void attachOutput(std::unique_ptr<AudioOutput> opened);
    void detachOutput(bool lostWhilePlaying, bool forgetDriver);
    void closeOutput();
    void startOutput(bool on);
    void watchWhilePlaying();
    void watchOutput();
    void outputLost();
    void loseOutput();
    void retryOutput();

    void requireOpen() const;
    void followNextFile();
    void command(std::optional<qint64> seekMs, std::unique_ptr<Source> source, bool dropNext);
    void revokeNext();
    void replaceNext(const QString &path);
    void holdAtFadeEnd();
    void waitForSound();

    AudioDeviceOptions options;

    // The output, the main thread's. The output thread opens and closes every output; the
    // main thread asks it, takes what it opened in a queued call, and attaches it.
    std::unique_ptr<OutputThread> outputs;
    std::unique_ptr<AudioOutput> output; // attached, or none
    bool ahead = false;                  // that output holds sound ahead (PulseAudio)
    bool opening = false;                // an open is on its way
    bool silenceWhenNone = false;        // and falls back to the silent clock
    bool wanted = false;                 // playing wants an output; an open that comes idle is closed
    bool lost = false;                   // the real output went away or could not be opened: said once
    QString driver;                      // the driver of the last real output
    int failedTries = 0;                 // opens in a row that found no output
    bool sinceLoss = false;              // and they follow a loss
    QTimer retry;                        // while playing without a real output: the next try
    QTimer idle;                         // closes the output once nothing has played for a while
    QTimer watch;                        // while playing: the file's end, and an output that stopped calling
    QTimer lossNotice;                   // the output said it is lost: started by its thread, in a queued call
    quint64 watchedCallbacks = 0;        // the callbacks the watch saw last
    int stalledWatches = 0;              // its looks in a row that saw none

    const int rate = 44100; // every thread's to read

    // The main thread's. Promoted to the next file (by the main thread's next look at the
    // device) once the output has started it.
    QString name;
    QString playingPath; // the file heard now
    QString title;       // its title, for the sound menu
    QString streamTitle; // the title the open output was named with
    qint64 lengthMs = 0;
    quint64 serial = 0;     // that file's, as the decoding thread numbered it
    quint64 started = 0;    // files run into from the one before
    quint64 epoch = 0;      // the last command; the callback reads it under the lock
    qint64 commandedMs = 0; // the position that command asked for
    QString nextName;       // what was asked to follow

    std::unique_ptr<FrameRing> ring;
    std::unique_ptr<DecodingThread> decoding; // fills the ring

    // Written by the callback (or as the output plays what it wrote), read anywhere.
    std::atomic<MediaMode> currentMode{MediaMode::NotOpen};
    std::atomic<quint64> heard{0};     // packed: ms << 24 | serial (12 bits) << 12 | epoch (12 bits)
    std::atomic<bool> atEnd{false};    // the file of the current command has played out
    std::atomic<quint64> callbacks{0}; // calls of the callback, for the watch
    std::atomic<quint32> volumeWord{0xFFFFFFFFu};

    // Under the output's lock: the output's while it plays, the main thread's at a command;
    // with no output attached, the main thread's.
    Playhead playhead;
    quint64 released = 0; // blocks the ring has given up
    float tail[2 * 512];  // the fade-out of what sounded when a command came
    Renderer renderer{rate};
};

// The device the program plays through.
std::unique_ptr<AudioDevice> createAudioDevice();

} // namespace orvik
