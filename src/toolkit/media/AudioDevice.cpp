// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDevice.h"

#include "Decoder.h"
#include "FrameRing.h"
#include "FullScale.h"
#include "MediaLog.h"
#include "OutputThread.h"
#include "PulseOutput.h"
#include "SilentOutput.h"

#include <SDL.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <cstring>
#include <vector>

namespace orvik {
namespace {

// The silent clock's period, as SDL's file and silent drivers have it.
constexpr int kPlainOutputFrames = 1024;
// 192 blocks of 512 frames, about 2.2 s decoded ahead: a slow read does not drop out, and
// what a PulseAudio server asks for at once (about 1.95 s) is there in one go.
constexpr int kRingBlocks = 192;
// The first sound of a start: play() waits (a little) until the ring holds a period.
constexpr int kFirstBlocks = kPlainOutputFrames / FrameBlock::kFrames;
// Start, resume, pause, stop, seek, a boundary between files and a volume change glide
// over this long, so that no step in the wave makes a click.
constexpr double kRampSeconds = 0.005;
// A ring that is full is left to drain to this many blocks (about 0.56 s) before it is
// filled again in one go: the decoding thread wakes about once in two seconds while a
// track plays, and what is left covers several output periods while it decodes.
constexpr int kRefillMark = kRingBlocks / 4;
// How far the next file is decoded while the ring still holds the end of the one before:
// so little that a next file dropped then costs the ring nothing, with the decoding
// thread looking every few milliseconds meanwhile to keep the ring ahead of the output.
constexpr int kNextAheadBlocks = 8;
constexpr int kOverlapPollMs = 5;
// How often a playing device looks at its output, and tries a real one again: every look
// for the first few tries, then less and less often, so that a server that refuses the
// player is not asked every second for ever.
constexpr int kWatchMs = 1000;
constexpr int kEagerTries = 5;
constexpr int kLongestRetryMs = 8000;
// Looks in a row without a callback before the output counts as lost.
constexpr int kStalledWatches = 3;
// The longest play() waits for the decoding thread's first frames.
constexpr int kFirstSoundWaitMs = 200;

const char kIconName[] = "org.orvik.MediaPlayer"; // the desktop entry's Icon

// The heard position in one word, so that a reader never sees a position of one command
// or file with the number of another.
quint64 pack(qint64 ms, quint64 serial, quint64 epoch)
{
    return quint64(std::max<qint64>(ms, 0)) << 24 | (serial & 0xFFF) << 12 | (epoch & 0xFFF);
}
qint64 packedMs(quint64 word) { return qint64(word >> 24); }
quint64 packedSerial(quint64 word) { return (word >> 12) & 0xFFF; }
quint64 packedEpoch(quint64 word) { return word & 0xFFF; }

// Only a desktop's sound menu shows the stream's name.
bool namesStreams(const QString &driver) { return driver == u"pulseaudio" || driver == u"pipewire"; }

// Through PulseAudio: the output renders and keeps this many frames at a time, so that a
// command can take back what is queued from the next piece that the sink has not mixed.
constexpr int kPieceFrames = 256;
// How far past what the sink may have mixed a take-back begins: our write's way to the
// server, and the error of the stream's clock.
constexpr int kTakeBackMarginMs = 5;
// Pieces and blocks kept for taking back: the server's buffer, with room for the blocks a
// few commands drop meanwhile.
constexpr int kPieces = 4 * (PulseOutput::kBufferMs * 44100 / 1000) / kPieceFrames;
constexpr int kHistoryBlocks = PulseOutput::kBufferMs * 44100 / 1000 / FrameBlock::kFrames + 3 * kRingBlocks;
static_assert(kRingBlocks * FrameBlock::kFrames > PulseOutput::kBufferMs / 2 * 44100 / 1000,
              "the ring holds a whole request of the server's");
// While the ring lacks the frames the server asks for (a file just opened or sought, a
// slow read): how often the output looks again; less often while the server still holds
// plenty.
constexpr int kRetryMs = 5;
constexpr int kPlentyFrames = 44100 / 4;
constexpr int kPlentyRetryMs = 50;
// What was written before a take-back and not yet written again is covered with silence
// when the sink would otherwise mix it within this many frames.
constexpr int kCoverSlackFrames = 2 * kPieceFrames;

} // namespace

// The output's lock: PulseAudio's main loop, SDL's device lock or the silent clock's. With
// no output attached no callback runs, and there is nothing to lock.
class AudioDevice::OutputLock {
public:
    explicit OutputLock(const AudioDevice &d) : out(d.output.get())
    {
        if (out)
            out->lock();
    }
    ~OutputLock()
    {
        if (out)
            out->unlock();
    }
    OutputLock(const OutputLock &) = delete;
    OutputLock &operator=(const OutputLock &) = delete;

private:
    AudioOutput *out;
};

// One file as the decoding thread reads it: the decoder, the converter to the output's
// rate and channels, and how far it has come. The decoding thread's alone once handed over.
struct AudioDevice::Source {
    std::unique_ptr<Decoder> decoder;
    SDL_AudioStream *stream = nullptr;
    bool direct = false; // at the output's rate: the converter is skipped (mono is doubled here)
    int outRate = 0;
    quint64 serial = 0;
    qint64 lengthMs = 0;
    QString path;
    QString title;       // what the sound menu shows while it plays
    qint64 baseMs = 0;   // where the last seek put it
    qint64 made = 0;     // output frames since baseMs
    qint64 framesIn = 0; // decoder frames into the converter since then
    qint64 framesOut = 0;
    bool drained = false; // the decoder has given its last frame
    bool ended = false;   // and so has the converter
    std::vector<float> scratch = std::vector<float>(2 * FrameBlock::kFrames);

    Source() = default;
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;
    ~Source()
    {
        if (stream)
            SDL_FreeAudioStream(stream);
    }

    void rewind(qint64 ms)
    {
        decoder->seek(ms * decoder->sampleRate() / 1000);
        SDL_AudioStreamClear(stream);
        baseMs = ms;
        made = framesIn = framesOut = 0;
        drained = ended = false;
    }

    // Up to frames output frames into out; fewer only where the file ends.
    int produce(float *out, int frames)
    {
        constexpr int frameBytes = 2 * sizeof(float);
        int done = 0;
        const bool mono = decoder->channels() == 1;
        while (!ended && direct && done < frames) {
            // Mono is read into the back half of the block's room and spread from the front,
            // so each frame is read before its place is written.
            float *to = out + 2 * done;
            float *from = mono ? to + (frames - done) : to;
            const qint64 n = decoder->read(from, frames - done);
            if (n <= 0) {
                ended = true;
                break;
            }
            for (qint64 i = 0; mono && i < n; ++i)
                to[2 * i] = to[2 * i + 1] = from[i];
            done += int(n);
        }
        while (!ended && !direct && done < frames) {
            int asked = frames - done;
            if (drained) {
                // Exactly as many frames as the file has at the output's rate.
                const qint64 owed = framesIn * outRate / decoder->sampleRate() - framesOut;
                if (owed <= 0) {
                    ended = true;
                    break;
                }
                asked = int(std::min<qint64>(asked, owed));
            }
            const int got = SDL_AudioStreamGet(stream, out + 2 * done, asked * frameBytes);
            if (got < 0) {
                ended = true;
                break;
            }
            if (got > 0) {
                done += got / frameBytes;
                framesOut += got / frameBytes;
                continue;
            }
            if (drained) {
                // SDL's resampler holds back its last few hundred frames, and a flush
                // does not give them up: silence behind them pushes them out.
                std::fill(scratch.begin(), scratch.end(), 0.0f);
                SDL_AudioStreamPut(stream, scratch.data(), FrameBlock::kFrames * decoder->channels() * int(sizeof(float)));
                continue;
            }
            const qint64 n = decoder->read(scratch.data(), FrameBlock::kFrames);
            if (n <= 0) {
                drained = true;
                continue;
            }
            framesIn += n;
            SDL_AudioStreamPut(stream, scratch.data(), int(n) * decoder->channels() * int(sizeof(float)));
        }
        made += done;
        return done;
    }
};

// What the main thread asks of the decoding thread; a newer job replaces one not yet taken.
struct AudioDevice::Job {
    quint64 epoch = 0;
    std::unique_ptr<Source> source; // a file just opened, to play from its start
    bool close = false;             // nothing plays any more
    std::optional<qint64> seekMs;
    quint64 seekSerial = 0;         // the file the seek is for
};

AudioDevice::AudioDevice(AudioDeviceOptions given)
    : options(std::move(given)), ring(std::make_unique<FrameRing>(kRingBlocks))
{
    if (!options.openDecoder)
        options.openDecoder = &openDecoder;
    if (!options.prepareMidi)
        options.prepareMidi = &prepareMidiSynth;
    nameTheStream();
    ramp = std::max(1, int(kRampSeconds * rate));
    // The output thread's answers come back to this thread as queued calls.
    outputs = std::make_unique<OutputThread>([this] {
        QMetaObject::invokeMethod(&replies, [this] { outputAnswered(); }, Qt::QueuedConnection);
    });
    // SDL's audio and the output itself start on the first play(): a player that only
    // starts up, or only shows its playlist, neither waits for them nor wakes for sound.
    idle.setSingleShot(true);
    idle.setInterval(std::max(0, options.idleCloseMs));
    QObject::connect(&idle, &QTimer::timeout, [this] { closeOutput(); });
    watch.setInterval(kWatchMs);
    QObject::connect(&watch, &QTimer::timeout, [this] { watchOutput(); });
    decoding = std::thread([this] { decodeLoop(); });
    pthread_setname_np(decoding.native_handle(), "orvik-decode");
}

AudioDevice::~AudioDevice()
{
    close();
    idle.stop();
    watch.stop();
    if (output)
        letGo(false, false);
    // Closes what it was given; an answer still to come is closed there.
    outputs.reset();
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    ring->wakeProducer();
    decoding.join();
}

// ---------------------------------------------------------------------------------------
// The output

// SDL names the program and the stream; the icon and under PipeWire the process the sound
// menu matches the stream with go through the server's own client variables. Set before
// any thread of the device runs; a user's own settings stay.
void AudioDevice::nameTheStream()
{
    if (!qEnvironmentVariableIsSet("PULSE_PROP"))
        qputenv("PULSE_PROP", QByteArray("application.icon_name=") + kIconName + " media.role=music");
    if (!qEnvironmentVariableIsSet("PIPEWIRE_PROPS"))
        qputenv("PIPEWIRE_PROPS", QByteArray("{ application.icon_name=") + kIconName
                                      + " application.process.id=" + QByteArray::number(QCoreApplication::applicationPid())
                                      + " }");
}

// Asks the output thread for a real output, unless one is on its way already. silence:
// when none opens, the silent clock plays instead (at a play, not after a loss).
void AudioDevice::requestOutput(bool silence)
{
    if (opening)
        return;
    opening = true;
    silenceWhenNone = silence;
    streamTitle = title;
    outputs->open({rate, title, driver});
}

// The output thread's answer to requestOutput().
void AudioDevice::outputAnswered()
{
    std::optional<OpenedOutput> answer = outputs->take();
    if (!answer)
        return;
    opening = false;
    if (!answer->output) {
        // Tried again every look for a while, then less and less often.
        ++failedTries;
        const int waitMs = failedTries <= kEagerTries ? 0 : std::min(kLongestRetryMs, kWatchMs << std::min(failedTries - kEagerTries, 4));
        nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        if (!std::exchange(lost, true))
            qCWarning(lcMedia, "no sound output (%s); playing in silence", qPrintable(answer->reason));
        if (!output && silenceWhenNone && wanted)
            attachOutput(std::make_unique<SilentOutput>(rate, kPlainOutputFrames));
        return;
    }
    if (!wanted) { // stopped and idle meanwhile
        outputs->close(std::move(answer->output));
        return;
    }
    if (output)
        letGo(false, false); // the silent clock, or a stream named for another track
    driver = answer->output->driver();
    qCDebug(lcMedia, "output open (%s)", qPrintable(driver));
    failedTries = 0;
    attachOutput(std::move(answer->output));
    if (std::exchange(lost, false))
        qCWarning(lcMedia, "sound output back (%s)", qPrintable(driver));
}

// Makes out the device's output, and starts it.
void AudioDevice::attachOutput(std::unique_ptr<AudioOutput> opened)
{
    output = std::move(opened);
    pulse = dynamic_cast<PulseOutput *>(output.get());
    watchedCallbacks = callbacks;
    stalledWatches = 0;
    if (pulse) {
        OutputLock lock(*this);
        // Its places start empty and keep the blocks the output passes from now on; the
        // ring's producer takes a new block for a place the history handed it empty.
        if (history.empty())
            history.resize(kHistoryBlocks);
        pieces.resize(kPieces);
        pieceFirst = pieceCount = 0;
        lastPlayed = 0;
        pendingBack = coverUntil = 0;
        scratch.resize(2 * kPieceFrames);
        // The stream counts its frames from 0; a piece at 0 holds where the device stands.
        pieces[0] = {0, ph};
        pieceCount = 1;
        pulseReady = true;
        output->attach({{}, [this] { feedPulse(); }});
        feedPulse();
    } else {
        output->attach({[this](float *out, int frames) {
                            render(out, frames);
                            publish(ph, false);
                        },
                        {}});
    }
    output->start();
}

// Detaches the output and hands it to the output thread to close. Idle: what was written
// has been heard, and the device stands where the output stops. Lost while playing:
// through PulseAudio the device goes back to what the server had taken when it was last
// heard from (what its sink had mixed), to go on from there.
void AudioDevice::letGo(bool lostWhilePlaying, bool forgetDriver)
{
    {
        OutputLock lock(*this);
        if (pulse && lostWhilePlaying && pieceCount > 0) {
            const qint64 mixed = lastPlayed + pulse->mixedAheadFrames();
            int at = 0;
            for (int i = 0; i < pieceCount; ++i)
                if (pieces[std::size_t((pieceFirst + i) % kPieces)].end <= mixed)
                    at = i;
            restore(at);
            publish(ph, true);
        }
        pulseReady = false;
    }
    output->attach({});
    outputs->close(std::move(output), forgetDriver);
    if (pulse && ph.block == released)
        std::vector<std::unique_ptr<FrameBlock>>().swap(history);
    pulse = nullptr;
    ph.wasPlaying = false;
}

void AudioDevice::closeOutput()
{
    refresh();
    if (currentMode == MediaMode::Playing)
        return;
    wanted = false;
    if (output)
        letGo(false, false);
}

void AudioDevice::startOutput(bool on)
{
    if (on) {
        idle.stop();
        wanted = true;
        // Every play tries the real output again.
        if (!output || !output->real())
            requestOutput(!output);
        watch.start();
    } else {
        watch.stop();
        // The output plays on in silence for a while, so that the sound fades out; only an
        // event loop can run the timer that closes it, and without one it stays open.
        if (options.idleCloseMs >= 0 && QCoreApplication::instance())
            idle.start();
    }
}

// Main thread, every second while playing.
void AudioDevice::watchOutput()
{
    refresh();
    if (currentMode != MediaMode::Playing) {
        watch.stop();
        if (options.idleCloseMs >= 0 && QCoreApplication::instance())
            idle.start();
        return;
    }
    if (output && output->real()) {
        // The output says so when it sees its server go. A callback that has not run for
        // a few seconds counts as lost too: a busy server may hold one back for a while.
        const quint64 now = callbacks;
        stalledWatches = now == watchedCallbacks ? stalledWatches + 1 : 0;
        watchedCallbacks = now;
        if (!output->failed() && stalledWatches < kStalledWatches)
            return;
        stalledWatches = 0;
        // The sound server went away: the track stands where it was heard, until an
        // output takes the sound again. SDL's audio starts anew for it, since a driver may
        // keep its connection to the server that went.
        qCWarning(lcMedia, "sound output lost (%s)", qPrintable(driver));
        lost = true;
        letGo(true, !pulse);
        ph.level = 0; // no callback runs now: the return starts with a ramp
        failedTries = 0;
        nextTry = {};
    }
    // No output, or the silent one: a real output may have come since.
    if (std::chrono::steady_clock::now() >= nextTry)
        requestOutput(false);
}

// ---------------------------------------------------------------------------------------
// The main thread's calls

std::unique_ptr<AudioDevice::Source> AudioDevice::openSource(const QString &path) const
{
    auto source = std::make_unique<Source>();
    source->decoder = options.openDecoder(path, rate, options.soundFont);
    source->stream = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(source->decoder->channels()),
                                        source->decoder->sampleRate(), AUDIO_F32SYS, 2, rate);
    if (!source->stream)
        throw DeviceError(QStringLiteral("Cannot convert the sound: %1").arg(QString::fromUtf8(SDL_GetError())));
    source->direct = source->decoder->sampleRate() == rate;
    source->outRate = rate;
    source->lengthMs = source->decoder->lengthMs();
    source->path = path;
    source->title = source->decoder->title();
    if (source->title.isEmpty())
        source->title = QFileInfo(path).completeBaseName();
    source->serial = ++serials;
    return source;
}

bool AudioDevice::outputOpen() const { return output != nullptr; }
bool AudioDevice::outputReal() const { return output && output->real(); }

void AudioDevice::setFileName(const QString &path) { name = path; }
QString AudioDevice::fileName() const
{
    sync();
    return name;
}

void AudioDevice::open()
{
    close();
    std::unique_ptr<Source> source = openSource(name);
    playingPath = name;
    title = source->title;
    lengthMs = source->lengthMs;
    serial = source->serial;
    command(0, std::move(source), true);
    OutputLock lock(*this);
    currentMode = MediaMode::Stopped;
}

void AudioDevice::close()
{
    if (currentMode == MediaMode::NotOpen)
        return;
    command(std::nullopt, nullptr, true);
    {
        OutputLock lock(*this);
        currentMode = MediaMode::NotOpen;
        settle();
    }
    lengthMs = 0;
    serial = 0;
    playingPath.clear();
    startOutput(false);
}

void AudioDevice::play()
{
    requireOpen();
    qCDebug(lcMedia, "play");
    sync();
    if (position() >= lengthMs)
        command(0, nullptr, false);
    waitForSound();
    qCDebug(lcMedia, "play: the first sound is decoded");
    // SDL names a stream only when it opens: another track gets a stream of its own.
    if (output && output->real() && !pulse && namesStreams(driver) && title != streamTitle)
        letGo(false, false);
    {
        OutputLock lock(*this);
        takeBack();
        currentMode = MediaMode::Playing;
        if (pulse && title != streamTitle) {
            pulse->rename(title);
            streamTitle = title;
        }
        settle();
    }
    startOutput(true);
}

void AudioDevice::stop()
{
    requireOpen();
    revokeNext();
    {
        OutputLock lock(*this);
        takeBack();
        if (currentMode == MediaMode::Playing)
            hold();
        currentMode = MediaMode::Stopped;
        settle();
    }
    startOutput(false);
}

void AudioDevice::pause()
{
    requireOpen();
    bool resumed = false;
    {
        OutputLock lock(*this);
        takeBack();
        if (currentMode == MediaMode::Playing) {
            hold();
            currentMode = MediaMode::Paused;
        } else if (currentMode == MediaMode::Paused) {
            currentMode = MediaMode::Playing;
            resumed = true;
        }
        settle();
    }
    if (resumed)
        startOutput(true);
    else if (currentMode == MediaMode::Paused)
        startOutput(false);
}

qint64 AudioDevice::length() const
{
    requireOpen();
    sync();
    return lengthMs;
}

void AudioDevice::setPosition(qint64 ms)
{
    requireOpen();
    sync();
    command(std::clamp<qint64>(ms, 0, lengthMs), nullptr, false);
}

qint64 AudioDevice::position() const
{
    if (currentMode == MediaMode::NotOpen)
        return 0;
    sync();
    if (atEnd)
        return lengthMs;
    const quint64 word = heard;
    if (packedEpoch(word) != (epoch & 0xFFF))
        return commandedMs;
    return std::min(lengthMs, packedMs(word));
}

MediaMode AudioDevice::mode() const
{
    refresh();
    return currentMode;
}

// Takes effect within a few milliseconds of output (through PulseAudio: of what the sink
// has mixed), ramped.
void AudioDevice::setVolume(quint32 word)
{
    OutputLock lock(*this);
    takeBack();
    volumeWord = word;
    settle();
}

void AudioDevice::setNextFileName(const QString &path)
{
    if (currentMode == MediaMode::NotOpen || path == nextName)
        return;
    replaceNext(path);
}

quint64 AudioDevice::filesStarted() const
{
    sync();
    return started;
}

void AudioDevice::expectMidi()
{
    {
        std::lock_guard lock(mutex);
        if (midiExpected)
            return;
        midiExpected = true;
    }
    ring->wakeProducer();
}

void AudioDevice::expectFile(const QString &path)
{
    {
        std::lock_guard lock(mutex);
        if (midiExpected)
            return;
        expectedFile = path;
    }
    ring->wakeProducer();
}

void AudioDevice::requireOpen() const
{
    if (currentMode == MediaMode::NotOpen)
        throw DeviceError(QString::fromLatin1(kNoDeviceOpen));
}

// Once the callback plays a file opened ahead, the device's file, length and position are
// that file's.
void AudioDevice::sync() const
{
    refresh();
    const quint64 word = heard;
    if (currentMode == MediaMode::NotOpen || packedEpoch(word) != (epoch & 0xFFF)
        || packedSerial(word) == (serial & 0xFFF))
        return;
    std::lock_guard lock(mutex);
    for (const Ahead &file : ahead) {
        if ((file.serial & 0xFFF) != packedSerial(word) || file.serial <= serial)
            continue;
        serial = file.serial;
        playingPath = file.path;
        name = file.path;
        lengthMs = file.lengthMs;
        title = file.title;
        ++started;
        nextName.clear();
        break;
    }
}

// Drops the next file unless the callback has begun it; what it has of it in the ring
// it skips.
void AudioDevice::revokeNext() { replaceNext({}); }

// In one step, so that the decoding thread never takes the drop without the new request.
// Through PulseAudio the output first takes back what it wrote of a next file not yet heard.
void AudioDevice::replaceNext(const QString &path)
{
    nextName = path;
    OutputLock held(*this);
    takeBack();
    {
        std::lock_guard lock(mutex);
        revokedSerial = allowedNext.exchange(0);
        nextRequest = path;
        ++nextGeneration;
        askedNext = path.isEmpty() ? 0 : nextGeneration;
    }
    settle();
    ring->wakeProducer();
}

// Under the lock, when playing stops: the callback fades out over the frames it has
// next, and the position stands where that fade ends.
void AudioDevice::hold()
{
    if (ph.seenEpoch != epoch || ph.level <= 0)
        return;
    heard = pack(ph.heardBase + (ph.heardFrames + ph.level - 1) * 1000 / rate, ph.heardSerial, epoch);
}

// A new command: the callback drops every frame prepared before it (after a short fade
// of what it was playing) and waits for the decoding thread's answer.
void AudioDevice::command(std::optional<qint64> seekMs, std::unique_ptr<Source> source, bool dropNext)
{
    if (dropNext)
        revokeNext();
    auto next = std::make_unique<Job>();
    {
        OutputLock lock(*this);
        takeBack();
        ++epoch;
        next->epoch = epoch;
        // The ramp down from what was sounding, taken out of the ring before it is cleared.
        ph.tailFrames = ph.tailPos = 0;
        if (ph.level > 0) {
            int at = ph.blockPos;
            for (int i = 0; ph.tailFrames < ramp; ++i) {
                const FrameBlock *b = blockAt(i);
                if (!b || b->epoch != ph.seenEpoch)
                    break;
                const int n = std::min(ramp - ph.tailFrames, b->frames - at);
                std::memcpy(tail + 2 * ph.tailFrames, b->samples + 2 * at, std::size_t(n) * 2 * sizeof(float));
                ph.tailFrames += n;
                at = 0;
            }
        }
        while (const FrameBlock *b = blockAt(0)) {
            if (b->epoch >= epoch)
                break;
            advance();
        }
        ph.blockPos = 0;
        ph.waitingNext = false;
        ph.ended = false;
        atEnd = false;
        commandedMs = seekMs.value_or(0);
        settle();
    }
    next->source = std::move(source);
    next->close = !seekMs && !next->source;
    next->seekMs = next->source ? std::nullopt : seekMs;
    next->seekSerial = serial;
    {
        std::lock_guard lock(mutex);
        // A seek right after an open: the file not yet taken goes with it.
        if (job && job->source && !next->source && !next->close)
            next->source = std::move(job->source);
        job = std::move(next);
    }
    ring->wakeProducer();
}

void AudioDevice::waitForSound()
{
    std::unique_lock lock(mutex);
    filled.wait_for(lock, std::chrono::milliseconds(kFirstSoundWaitMs), [this] { return readyEpoch >= epoch; });
}

// ---------------------------------------------------------------------------------------
// The decoding thread

void AudioDevice::decodeLoop()
{
    std::unique_ptr<Source> current, previous, next;
    quint64 workEpoch = 0;
    int madeForEpoch = 0;
    quint64 servedGeneration = 0;
    bool refilling = true; // the ring is being filled up, not left to drain
    bool midiPrepared = false;
    std::unique_lock lock(mutex);
    for (;;) {
        // Taken before looking at what there is to do: a wake given after the look ends the
        // sleep below at once.
        const quint32 ticket = ring->producerTicket();
        if (quit)
            break;
        if (job) {
            std::unique_ptr<Job> taken = std::move(job);
            std::unique_ptr<Source> dropped[3];
            workEpoch = taken->epoch;
            madeForEpoch = 0;
            refilling = true;
            if (taken->close || taken->source) {
                dropped[0] = std::move(current);
                dropped[1] = std::move(previous);
                dropped[2] = std::move(next);
                current = std::move(taken->source);
            }
            if (taken->seekMs && current && current->serial != taken->seekSerial && previous
                && previous->serial == taken->seekSerial) {
                // A seek in the file still heard, after the decoding had moved on to the
                // next: that one waits again for its turn, from its start.
                next = std::move(current);
                current = std::move(previous);
                lock.unlock();
                next->rewind(0);
                lock.lock();
            }
            if (taken->seekMs && current) {
                Source *source = current.get();
                lock.unlock();
                source->rewind(*taken->seekMs);
                lock.lock();
            }
            lock.unlock();
            for (auto &source : dropped)
                source.reset();
            lock.lock();
            continue;
        }
        if (servedGeneration != nextGeneration) {
            // What plays next has changed: a file opened for the old answer goes, and the
            // new one opens, unless the callback has begun the old one already.
            servedGeneration = nextGeneration;
            std::unique_ptr<Source> dropped[2];
            if (revokedSerial && next && next->serial == revokedSerial)
                dropped[0] = std::move(next);
            if (revokedSerial && current && current->serial == revokedSerial && previous) {
                dropped[1] = std::move(current);
                current = std::move(previous);
            }
            revokedSerial = 0;
            if (!dropped[0])
                dropped[0] = std::move(next);
            const QString path = nextRequest;
            lock.unlock();
            for (auto &source : dropped)
                source.reset();
            std::unique_ptr<Source> opened;
            if (!path.isEmpty()) {
                try {
                    opened = openSource(path);
                } catch (const DeviceError &e) {
                    // Not queued: the end of the track opens it again and says why.
                    qCDebug(lcMedia, "next file not opened ahead: %s", qPrintable(e.text()));
                }
            }
            lock.lock();
            if (opened && servedGeneration == nextGeneration) {
                ahead.push_back({opened->serial, opened->path, opened->title, opened->lengthMs});
                if (ahead.size() > 4)
                    ahead.erase(ahead.begin());
                allowedNext = opened->serial;
                next = std::move(opened);
            } else if (opened) {
                lock.unlock();
                opened.reset();
                lock.lock();
            }
            servedNext = servedGeneration;
            continue;
        }
        if (current && current->ended && next) {
            // Gapless: the next file's frames follow the last of this one in the ring.
            previous = std::move(current);
            current = std::move(next);
        }
        if (previous && packedSerial(heard) == (current->serial & 0xFFF)) {
            std::unique_ptr<Source> done = std::move(previous);
            lock.unlock();
            done.reset();
            lock.lock();
            continue;
        }
        const bool overlap = previous != nullptr; // the callback may still play the file before
        const bool busy = current && !current->ended;
        FrameBlock *block = nullptr;
        if (busy && overlap) {
            if (ring->filled() < kNextAheadBlocks)
                block = ring->writable();
        } else if (busy) {
            refilling = refilling || ring->filled() <= kRefillMark;
            block = refilling ? ring->writable() : nullptr;
            refilling = block != nullptr;
        }
        if (!block) {
            // The MIDI synthesizer loads while the ring holds what the output needs for a
            // while, never before a command's first sound; so does the look at a file that
            // may be MIDI under another name.
            if (!midiExpected && !expectedFile.isEmpty()) {
                const QString path = std::exchange(expectedFile, QString());
                lock.unlock();
                bool midi = false;
                try {
                    midi = MediaFile::open(path).kind() == media::MediaKind::Midi;
                } catch (const DeviceError &) {
                    // Not playable: its open says why, if it is ever played.
                }
                lock.lock();
                midiExpected = midiExpected || midi;
                continue;
            }
            if (midiExpected && !midiPrepared) {
                midiPrepared = true;
                lock.unlock();
                try {
                    options.prepareMidi(rate, options.soundFont);
                } catch (const DeviceError &e) {
                    // The first MIDI file fails to open with the same reason, and says it.
                    qCDebug(lcMedia, "MIDI not prepared ahead: %s", qPrintable(e.text()));
                }
                lock.lock();
                continue;
            }
            // Nothing to decode: only a command, a next file or the end brings work, and
            // each of them is set under the lock and wakes this thread. An idle player does
            // not wake at all. A full ring wakes it once the output has drained it to the
            // mark; while the callback still plays the end of the file before, it looks
            // again every few milliseconds.
            if (busy && !overlap && ring->askForRoom(kRefillMark))
                continue;
            lock.unlock();
            if (overlap)
                ring->sleepProducer(ticket, std::chrono::milliseconds(kOverlapPollMs));
            else
                ring->sleepProducer(ticket);
            lock.lock();
            continue;
        }
        Source *source = current.get();
        lock.unlock();
        block->epoch = workEpoch;
        block->serial = source->serial;
        block->baseMs = source->baseMs;
        block->offset = source->made;
        block->frames = source->produce(block->samples, FrameBlock::kFrames);
        keepWithinFullScale(block->samples, 2 * qint64(block->frames));
        block->last = source->ended;
        ring->publish();
        lock.lock();
        if (++madeForEpoch == kFirstBlocks || source->ended) {
            readyEpoch = std::max(readyEpoch, workEpoch);
            filled.notify_all();
        }
    }
}

// ---------------------------------------------------------------------------------------
// The output: SDL's callback, the silent clock or PulseAudio's main loop thread, under the
// output's lock.
// It copies, fades and scales; nothing else.

// The block i places behind the one the output plays: given up by the ring already (and
// kept for a take-back), or still in it.
const FrameBlock *AudioDevice::blockAt(int i) const
{
    const quint64 at = ph.block + quint64(i);
    if (at < released)
        return released - at <= history.size() ? history[at % history.size()].get() : nullptr;
    return ring->peek(int(at - released));
}

// Past the block the output plays, which the ring gives up once the output reaches it.
void AudioDevice::advance()
{
    if (ph.block == released)
        releaseBlock();
    ++ph.block;
    ph.blockPos = 0;
}

// The ring's oldest block given up; through PulseAudio it goes into the history, and the
// history's oldest, which no take-back reaches any more, goes to the ring in its place.
void AudioDevice::releaseBlock()
{
    if (history.empty()) {
        ring->release();
    } else {
        std::unique_ptr<FrameBlock> &kept = history[released % history.size()];
        kept = ring->releaseKeeping(std::move(kept));
    }
    ++released;
}

// What the output has played so far, told to the main thread: its position, and the end.
// Through PulseAudio the position moves only while playing, so that a pause or stop,
// whose fade is still to be heard, does not move it back to what is heard meanwhile.
void AudioDevice::publish(const Playhead &p, bool heardLater) const
{
    if (p.seenEpoch != epoch)
        return;
    if (p.heardSerial && (!heardLater || currentMode == MediaMode::Playing))
        heard = p.word;
    if (p.ended) {
        atEnd = true;
        currentMode = MediaMode::Stopped;
    }
}

// The oldest block the current command may play, or nullptr when none is ready.
const FrameBlock *AudioDevice::nextBlock()
{
    for (;;) {
        if (ph.waitingNext && allowedNext.load() == 0) {
            // The next file was dropped after this one's last frame: the end after all.
            ph.waitingNext = false;
            ph.ended = true;
            ph.level = 0;
            return nullptr;
        }
        const FrameBlock *b = blockAt(0);
        if (!b || b->epoch > epoch)
            return nullptr;
        if (b->epoch < epoch) {
            advance();
            continue;
        }
        if (ph.seenEpoch != epoch) {
            ph.seenEpoch = epoch;
            ph.heardSerial = b->serial;
            ph.heardBase = b->baseMs;
            ph.heardFrames = b->offset;
            ph.waitingNext = false;
        }
        if (b->serial != ph.heardSerial) {
            quint64 expected = b->serial;
            if (!ph.waitingNext || !allowedNext.compare_exchange_strong(expected, 0)) {
                advance(); // a next file that was dropped
                continue;
            }
            // Gapless: where the next file starts at another level, the step from this
            // file's last sample to its first glides out over a ramp. A step no larger
            // than the sound's own is left as it is: an album cut into tracks plays
            // sample for sample.
            ph.heardSerial = b->serial;
            ph.accepted = b->serial;
            ph.waitingNext = false;
            ph.junctionLeft = 0;
            for (int c = 0; c < 2 && b->frames > 1; ++c) {
                const float own = std::max(ph.lastStep[c], std::abs(b->samples[2 + c] - b->samples[c]));
                const float jump = ph.lastSample[c] - b->samples[c];
                ph.junction[c] = std::abs(jump) > 2 * own ? jump : 0.0f;
                if (ph.junction[c] != 0.0f)
                    ph.junctionLeft = ramp;
            }
        }
        return b;
    }
}

void AudioDevice::finishBlock(const FrameBlock *block)
{
    const bool last = block->last;
    advance();
    if (!last)
        return;
    if (allowedNext.load() != 0) {
        ph.waitingNext = true;
    } else {
        ph.ended = true;
        ph.level = 0;
    }
}

void AudioDevice::render(float *out, int frames)
{
    callbacks.fetch_add(1, std::memory_order_relaxed);
    const float perLevel = 1.0f / float(ramp);
    int done = 0;
    bool live = false;

    // What was sounding when a command came: it fades out first.
    if (ph.tailPos < ph.tailFrames) {
        const float from = float(ph.level) * perLevel;
        while (done < frames && ph.tailPos < ph.tailFrames) {
            const float g = from * float(ph.tailFrames - ph.tailPos) / float(ph.tailFrames + 1);
            out[2 * done] = tail[2 * ph.tailPos] * g;
            out[2 * done + 1] = tail[2 * ph.tailPos + 1] * g;
            ++done;
            ++ph.tailPos;
        }
    }
    if (ph.tailFrames > 0) {
        ph.level = 0;
        if (ph.tailPos >= ph.tailFrames)
            ph.tailFrames = ph.tailPos = 0;
    }
    const int afterTail = done;

    while (done < frames && ph.tailFrames == 0) {
        const bool playing = currentMode == MediaMode::Playing && !ph.ended;
        if (!playing && ph.level <= 0)
            break;
        const FrameBlock *b = nextBlock();
        if (!b) {
            if (playing)
                ph.level = 0; // an underrun: the sound comes back with a ramp
            break;
        }
        const int target = currentMode == MediaMode::Playing && !ph.ended ? ramp : 0;
        int n = std::min(frames - done, b->frames - ph.blockPos);
        const float *in = b->samples + 2 * ph.blockPos;
        float *o = out + 2 * done;
        if (ph.level == target && ph.junctionLeft == 0) {
            std::memcpy(o, in, std::size_t(n) * 2 * sizeof(float));
        } else {
            for (int i = 0; i < n; ++i) {
                const int next = ph.level < target ? ph.level + 1 : ph.level > target ? ph.level - 1 : ph.level;
                if (next <= 0) {
                    // Faded out: this frame stays in the ring for the resume.
                    ph.level = 0;
                    n = i;
                    break;
                }
                ph.level = next;
                const float g = ph.level == ramp ? 1.0f : float(ph.level) * perLevel;
                float l = in[2 * i], r = in[2 * i + 1];
                if (ph.junctionLeft > 0) {
                    const float k = float(ph.junctionLeft) * perLevel;
                    l += ph.junction[0] * k;
                    r += ph.junction[1] * k;
                    --ph.junctionLeft;
                }
                // A junction's glide may overshoot where the new file starts near full scale.
                o[2 * i] = withinFullScale(l) * g;
                o[2 * i + 1] = withinFullScale(r) * g;
            }
        }
        live = live || n > 0;
        passed(b, in, n);
        done += n;
        if (ph.blockPos >= b->frames)
            finishBlock(b);
        else if (ph.level <= 0 && currentMode != MediaMode::Playing)
            break;
    }
    stampHeard();

    if (live) {
        if (!ph.wasPlaying) { // out of silence: no ramp from an old volume
            const quint32 word = volumeWord;
            ph.gain[0] = float(word & 0xFFFF) / 65535.0f;
            ph.gain[1] = float(word >> 16) / 65535.0f;
        }
        applyVolume(out, done);
    } else if (afterTail > 0) {
        applyVolume(out, afterTail);
    }
    ph.wasPlaying = live && currentMode == MediaMode::Playing;
    std::memset(out + 2 * done, 0, std::size_t(frames - done) * 2 * sizeof(float));
}

// The output has played n frames of block b, from in on: where it stands now, and the
// last frame and step that a junction to the next file is measured against.
void AudioDevice::passed(const FrameBlock *b, const float *in, int n)
{
    if (n > 0) {
        for (int c = 0; c < 2; ++c) {
            const float before = n > 1 ? in[2 * (n - 2) + c] : ph.lastSample[c];
            ph.lastSample[c] = in[2 * (n - 1) + c];
            ph.lastStep[c] = std::abs(ph.lastSample[c] - before);
        }
    }
    ph.blockPos += n;
    ph.heardBase = b->baseMs;
    ph.heardFrames = b->offset + ph.blockPos;
}

void AudioDevice::stampHeard()
{
    if (ph.seenEpoch == epoch && ph.heardSerial)
        ph.word = pack(ph.heardBase + ph.heardFrames * 1000 / rate, ph.heardSerial, epoch);
}

// ---------------------------------------------------------------------------------------
// Through PulseAudio, with its lock held

// A piece that plays as the ring holds it (no fade, ramp or junction under way, the volume
// steady) goes from the ring straight into the server's memory, scaled by the volume as it
// is converted: the same samples as render() and put() would write, in one pass less.
// Returns false, with nothing played, for any other piece.
bool AudioDevice::renderStraight(int frames)
{
    if (ph.tailFrames > 0 || currentMode != MediaMode::Playing || ph.ended || ph.level != ramp || ph.junctionLeft > 0)
        return false;
    const quint32 word = volumeWord;
    const float left = float(word & 0xFFFF) / 65535.0f;
    const float right = float(word >> 16) / 65535.0f;
    if (ph.gain[0] != left || ph.gain[1] != right)
        return false;
    // What nextBlock() settles (blocks skipped, a next file taken up) render() would settle
    // the same way, and a second call finds it settled.
    const FrameBlock *b = nextBlock();
    if (!b || ph.junctionLeft > 0 || b->frames - ph.blockPos < frames)
        return false;
    callbacks.fetch_add(1, std::memory_order_relaxed);
    const float *in = b->samples + 2 * ph.blockPos;
    pulse->put(in, frames, left, right);
    passed(b, in, frames);
    if (ph.blockPos >= b->frames)
        finishBlock(b);
    stampHeard();
    ph.wasPlaying = true;
    return true;
}

// Whether the ring holds the frames of the next piece: while playing, the output writes
// no silence for want of decoded frames into a buffer that it would have to take back.
bool AudioDevice::canRender(int frames) const
{
    if (ph.tailPos < ph.tailFrames || currentMode != MediaMode::Playing || ph.ended)
        return true;
    // The blocks as nextBlock() would take them: a next file dropped is skipped.
    quint64 serialNow = ph.seenEpoch == epoch ? ph.heardSerial : 0;
    bool crossing = ph.waitingNext;
    qint64 have = 0;
    for (int i = 0;; ++i) {
        const FrameBlock *b = blockAt(i);
        if (!b || b->epoch > epoch)
            return false;
        if (b->epoch < epoch)
            continue;
        if (serialNow == 0)
            serialNow = b->serial;
        if (b->serial != serialNow) {
            if (!crossing || b->serial != allowedNext.load())
                continue;
            serialNow = b->serial;
            crossing = false;
        }
        have += b->frames - (i == 0 ? ph.blockPos : 0);
        if (b->last) {
            // The end of the file, unless the next one is still being opened.
            if (allowedNext.load() == 0)
                return askedNext.load() == 0 || servedNext.load() >= askedNext.load();
            crossing = true;
        }
        if (have >= frames)
            return true;
    }
}

// The main loop's thread, when the server asks for frames or a retry is due; and the main
// thread after a command. Writes pieces up to what the server asks for, and over whatever
// a take-back left to be written again.
void AudioDevice::feedPulse()
{
    if (!pulseReady)
        return;
    callbacks.fetch_add(1, std::memory_order_relaxed);
    refreshLocked();
    const std::optional<qint64> played = pulse->playedFrame();
    qint64 at = pulse->written() - pendingBack;
    qint64 want = pulse->writableFrames() + pendingBack;
    bool stalled = false;
    int retryMs = kRetryMs;
    // Whole pieces, and a write a block of the server's: no scrap of a block goes with it.
    const qint64 limit = std::max<qint64>(pulse->blockFrames() / kPieceFrames, 1) * kPieceFrames;
    while (!stalled) {
        // Each piece goes into the server's memory, taken once there is a piece to render:
        // straight from the ring, or rendered into the scratch (which stays in the cache)
        // and converted from there.
        qint64 roomFrames = 0;
        int n = 0;
        while (n + kPieceFrames <= (roomFrames ? roomFrames : limit) && (want - n >= kPieceFrames || at + n < coverUntil)) {
            if (!canRender(kPieceFrames)) {
                // Frames written before a take-back are due at the sink: silence covers them.
                const qint64 slack = at + n - (played ? *played + pulse->mixedAheadFrames() : 0);
                if (at + n >= coverUntil || slack > kCoverSlackFrames) {
                    stalled = true;
                    if (played && at + n - *played > kPlentyFrames)
                        retryMs = kPlentyRetryMs; // the decoding thread refills the ring meanwhile
                    if (at + n < coverUntil)
                        retryMs = std::min(retryMs, std::max<int>(1, int((slack - kCoverSlackFrames) * 1000 / rate)));
                    break;
                }
            }
            if (roomFrames == 0) {
                roomFrames = pulse->beginWrite(limit) / kPieceFrames * kPieceFrames;
                if (roomFrames == 0)
                    break;
            }
            if (!renderStraight(kPieceFrames)) {
                render(scratch.data(), kPieceFrames);
                pulse->put(scratch.data(), kPieceFrames);
            }
            n += kPieceFrames;
            if (pieceCount == kPieces) {
                pieceFirst = (pieceFirst + 1) % kPieces;
                --pieceCount;
            }
            pieces[std::size_t((pieceFirst + pieceCount) % kPieces)] = {at + n, ph};
            ++pieceCount;
        }
        if (n == 0 || !pulse->commitWrite(pendingBack)) {
            pulse->cancelWrite();
            break;
        }
        pendingBack = 0;
        at += n;
        want -= n;
        if (n + kPieceFrames <= roomFrames)
            break; // all that was asked for
    }
    if (at >= coverUntil)
        coverUntil = 0;
    if (stalled) {
        // Blocks ahead of the output may leave the ring early, kept in the history: a
        // next file dropped after the output had written into it would hold the ring
        // until the output passed it, and the decoding thread would wait for room for
        // the file asked instead.
        const quint64 oldest = pieceCount > 0 ? pieces[std::size_t(pieceFirst)].after.block : ph.block;
        while (!history.empty() && released + 1 - std::min(oldest, ph.block) < history.size() && ring->readable())
            releaseBlock();
        pulse->wakeIn(retryMs);
    }
}

// Tells the main thread what the sink plays now, and forgets the pieces before it.
void AudioDevice::refreshLocked() const
{
    if (!pulseReady)
        return;
    const std::optional<qint64> played = pulse->playedFrame();
    if (!played)
        return;
    lastPlayed = *played;
    int at = -1;
    for (int i = 0; i < pieceCount && pieces[std::size_t((pieceFirst + i) % kPieces)].end <= lastPlayed; ++i)
        at = i;
    if (at < 0)
        return;
    publish(pieces[std::size_t((pieceFirst + at) % kPieces)].after, true);
    pieceFirst = (pieceFirst + at) % kPieces;
    pieceCount -= at;
}

// Asked several times a tick (the position, the mode, the files started): the sink moves
// on by less than a millisecond meanwhile, and the server's lock is taken once.
void AudioDevice::refresh() const
{
    if (!pulse)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - refreshedAt < std::chrono::milliseconds(1))
        return;
    refreshedAt = now;
    OutputLock lock(*this);
    refreshLocked();
}

// Before a command: takes back what is written past the sink's mixing point, and sets the
// device back to how it stood there, so that what follows is the command's.
void AudioDevice::takeBack()
{
    if (!pulseReady)
        return;
    refreshLocked();
    const qint64 at = pulse->written() - pendingBack;
    const std::optional<qint64> played = pulse->playedFrame();
    const qint64 from = (played ? *played : lastPlayed) + pulse->mixedAheadFrames() + kTakeBackMarginMs * rate / 1000;
    if (from >= at)
        return;
    for (int i = 0; i < pieceCount; ++i) {
        const Piece &piece = pieces[std::size_t((pieceFirst + i) % kPieces)];
        if (piece.end < from)
            continue;
        // The blocks it played from then on are gone if too many went by since.
        if (released - piece.after.block > history.size())
            return;
        restore(i);
        coverUntil = std::max(coverUntil, at);
        return;
    }
}

// The device as it stood after piece i, the pieces after it forgotten.
void AudioDevice::restore(int i)
{
    const Piece &piece = pieces[std::size_t((pieceFirst + i) % kPieces)];
    const quint64 latest = ph.accepted;
    ph = piece.after;
    if (ph.accepted != latest) {
        // The next file it ran into is not heard yet: it may still follow, or be dropped.
        quint64 none = 0;
        allowedNext.compare_exchange_strong(none, latest);
    }
    pendingBack = pulse->written() - piece.end;
    pieceCount = i + 1;
}

// After a command: the piece that ends where the output stands holds the state the
// command left, for a take-back to come back to; and what follows is written now.
void AudioDevice::settle()
{
    if (!pulseReady)
        return;
    if (pieceCount > 0) {
        Piece &last = pieces[std::size_t((pieceFirst + pieceCount - 1) % kPieces)];
        if (last.end == pulse->written() - pendingBack)
            last.after = ph;
    }
    feedPulse();
}

void AudioDevice::applyVolume(float *out, int frames)
{
    const quint32 word = volumeWord;
    const float target[2] = {float(word & 0xFFFF) / 65535.0f, float(word >> 16) / 65535.0f};
    const float step = float(1.0 / (kRampSeconds * rate));
    for (int channel = 0; channel < 2; ++channel) {
        float g = ph.gain[channel];
        if (g == 1.0f && target[channel] == 1.0f)
            continue;
        for (int i = 0; i < frames; ++i) {
            if (g < target[channel])
                g = std::min(g + step, target[channel]);
            else if (g > target[channel])
                g = std::max(g - step, target[channel]);
            out[2 * i + channel] *= g;
        }
        ph.gain[channel] = g;
    }
}

std::unique_ptr<AudioDevice> createAudioDevice() { return std::make_unique<AudioDevice>(); }

} // namespace orvik
