// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device through PulseAudio: what it has written to the server, and takes back
// at a command. All of it runs with the output's lock held: on the PulseAudio main loop's
// thread when the server asks for frames, and on the main thread around a command.
#include "AudioDevice.h"

#include "DecodingThread.h"
#include "FrameRing.h"
#include "PulseOutput.h"

#include <algorithm>

namespace orvik {
namespace {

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

// The output is a PulseAudio stream now: what it writes from here on is kept, to be taken
// back.
void AudioDevice::startFeedingPulse(std::function<void()> lostNow)
{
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
    pieces[0] = {0, playhead};
    pieceCount = 1;
    pulseReady = true;
    // At a loss the device reads first what the sink had played by then: libpulse tells
    // the context's failure while its streams still keep their clocks.
    output->attach({{},
                    [this] { feedPulse(); },
                    [this, lostNow = std::move(lostNow)] {
                        refreshLocked();
                        lostNow();
                    }});
    feedPulse();
}

// The stream is let go. Lost while playing: the device goes back to what the server had
// taken when it was last heard from (what its sink had mixed), to go on from there.
void AudioDevice::stopFeedingPulse(bool lostWhilePlaying)
{
    if (lostWhilePlaying && pieceCount > 0) {
        const qint64 mixed = lastPlayed + pulse->mixedAheadFrames();
        int at = 0;
        for (int i = 0; i < pieceCount; ++i)
            if (pieces[std::size_t((pieceFirst + i) % kPieces)].end <= mixed)
                at = i;
        restore(at);
        reportPlayhead(playhead, true);
    }
    pulseReady = false;
}

// A piece that plays as the ring holds it (no fade, ramp or junction under way, the volume
// steady) goes from the ring straight into the server's memory, scaled by the volume as it
// is converted: the same samples as render() and put() would write, in one pass less.
// Returns false, with nothing played, for any other piece.
bool AudioDevice::renderStraight(int frames)
{
    if (!renderer.steady(playhead.sound) || currentMode != MediaMode::Playing || playhead.ended)
        return false;
    const quint32 packedVolume = volumeWord;
    const float left = Renderer::leftGain(packedVolume);
    const float right = Renderer::rightGain(packedVolume);
    if (playhead.sound.gain[0] != left || playhead.sound.gain[1] != right)
        return false;
    // What nextBlock() changes (blocks skipped, a next file taken up) render() would change
    // the same way, and a second call finds it done.
    const FrameBlock *b = nextBlock();
    if (!b || playhead.sound.junctionLeft > 0 || b->frames - playhead.blockPos < frames)
        return false;
    callbacks.fetch_add(1, std::memory_order_relaxed);
    const float *in = b->samples + 2 * playhead.blockPos;
    pulse->put(in, frames, left, right);
    advancePlayhead(b, in, frames);
    if (playhead.blockPos >= b->frames)
        finishBlock(b);
    stampHeard();
    playhead.wasPlaying = true;
    return true;
}

// Whether the ring holds the frames of the next piece: while playing, the output writes
// no silence for want of decoded frames into a buffer that it would have to take back.
bool AudioDevice::canRender(int frames) const
{
    if (playhead.sound.tailPos < playhead.sound.tailFrames || currentMode != MediaMode::Playing || playhead.ended)
        return true;
    // The blocks as nextBlock() would take them: a next file dropped is skipped.
    quint64 serialNow = playhead.seenEpoch == epoch ? playhead.heardSerial : 0;
    bool crossing = playhead.waitingNext;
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
        have += b->frames - (i == 0 ? playhead.blockPos : 0);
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
            pieces[std::size_t((pieceFirst + pieceCount) % kPieces)] = {at + n, playhead};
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
        const quint64 oldest = pieceCount > 0 ? pieces[std::size_t(pieceFirst)].after.block : playhead.block;
        while (!history.empty() && released + 1 - std::min(oldest, playhead.block) < history.size() && ring->readable())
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
    reportPlayhead(pieces[std::size_t((pieceFirst + at) % kPieces)].after, true);
    pieceFirst = (pieceFirst + at) % kPieces;
    pieceCount -= at;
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
    const quint64 latest = playhead.accepted;
    playhead = piece.after;
    if (playhead.accepted != latest) {
        // The next file it ran into is not heard yet: it may still follow, or be dropped.
        quint64 none = 0;
        decoding->allowedNext.compare_exchange_strong(none, latest);
    }
    pendingBack = pulse->written() - piece.end;
    pieceCount = i + 1;
}

// After a command: the piece that ends where the output stands holds the state the
// command left, for a take-back to come back to; and what follows is written now.
void AudioDevice::rememberCommandAndFeed()
{
    if (!pulseReady)
        return;
    if (pieceCount > 0) {
        Piece &last = pieces[std::size_t((pieceFirst + pieceCount - 1) % kPieces)];
        if (last.end == pulse->written() - pendingBack)
            last.after = playhead;
    }
    feedPulse();
}

} // namespace orvik
