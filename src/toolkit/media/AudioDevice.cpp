// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDevice.h"

#include "Decoder.h"
#include "DecodingThread.h"
#include "FrameRing.h"
#include "FullScale.h"
#include "HeardWord.h"
#include "MediaLog.h"
#include "OutputThread.h"
#include "PulseOutput.h"
#include "Renderer.h"
#include "SilentOutput.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orvik {
namespace {

// The silent clock's period, as SDL's file and silent drivers have it.
constexpr int kPlainOutputFrames = 1024;
// 192 blocks of 512 frames, about 2.2 s decoded ahead: a slow read does not drop out, and
// what a PulseAudio server asks for at once (about 1.95 s) is there in one go.
constexpr int kRingBlocks = 192;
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

AudioDevice::AudioDevice(AudioDeviceOptions given)
    : options(std::move(given)), ring(std::make_unique<FrameRing>(kRingBlocks))
{
    if (!options.openDecoder)
        options.openDecoder = &openDecoder;
    if (!options.prepareMidi)
        options.prepareMidi = &prepareMidiSynth;
    outputs = std::make_unique<OutputThread>([this] { outputAnswered(); }, options.openOutput);
    // SDL's audio and the output itself start on the first play(): a player that only
    // starts up, or only shows its playlist, neither waits for them nor wakes for sound.
    idle.setSingleShot(true);
    idle.setInterval(std::max(0, options.idleCloseMs));
    QObject::connect(&idle, &QTimer::timeout, [this] { closeOutput(); });
    watch.setInterval(kWatchMs);
    QObject::connect(&watch, &QTimer::timeout, [this] { watchOutput(); });
    decoding = std::make_unique<DecodingThread>(
        DecodingThread::Options{rate, options.soundFont, options.openDecoder, options.prepareMidi}, *ring, heard);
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
    decoding.reset();
}

// ---------------------------------------------------------------------------------------
// The output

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
        ph.sound.level = 0; // no callback runs now: the return starts with a ramp
        failedTries = 0;
        nextTry = {};
    }
    // No output, or the silent one: a real output may have come since.
    if (std::chrono::steady_clock::now() >= nextTry)
        requestOutput(false);
}

// ---------------------------------------------------------------------------------------
// The main thread's calls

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
    std::unique_ptr<Source> source = decoding->openSource(name);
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

void AudioDevice::expectMidi() { decoding->expectMidi(); }
void AudioDevice::expectFile(const QString &path) { decoding->expectFile(path); }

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
    const std::optional<AheadFile> file = decoding->aheadFile(packedSerial(word), serial);
    if (!file)
        return;
    serial = file->serial;
    playingPath = file->path;
    name = file->path;
    lengthMs = file->lengthMs;
    title = file->title;
    ++started;
    nextName.clear();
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
    decoding->askNext(path);
    settle();
}

// Under the lock, when playing stops: the callback fades out over the frames it has
// next, and the position stands where that fade ends.
void AudioDevice::hold()
{
    if (ph.seenEpoch != epoch || ph.sound.level <= 0)
        return;
    heard = packHeard(ph.heardBase + (ph.heardFrames + ph.sound.level - 1) * 1000 / rate, ph.heardSerial, epoch);
}

// A new command: the callback drops every frame prepared before it (after a short fade
// of what it was playing) and waits for the decoding thread's answer.
void AudioDevice::command(std::optional<qint64> seekMs, std::unique_ptr<Source> source, bool dropNext)
{
    if (dropNext)
        revokeNext();
    auto next = std::make_unique<DecodeJob>();
    {
        OutputLock lock(*this);
        takeBack();
        ++epoch;
        next->epoch = epoch;
        // The ramp down from what was sounding, taken out of the ring before it is cleared.
        ph.sound.tailFrames = ph.sound.tailPos = 0;
        if (ph.sound.level > 0) {
            int at = ph.blockPos;
            for (int i = 0; ph.sound.tailFrames < renderer.ramp(); ++i) {
                const FrameBlock *b = blockAt(i);
                if (!b || b->epoch != ph.seenEpoch)
                    break;
                const int n = std::min(renderer.ramp() - ph.sound.tailFrames, b->frames - at);
                std::memcpy(tail + 2 * ph.sound.tailFrames, b->samples + 2 * at, std::size_t(n) * 2 * sizeof(float));
                ph.sound.tailFrames += n;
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
    decoding->submit(std::move(next));
}

void AudioDevice::waitForSound() { decoding->waitForFirstSound(epoch, std::chrono::milliseconds(kFirstSoundWaitMs)); }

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
        if (ph.waitingNext && decoding->allowedNext.load() == 0) {
            // The next file was dropped after this one's last frame: the end after all.
            ph.waitingNext = false;
            ph.ended = true;
            ph.sound.level = 0;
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
            if (!ph.waitingNext || !decoding->allowedNext.compare_exchange_strong(expected, 0)) {
                advance(); // a next file that was dropped
                continue;
            }
            // Gapless: the step between the files glides out (Renderer::join).
            ph.heardSerial = b->serial;
            ph.accepted = b->serial;
            ph.waitingNext = false;
            renderer.join(ph.sound, b->samples, b->frames);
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
    if (decoding->allowedNext.load() != 0) {
        ph.waitingNext = true;
    } else {
        ph.ended = true;
        ph.sound.level = 0;
    }
}

void AudioDevice::render(float *out, int frames)
{
    callbacks.fetch_add(1, std::memory_order_relaxed);
    // What was sounding when a command came: it fades out first.
    int done = renderer.fadeTail(ph.sound, tail, out, frames);
    const int afterTail = done;
    bool live = false;
    while (done < frames && ph.sound.tailFrames == 0) {
        const bool playing = currentMode == MediaMode::Playing && !ph.ended;
        if (!playing && ph.sound.level <= 0)
            break;
        const FrameBlock *b = nextBlock();
        if (!b) {
            if (playing)
                ph.sound.level = 0; // an underrun: the sound comes back with a ramp
            break;
        }
        const float *in = b->samples + 2 * ph.blockPos;
        // Faded out, the frames left stay in the ring for the resume.
        const int n = renderer.play(ph.sound, in, out + 2 * done, std::min(frames - done, b->frames - ph.blockPos),
                                    currentMode == MediaMode::Playing && !ph.ended);
        live = live || n > 0;
        passed(b, in, n);
        done += n;
        if (ph.blockPos >= b->frames)
            finishBlock(b);
        else if (ph.sound.level <= 0 && currentMode != MediaMode::Playing)
            break;
    }
    stampHeard();

    // Out of silence the sound starts at the volume, with no glide from an old one.
    if (live)
        renderer.applyVolume(ph.sound, out, done, volumeWord, !ph.wasPlaying);
    else if (afterTail > 0)
        renderer.applyVolume(ph.sound, out, afterTail, volumeWord, false);
    ph.wasPlaying = live && currentMode == MediaMode::Playing;
    std::memset(out + 2 * done, 0, std::size_t(frames - done) * 2 * sizeof(float));
}

// The output has played n frames of block b, from in on: where it stands now, and the
// last frame and step that a junction to the next file is measured against.
void AudioDevice::passed(const FrameBlock *b, const float *in, int n)
{
    Renderer::passed(ph.sound, in, n);
    ph.blockPos += n;
    ph.heardBase = b->baseMs;
    ph.heardFrames = b->offset + ph.blockPos;
}

void AudioDevice::stampHeard()
{
    if (ph.seenEpoch == epoch && ph.heardSerial)
        ph.word = packHeard(ph.heardBase + ph.heardFrames * 1000 / rate, ph.heardSerial, epoch);
}

// ---------------------------------------------------------------------------------------
// Through PulseAudio, with its lock held

// A piece that plays as the ring holds it (no fade, ramp or junction under way, the volume
// steady) goes from the ring straight into the server's memory, scaled by the volume as it
// is converted: the same samples as render() and put() would write, in one pass less.
// Returns false, with nothing played, for any other piece.
bool AudioDevice::renderStraight(int frames)
{
    if (!renderer.steady(ph.sound) || currentMode != MediaMode::Playing || ph.ended)
        return false;
    const quint32 word = volumeWord;
    const float left = Renderer::leftGain(word);
    const float right = Renderer::rightGain(word);
    if (ph.sound.gain[0] != left || ph.sound.gain[1] != right)
        return false;
    // What nextBlock() settles (blocks skipped, a next file taken up) render() would settle
    // the same way, and a second call finds it settled.
    const FrameBlock *b = nextBlock();
    if (!b || ph.sound.junctionLeft > 0 || b->frames - ph.blockPos < frames)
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
    if (ph.sound.tailPos < ph.sound.tailFrames || currentMode != MediaMode::Playing || ph.ended)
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
            if (!crossing || b->serial != decoding->allowedNext.load())
                continue;
            serialNow = b->serial;
            crossing = false;
        }
        have += b->frames - (i == 0 ? ph.blockPos : 0);
        if (b->last) {
            // The end of the file, unless the next one is still being opened.
            if (decoding->allowedNext.load() == 0)
                return decoding->askedNext.load() == 0 || decoding->servedNext.load() >= decoding->askedNext.load();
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
        decoding->allowedNext.compare_exchange_strong(none, latest);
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

std::unique_ptr<AudioDevice> createAudioDevice() { return std::make_unique<AudioDevice>(); }

} // namespace orvik
