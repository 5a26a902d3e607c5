// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDevice.h"

#include "AudioOutput.h"

#include "Decoder.h"
#include "DecodingThread.h"
#include "FrameRing.h"
#include "FullScale.h"
#include "PackedHeard.h"
#include "MediaLog.h"
#include "OutputThread.h"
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
// How often a playing device looks whether its file has played out, to close the output
// a while later.
constexpr int kWatchMs = 1000;
// How often a playing device looks at an output that does not say when it is lost (SDL's
// PipeWire driver), and how many looks in a row that saw no callback make it lost: the
// driver asks every period (about 46 ms), so 600 ms without a call is a server gone, not
// a busy one.
constexpr int kStallWatchMs = 200;
constexpr int kStalledWatches = 3;
// Tries of a real output after a failed open: every second for a few tries, then less and
// less often, so that a server that refuses the player is not asked every second for ever.
// After a loss it is tried at once and every half second for a few tries first: a server
// that restarts is back within about a second.
constexpr int kQuickTries = 3;
constexpr int kQuickRetryMs = 500;
constexpr int kEagerTries = 5;
constexpr int kEagerRetryMs = 1000;
constexpr int kLongestRetryMs = 8000;
// The longest play() waits for the decoding thread's first frames.
constexpr int kFirstSoundWaitMs = 200;

// Only a desktop's sound menu shows the stream's name.
bool namesStreams(const QString &driver) { return driver == u"pulseaudio" || driver == u"pipewire"; }

// The wait before the next try, after tries failed ones in a row (since a loss, when
// afterLoss).
int retryDelayMs(int tries, bool afterLoss)
{
    if (afterLoss && tries <= kQuickTries)
        return kQuickRetryMs;
    const int slow = afterLoss ? tries - kQuickTries : tries;
    if (slow <= kEagerTries)
        return kEagerRetryMs;
    return std::min(kLongestRetryMs, kEagerRetryMs << std::min(slow - kEagerTries, 4));
}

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

AudioDevice::AudioDevice(AudioDeviceOptions given) : options(std::move(given)), ring(std::make_unique<FrameRing>(kRingBlocks))
{
    if (!options.openDecoder)
        options.openDecoder = [](const QString &path, int outputRate, const QString &soundFont) {
            return openDecoder(path, outputRate, soundFont);
        };
    if (!options.prepareMidi)
        options.prepareMidi = &prepareMidiSynth;
    outputs = std::make_unique<OutputThread>([this] { outputAnswered(); }, options.openOutput);
    // SDL's audio and the output itself start on the first play(): a player that only
    // starts up, or only shows its playlist, neither waits for them nor wakes for sound.
    idle.setSingleShot(true);
    idle.setInterval(std::max(0, options.idleCloseMs));
    QObject::connect(&idle, &QTimer::timeout, [this] { closeOutput(); });
    QObject::connect(&watch, &QTimer::timeout, [this] { watchOutput(); });
    retry.setSingleShot(true);
    QObject::connect(&retry, &QTimer::timeout, [this] { retryOutput(); });
    lossNotice.setSingleShot(true);
    lossNotice.setInterval(0);
    QObject::connect(&lossNotice, &QTimer::timeout, [this] { outputLost(); });
    decoding = std::make_unique<DecodingThread>(
        DecodingThread::Options{rate, options.soundFont, options.openDecoder, options.prepareMidi}, *ring, heard,
        [this] { followNextFile(); });
}

AudioDevice::~AudioDevice()
{
    close();
    idle.stop();
    watch.stop();
    retry.stop();
    if (output)
        detachOutput(false, false);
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
        ++failedTries;
        if (!std::exchange(lost, true))
            qCWarning(lcMedia, "no sound output (%s); playing in silence", qPrintable(answer->reason));
        if (!output && silenceWhenNone && wanted)
            attachOutput(std::make_unique<SilentOutput>(rate, kPlainOutputFrames));
        retry.start(retryDelayMs(failedTries, sinceLoss));
        return;
    }
    if (!wanted) { // stopped and idle meanwhile
        outputs->close(std::move(answer->output));
        return;
    }
    if (output)
        detachOutput(false, false); // the silent clock, or a stream named for another track
    driver = answer->output->driver();
    qCDebug(lcMedia, "output open (%s)", qPrintable(driver));
    failedTries = 0;
    sinceLoss = false;
    attachOutput(std::move(answer->output));
    if (std::exchange(lost, false))
        qCWarning(lcMedia, "sound output back (%s)", qPrintable(driver));
}

// Makes out the device's output, and starts it.
void AudioDevice::attachOutput(std::unique_ptr<AudioOutput> opened)
{
    output = std::move(opened);
    ahead = output->holdsAhead();
    watchedCallbacks = callbacks;
    stalledWatches = 0;
    // Called by the output's thread with the output's lock held, never once it is
    // detached; the device answers on the main thread, in a queued call that carries
    // nothing (as Qt's event queue locks in ways ThreadSanitizer cannot follow).
    auto lostNow = [this] { QMetaObject::invokeMethod(&lossNotice, "start", Qt::QueuedConnection); };
    if (ahead) {
        {
            OutputLock lock(*this);
            output->setGains(Renderer::leftGain(volumeWord), Renderer::rightGain(volumeWord));
        }
        output->attach({[this](float *out, int frames) { render(out, frames); },
                        [this](int frames) { return soundReady(frames); }, [this] { return markOf(playhead); },
                        [this](const PlayedMark &mark) { reportPlayhead(mark); }, lostNow});
    } else {
        output->attach({[this](float *out, int frames) {
                            render(out, frames);
                            reportPlayhead(markOf(playhead));
                        },
                        {},
                        {},
                        {},
                        lostNow});
    }
    // Lost before it was attached: no call tells it.
    if (output->failed())
        lossNotice.start();
    output->start();
    if (currentMode == MediaMode::Playing)
        watchWhilePlaying();
}

// Detaches the output and hands it to the output thread to close. Idle: what was written
// has been heard, and the device stands where the output stops. Lost while playing: an
// output that held sound ahead goes back to what was last heard, to go on from there.
void AudioDevice::detachOutput(bool lostWhilePlaying, bool forgetDriver)
{
    const bool wentBack = ahead && lostWhilePlaying;
    const quint64 heardNow = heard;
    output->attach({});
    outputs->close(std::move(output), forgetDriver);
    ahead = false;
    playhead.wasPlaying = false;
    if (wentBack)
        command(packedEpoch(heardNow) == (epoch & 0xFFF) && packedSerial(heardNow) == (serial & 0xFFF) ? packedMs(heardNow)
                                                                                                       : commandedMs,
                nullptr, false);
}

void AudioDevice::closeOutput()
{
    if (currentMode == MediaMode::Playing)
        return;
    wanted = false;
    if (output)
        detachOutput(false, false);
}

void AudioDevice::startOutput(bool on)
{
    if (on) {
        idle.stop();
        wanted = true;
        // Every play tries the real output again.
        if (!output || !output->real())
            requestOutput(!output);
        watchWhilePlaying();
    } else {
        watch.stop();
        // The output plays on in silence for a while, so that the sound fades out; only an
        // event loop can run the timer that closes it, and without one it stays open.
        if (options.idleCloseMs >= 0 && QCoreApplication::instance())
            idle.start();
    }
}

// While playing the device looks now and then whether the file has played out; an output
// that does not say when it is lost it looks at more often.
void AudioDevice::watchWhilePlaying()
{
    watchedCallbacks = callbacks;
    stalledWatches = 0;
    watch.start(output && output->real() && !output->reportsLoss() ? kStallWatchMs : kWatchMs);
}

// Main thread, while playing: a file that has played out lets the output close a while
// later; an output that does not say when it is lost and has stopped calling is lost.
void AudioDevice::watchOutput()
{
    if (currentMode != MediaMode::Playing) {
        watch.stop();
        if (options.idleCloseMs >= 0 && QCoreApplication::instance())
            idle.start();
        return;
    }
    if (!output || !output->real() || output->reportsLoss())
        return;
    const quint64 now = callbacks;
    stalledWatches = now == watchedCallbacks ? stalledWatches + 1 : 0;
    watchedCallbacks = now;
    if (stalledWatches >= kStalledWatches)
        loseOutput();
}

// Main thread, once an output has said that it is lost: the notice may come after that
// output was let go, for another reason, or replaced.
void AudioDevice::outputLost()
{
    if (output && output->real() && output->failed())
        loseOutput();
}

// The sound server went away: the track stands where it was heard, until an output takes
// the sound again, which is tried at once while playing. SDL's audio starts anew for it,
// since a driver may keep its connection to the server that went.
void AudioDevice::loseOutput()
{
    qCWarning(lcMedia, "sound output lost (%s)", qPrintable(driver));
    lost = true;
    const bool playing = currentMode == MediaMode::Playing;
    detachOutput(playing, !ahead);
    playhead.sound.level = 0; // no callback runs now: the return starts with a ramp
    failedTries = 0;
    sinceLoss = true;
    retry.stop();
    if (playing) {
        requestOutput(false);
        watchWhilePlaying();
    } else {
        wanted = false; // the next play opens one
    }
}

// The back-off's next try, while playing without a real output.
void AudioDevice::retryOutput()
{
    if (currentMode == MediaMode::Playing && (!output || !output->real()))
        requestOutput(false);
}

// ---------------------------------------------------------------------------------------
// The main thread's calls

void AudioDevice::setFileName(const QString &path) { name = path; }
QString AudioDevice::fileName() const { return name; }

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
    followNextFile();
    if (position() >= lengthMs)
        command(0, nullptr, false);
    waitForSound();
    qCDebug(lcMedia, "play: the first sound is decoded");
    // SDL names a stream only when it opens: another track gets a stream of its own.
    if (output && output->real() && namesStreams(driver) && title != streamTitle) {
        bool renamed = false;
        {
            OutputLock lock(*this);
            renamed = output->rename(title);
        }
        if (renamed)
            streamTitle = title;
        else
            detachOutput(false, false);
    }
    {
        OutputLock lock(*this);
        // What the output queued while it stood (silence) gives way to the sound.
        if (currentMode != MediaMode::Playing)
            cutOutput();
        currentMode = MediaMode::Playing;
    }
    startOutput(true);
}

void AudioDevice::stop()
{
    requireOpen();
    revokeNext();
    std::optional<std::optional<qint64>> held;
    {
        OutputLock lock(*this);
        if (currentMode == MediaMode::Playing)
            held = fadeOutPlaying();
        currentMode = MediaMode::Stopped;
    }
    if (held)
        holdWhereHeard(*held);
    startOutput(false);
}

void AudioDevice::pause()
{
    requireOpen();
    bool resumed = false;
    std::optional<std::optional<qint64>> held;
    {
        OutputLock lock(*this);
        if (currentMode == MediaMode::Playing) {
            held = fadeOutPlaying();
            currentMode = MediaMode::Paused;
        } else if (currentMode == MediaMode::Paused) {
            cutOutput();
            currentMode = MediaMode::Playing;
            resumed = true;
        }
    }
    if (held)
        holdWhereHeard(*held);
    if (resumed)
        startOutput(true);
    else if (currentMode == MediaMode::Paused)
        startOutput(false);
}

std::optional<std::optional<qint64>> AudioDevice::fadeOutPlaying()
{
    if (ahead)
        return cutOutput();
    holdAtFadeEnd();
    return std::nullopt;
}

// Through an output that holds sound ahead the device has rendered past what was heard
// when playing stopped: it goes back there, for the resume to start where the sound faded.
void AudioDevice::holdWhereHeard(std::optional<qint64> heardMs) { command(heardMs.value_or(commandedMs), nullptr, false); }

qint64 AudioDevice::length() const
{
    requireOpen();
    return lengthMs;
}

void AudioDevice::setPosition(qint64 ms)
{
    requireOpen();
    followNextFile();
    command(std::clamp<qint64>(ms, 0, lengthMs), nullptr, false);
}

qint64 AudioDevice::position() const
{
    if (currentMode == MediaMode::NotOpen)
        return 0;
    if (atEnd)
        return lengthMs;
    quint64 heardNow = heard;
    if (ahead) {
        // What the sink plays this moment; the output tells the rest of the device only once
        // a request.
        OutputLock lock(*this);
        if (const std::optional<PlayedMark> mark = output->heardNow(); mark && mark->known && mark->epoch == epoch) {
            // The file played out, or the next one begun but not yet followed.
            if (mark->ended || packedSerial(mark->packedHeard) != (serial & 0xFFF))
                return lengthMs;
            heardNow = mark->packedHeard;
        }
    }
    if (packedEpoch(heardNow) != (epoch & 0xFFF))
        return commandedMs;
    // Within a few milliseconds of the output's start of the next file, before it is
    // promoted: already the next file's position, which is short of this one's length.
    return std::min(lengthMs, packedMs(heardNow));
}

MediaMode AudioDevice::mode() const { return currentMode; }

// Takes effect within a few milliseconds of output (through PulseAudio: of what the sink
// has mixed), ramped.
void AudioDevice::setVolume(quint32 packedVolume)
{
    OutputLock lock(*this);
    volumeWord = packedVolume;
    if (ahead)
        output->setGains(Renderer::leftGain(packedVolume), Renderer::rightGain(packedVolume));
}

void AudioDevice::setNextFileName(const QString &path)
{
    if (currentMode == MediaMode::NotOpen || path == nextName)
        return;
    replaceNext(path);
}

quint64 AudioDevice::filesStarted() const { return started; }

void AudioDevice::expectMidi()
{
    outputs->loadAhead();
    decoding->expectMidi();
}
void AudioDevice::expectFile(const QString &path)
{
    outputs->loadAhead();
    decoding->expectFile(path);
}

void AudioDevice::requireOpen() const
{
    if (currentMode == MediaMode::NotOpen)
        throw DeviceError(QString::fromLatin1(kNoDeviceOpen));
}

// Once the output plays a file opened ahead, the device's file, length and position are
// that file's: at the decoding thread's word that the output has begun it, and before a
// command.
void AudioDevice::followNextFile()
{
    const quint64 heardNow = heard;
    if (currentMode == MediaMode::NotOpen || packedEpoch(heardNow) != (epoch & 0xFFF)
        || packedSerial(heardNow) == (serial & 0xFFF))
        return;
    const std::optional<AheadFile> file = decoding->aheadFile(packedSerial(heardNow), serial);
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
void AudioDevice::replaceNext(const QString &path)
{
    nextName = path;
    OutputLock held(*this);
    decoding->askNext(path);
}

// Under the lock, when playing stops: the callback fades out over the frames it has
// next, and the position stands where that fade ends.
void AudioDevice::holdAtFadeEnd()
{
    if (playhead.seenEpoch != epoch || playhead.sound.level <= 0)
        return;
    heard = packHeard(playhead.heardBase + (playhead.heardFrames + playhead.sound.level - 1) * 1000 / rate, playhead.heardSerial,
                      epoch);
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
        cutOutput();
        ++epoch;
        next->epoch = epoch;
        // The ramp down from what was sounding, taken out of the ring before it is cleared.
        // An output that holds sound ahead fades what is heard itself.
        playhead.sound.tailFrames = playhead.sound.tailPos = 0;
        if (ahead)
            playhead.sound.level = 0;
        if (playhead.sound.level > 0) {
            int at = playhead.blockPos;
            for (int i = 0; playhead.sound.tailFrames < renderer.ramp(); ++i) {
                const FrameBlock *b = blockAt(i);
                if (!b || b->epoch != playhead.seenEpoch)
                    break;
                const int n = std::min(renderer.ramp() - playhead.sound.tailFrames, b->frames - at);
                std::memcpy(tail + 2 * playhead.sound.tailFrames, b->samples + 2 * at, std::size_t(n) * 2 * sizeof(float));
                playhead.sound.tailFrames += n;
                at = 0;
            }
        }
        while (const FrameBlock *b = blockAt(0)) {
            if (b->epoch >= epoch)
                break;
            advance();
        }
        playhead.blockPos = 0;
        playhead.waitingNext = false;
        playhead.ended = false;
        atEnd = false;
        commandedMs = seekMs.value_or(0);
    }
    next->source = std::move(source);
    next->close = !seekMs && !next->source;
    next->seekMs = next->source ? std::nullopt : seekMs;
    next->seekSerial = serial;
    decoding->submit(std::move(next));
}

void AudioDevice::waitForSound() { decoding->waitForFirstSound(epoch, std::chrono::milliseconds(kFirstSoundWaitMs)); }

// At a command, through an output that holds sound ahead: it fades out what is heard and
// drops the rest. Returns the position heard where the fade begins, when it is of the
// file the device has now.
std::optional<qint64> AudioDevice::cutOutput()
{
    if (!ahead)
        return std::nullopt;
    const std::optional<PlayedMark> mark = output->cutToHeard();
    if (!mark || !mark->known || mark->epoch != epoch || packedSerial(mark->packedHeard) != (serial & 0xFFF))
        return std::nullopt;
    return packedMs(mark->packedHeard);
}

std::unique_ptr<AudioDevice> createAudioDevice() { return std::make_unique<AudioDevice>(); }

} // namespace orvik
