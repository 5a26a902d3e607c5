// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device as its output calls it: SDL's callback, the silent clock or PulseAudio's
// main loop thread, with the output's lock held. It copies, fades and scales; nothing else.
#include "AudioDevice.h"

#include "AudioOutput.h"
#include "DecodingThread.h"
#include "FrameRing.h"
#include "PackedHeard.h"

#include <cstring>

namespace orvik {
namespace {

// Through an output that holds sound ahead, the next file is rendered once what is heard
// is this near the end of the file before it.
constexpr qint64 kNextFileLeadMs = 300;

} // namespace

// The block i places behind the one the output plays: given up by the ring already (and
// kept for a take-back), or still in it.
const FrameBlock *AudioDevice::blockAt(int i) const
{
    const quint64 at = playhead.block + quint64(i);
    return at < released ? nullptr : ring->peek(int(at - released));
}

// Past the block the output plays, which the ring gives up once the output reaches it.
void AudioDevice::advance()
{
    if (playhead.block == released)
        releaseBlock();
    ++playhead.block;
    playhead.blockPos = 0;
}

// The ring's oldest block given up.
void AudioDevice::releaseBlock()
{
    ring->release();
    ++released;
}

PlayedMark AudioDevice::markOf(const Playhead &p) const { return {p.seenEpoch, p.packedHeard, p.heardSerial != 0, p.ended}; }

// What the output has played so far, told to the main thread: its position, and the end.
void AudioDevice::reportPlayhead(const PlayedMark &mark)
{
    if (mark.epoch != epoch)
        return;
    if (mark.known)
        heard = mark.packedHeard;
    if (mark.ended) {
        atEnd = true;
        currentMode = MediaMode::Stopped;
    }
}

// How many of the next frames the ring holds while playing: an output that holds sound
// ahead queues no silence for want of decoded frames (after a command, while the decoding
// thread seeks; at the end of a file, while the next one opens), which would be heard as
// a gap. The next file follows only once the end of the one before is nearly heard.
int AudioDevice::soundReady(int frames)
{
    if (playhead.sound.tailPos < playhead.sound.tailFrames || currentMode != MediaMode::Playing || playhead.ended)
        return frames;
    const quint64 allowed = decoding->allowedNext.load();
    if (playhead.waitingNext && allowed != 0) {
        // A next file dropped after this one's end is passed now, so that the decoding
        // thread has room for the one asked instead.
        while (const FrameBlock *b = blockAt(0)) {
            if (b->epoch > epoch || (b->epoch == epoch && b->serial == allowed))
                break;
            advance();
        }
        if (!nearTheEnd())
            return 0;
    }
    // The blocks as nextBlock() would take them: a next file dropped is skipped.
    quint64 serialNow = playhead.seenEpoch == epoch ? playhead.heardSerial : 0;
    bool crossing = playhead.waitingNext;
    qint64 have = 0;
    for (int i = 0;; ++i) {
        const FrameBlock *b = blockAt(i);
        if (!b || b->epoch > epoch)
            return int(have);
        if (b->epoch < epoch)
            continue;
        if (serialNow == 0)
            serialNow = b->serial;
        if (b->serial != serialNow) {
            if (!crossing || b->serial != allowed)
                continue;
            serialNow = b->serial;
            crossing = false;
        }
        have += b->frames - (i == 0 ? playhead.blockPos : 0);
        if (have >= frames)
            return frames;
        if (b->last) {
            // The end of the file, unless the next one is still being opened.
            if (allowed == 0)
                return decoding->askedNext.load() == 0 || decoding->servedNext.load() >= decoding->askedNext.load() ? frames : 0;
            crossing = true;
            if (!nearTheEnd())
                return int(have);
        }
    }
}

// Whether what is heard is near enough the end of the file rendered that the next file
// may follow it into the output: a next file changed before then is never heard. Near
// enough that the output, which looks again every few tens of milliseconds, still writes
// the next file well before the sink mixes the end of this one.
bool AudioDevice::nearTheEnd() const
{
    const std::optional<PlayedMark> mark = output->heardNow();
    if (!mark || !mark->known || mark->epoch != epoch || packedSerial(mark->packedHeard) != (playhead.heardSerial & 0xFFF))
        return true;
    const qint64 renderedMs = playhead.heardBase + playhead.heardFrames * 1000 / rate;
    return renderedMs - packedMs(mark->packedHeard) <= kNextFileLeadMs;
}

// The oldest block the current command may play, or nullptr when none is ready.
const FrameBlock *AudioDevice::nextBlock()
{
    for (;;) {
        if (playhead.waitingNext && decoding->allowedNext.load() == 0) {
            // The next file was dropped after this one's last frame: the end after all.
            playhead.waitingNext = false;
            playhead.ended = true;
            playhead.sound.level = 0;
            return nullptr;
        }
        const FrameBlock *b = blockAt(0);
        if (!b || b->epoch > epoch)
            return nullptr;
        if (b->epoch < epoch) {
            advance();
            continue;
        }
        if (playhead.seenEpoch != epoch) {
            playhead.seenEpoch = epoch;
            playhead.heardSerial = b->serial;
            playhead.heardBase = b->baseMs;
            playhead.heardFrames = b->offset;
            playhead.waitingNext = false;
        }
        if (b->serial != playhead.heardSerial) {
            quint64 expected = b->serial;
            if (!playhead.waitingNext || !decoding->allowedNext.compare_exchange_strong(expected, 0)) {
                advance(); // a next file that was dropped
                continue;
            }
            // Gapless: the step between the files glides out (Renderer::join).
            playhead.heardSerial = b->serial;
            playhead.accepted = b->serial;
            playhead.waitingNext = false;
            renderer.join(playhead.sound, b->samples, b->frames);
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
        playhead.waitingNext = true;
    } else {
        playhead.ended = true;
        playhead.sound.level = 0;
    }
}

void AudioDevice::render(float *out, int frames)
{
    callbacks.fetch_add(1, std::memory_order_relaxed);
    // What was sounding when a command came: it fades out first.
    int done = renderer.fadeTail(playhead.sound, tail, out, frames);
    const int afterTail = done;
    bool live = false;
    while (done < frames && playhead.sound.tailFrames == 0) {
        const bool playing = currentMode == MediaMode::Playing && !playhead.ended;
        if (!playing && playhead.sound.level <= 0)
            break;
        const FrameBlock *b = nextBlock();
        if (!b) {
            if (playing)
                playhead.sound.level = 0; // an underrun: the sound comes back with a ramp
            break;
        }
        const float *in = b->samples + 2 * playhead.blockPos;
        // Faded out, the frames left stay in the ring for the resume.
        const int n = renderer.play(playhead.sound, in, out + 2 * done, std::min(frames - done, b->frames - playhead.blockPos),
                                    currentMode == MediaMode::Playing && !playhead.ended);
        live = live || n > 0;
        advancePlayhead(b, in, n);
        done += n;
        if (playhead.blockPos >= b->frames)
            finishBlock(b);
        else if (playhead.sound.level <= 0 && currentMode != MediaMode::Playing)
            break;
    }
    stampHeard();

    // Out of silence the sound starts at the volume, with no glide from an old one.
    if (live)
        renderer.applyVolume(playhead.sound, out, done, ahead ? 0xFFFFFFFFu : volumeWord.load(), !playhead.wasPlaying);
    else if (afterTail > 0)
        renderer.applyVolume(playhead.sound, out, afterTail, ahead ? 0xFFFFFFFFu : volumeWord.load(), false);
    playhead.wasPlaying = live && currentMode == MediaMode::Playing;
    std::memset(out + 2 * done, 0, std::size_t(frames - done) * 2 * sizeof(float));
}

// The output has played n frames of block b, from in on: where it stands now, and the
// last frame and step that a junction to the next file is measured against.
void AudioDevice::advancePlayhead(const FrameBlock *b, const float *in, int n)
{
    Renderer::rememberPlayed(playhead.sound, in, n);
    playhead.blockPos += n;
    playhead.heardBase = b->baseMs;
    playhead.heardFrames = b->offset + playhead.blockPos;
}

void AudioDevice::stampHeard()
{
    if (playhead.seenEpoch == epoch && playhead.heardSerial)
        playhead.packedHeard = packHeard(playhead.heardBase + playhead.heardFrames * 1000 / rate, playhead.heardSerial, epoch);
}

} // namespace orvik
