// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace orvik {

// A block of prepared output: stereo float frames at the output's rate, with where they
// belong. The audio device's decoding thread fills it, the output callback plays it.
struct FrameBlock {
    static constexpr int kFrames = 512;
    float samples[2 * kFrames];
    int frames = 0;
    quint64 epoch = 0;  // the command (open, seek, close) the frames answer
    quint64 serial = 0; // the opened file they come from
    qint64 baseMs = 0;  // the file's position where its run of output frames began
    qint64 offset = 0;  // output frames from baseMs to the first frame of the block
    bool last = false;  // the file ends with this block
};

// The audio device's ring: 192 blocks of 512 frames, about 2.2 s decoded ahead: a slow read
// does not drop out, and what a PulseAudio server asks for at once (about 1.95 s) is there
// in one go.
inline constexpr int kRingBlocks = 192;

// A single-producer, single-consumer queue of blocks: neither side waits or locks, and the
// consumer never allocates. Each place gets its block the first time the producer fills
// it, so a ring that never plays takes no memory for samples. writable()/commitWritten() are the
// producer's, readable()/release() and releaseKeeping() the consumer's; each side may be a
// different thread.
//
// The ring's places hold blocks by pointer, so the consumer may keep a block it gives up
// (to play it again later) by handing the ring a spare one for the producer to fill
// instead: the samples stay where the producer wrote them.
//
// The producer may sleep (sleepProducer) until the consumer has drained the ring down to a
// mark it asked for (askForRoom), or until anyone calls wakeProducer(). So a producer that
// fills the ring in one go sleeps for most of its length, instead of looking every few
// milliseconds; and the consumer's side of it is one atomic test per release, with a
// futex wake only when the mark is reached.
class FrameRing {
public:
    explicit FrameRing(int capacity) : size(quint64(capacity)), blocks(std::make_unique<std::unique_ptr<FrameBlock>[]>(size)) {}

    // The next free block, or nullptr while the ring is full.
    FrameBlock *writable()
    {
        const quint64 h = head.load(std::memory_order_relaxed);
        if (h - tail.load(std::memory_order_acquire) >= size)
            return nullptr;
        std::unique_ptr<FrameBlock> &place = blocks[h % size];
        if (!place)
            place = std::make_unique<FrameBlock>(); // published with it
        return place.get();
    }
    void commitWritten() { head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // The oldest published block, or nullptr while none is.
    const FrameBlock *readable() const
    {
        const quint64 t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire))
            return nullptr;
        return blocks[t % size].get();
    }
    // The block i places behind the oldest, or nullptr.
    const FrameBlock *peek(int i) const
    {
        const quint64 t = tail.load(std::memory_order_relaxed) + quint64(i);
        if (t >= head.load(std::memory_order_acquire))
            return nullptr;
        return blocks[t % size].get();
    }
    // Gives up the oldest block as release() does, and returns it to the consumer: spare (a
    // block the producer may overwrite from now on, or none: the producer then takes a new
    // one) takes its place. Only while a block is readable.
    std::unique_ptr<FrameBlock> releaseKeeping(std::unique_ptr<FrameBlock> spare)
    {
        // Before the release, which hands the place (and so the spare) to the producer.
        std::unique_ptr<FrameBlock> kept = std::exchange(blocks[tail.load(std::memory_order_relaxed) % size], std::move(spare));
        release();
        return kept;
    }
    void release()
    {
        const quint64 t = tail.load(std::memory_order_relaxed) + 1;
        // Sequentially consistent, as the mark's store and the load of the tail in
        // askForRoom: either the producer sees this release, or this side sees its mark.
        tail.store(t, std::memory_order_seq_cst);
        const int mark = roomMark.load(std::memory_order_seq_cst);
        if (mark >= 0 && head.load(std::memory_order_acquire) - t <= quint64(mark)
            && roomMark.exchange(-1, std::memory_order_relaxed) >= 0)
            wakeProducer();
    }

    int capacity() const { return int(size); }
    int filled() const { return int(head.load(std::memory_order_acquire) - tail.load(std::memory_order_acquire)); }

    // The producer's: the ticket to sleep on, taken before it looks at what there is to do.
    quint32 producerTicket() const { return wakeCount.load(std::memory_order_acquire); }
    // The producer's: the consumer wakes it once no more than mark blocks are left. Returns
    // whether that many are left already (then it must not sleep).
    bool askForRoom(int mark)
    {
        roomMark.store(mark, std::memory_order_seq_cst);
        if (int(head.load(std::memory_order_relaxed) - tail.load(std::memory_order_seq_cst)) > mark)
            return false;
        roomMark.store(-1, std::memory_order_relaxed);
        return true;
    }
    // The producer's: sleeps while nobody has woken it since it took ticket, at most for
    // timeout (none: until woken).
    void sleepProducer(quint32 ticket, std::chrono::nanoseconds timeout = std::chrono::nanoseconds::max())
    {
        timespec wait{};
        const bool timed = timeout != std::chrono::nanoseconds::max();
        if (timed) {
            wait.tv_sec = time_t(timeout.count() / 1000000000);
            wait.tv_nsec = long(timeout.count() % 1000000000);
        }
        syscall(SYS_futex, &wakeCount, FUTEX_WAIT_PRIVATE, ticket, timed ? &wait : nullptr, nullptr, 0);
        roomMark.store(-1, std::memory_order_relaxed);
    }
    // Anyone's: ends the producer's sleep, or the next one it would begin on an older ticket.
    void wakeProducer()
    {
        wakeCount.fetch_add(1, std::memory_order_release);
        syscall(SYS_futex, &wakeCount, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

private:
    static_assert(sizeof(std::atomic<quint32>) == sizeof(quint32) && std::atomic<quint32>::is_always_lock_free,
                  "the futex waits on the atomic's own word");

    const quint64 size;
    // Each place's pointer is the consumer's to change, before it releases the place.
    std::unique_ptr<std::unique_ptr<FrameBlock>[]> blocks;
    alignas(64) std::atomic<quint64> head{0};      // blocks published
    alignas(64) std::atomic<quint64> tail{0};      // blocks released
    std::atomic<int> roomMark{-1};                 // the producer waits for the ring to drain to this
    alignas(64) std::atomic<quint32> wakeCount{0}; // bumped by every wake of the producer
};

} // namespace orvik
