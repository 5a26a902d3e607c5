// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <atomic>
#include <memory>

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

// A single-producer, single-consumer queue of blocks in memory taken once: neither side
// waits, locks or allocates. writable()/publish() are the producer's, readable()/release()
// the consumer's; each side may be a different thread.
class FrameRing {
public:
    explicit FrameRing(int capacity) : size(quint64(capacity)), blocks(std::make_unique<FrameBlock[]>(size)) {}

    // The next free block, or nullptr while the ring is full.
    FrameBlock *writable()
    {
        const quint64 h = head.load(std::memory_order_relaxed);
        if (h - tail.load(std::memory_order_acquire) >= size)
            return nullptr;
        return &blocks[h % size];
    }
    void publish() { head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // The oldest published block, or nullptr while none is.
    const FrameBlock *readable() const
    {
        const quint64 t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire))
            return nullptr;
        return &blocks[t % size];
    }
    // The block i places behind the oldest, or nullptr.
    const FrameBlock *peek(int i) const
    {
        const quint64 t = tail.load(std::memory_order_relaxed) + quint64(i);
        if (t >= head.load(std::memory_order_acquire))
            return nullptr;
        return &blocks[t % size];
    }
    void release() { tail.store(tail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    int capacity() const { return int(size); }
    int filled() const { return int(head.load(std::memory_order_acquire) - tail.load(std::memory_order_acquire)); }

private:
    const quint64 size;
    std::unique_ptr<FrameBlock[]> blocks;
    alignas(64) std::atomic<quint64> head{0}; // blocks published
    alignas(64) std::atomic<quint64> tail{0}; // blocks released
};

} // namespace orvik
