// SPDX-License-Identifier: GPL-3.0-or-later
// The ring between the decoding thread and the output: what it hands over, and the
// producer's sleep until the output has drained it to a mark.
#include "media/FrameRing.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

using namespace orvik;

namespace {
// Long enough that a sleep which ends by it stands out: a wake that never came.
constexpr std::chrono::seconds kGiveUp{2};
} // namespace

class FrameRingTest : public QObject {
    Q_OBJECT

private slots:
    void blocksComeOutInOrderAndAFullRingTakesNoMore()
    {
        FrameRing ring(4);
        for (int i = 0; i < 4; ++i) {
            FrameBlock *block = ring.writable();
            QVERIFY(block);
            block->offset = i;
            ring.commitWritten();
        }
        QVERIFY(!ring.writable());
        QCOMPARE(ring.filled(), 4);
        QCOMPARE(ring.peek(3)->offset, 3);
        QVERIFY(!ring.peek(4));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ring.readable()->offset, i);
            ring.release();
        }
        QVERIFY(!ring.readable());
        QVERIFY(ring.writable());
    }

    // The output keeps the blocks it passes (to play them again after a take-back) by
    // handing the ring spares for them: a kept block must hold what the producer wrote
    // into it while the producer fills the spares, and each spare must come back to it
    // for filling, so the ring never runs out of blocks.
    void keptBlocksStayAsWrittenWhileTheProducerFillsTheSpares()
    {
        constexpr int kCapacity = 4;
        constexpr int kKept = 3;
        constexpr int kBlocks = 20000;
        FrameRing ring(kCapacity);
        std::thread producer([&] {
            for (int made = 0; made < kBlocks;) {
                FrameBlock *block = ring.writable();
                if (!block) {
                    std::this_thread::yield();
                    continue;
                }
                block->offset = made;
                std::fill(std::begin(block->samples), std::end(block->samples), float(made));
                ring.commitWritten();
                ++made;
            }
        });
        std::vector<std::unique_ptr<FrameBlock>> kept;
        for (int i = 0; i < kKept; ++i)
            kept.push_back(std::make_unique<FrameBlock>());
        std::vector<qint64> keptOffsets(kKept, -1);
        int taken = 0, wrong = 0;
        while (taken < kBlocks && wrong == 0) {
            const FrameBlock *block = ring.readable();
            if (!block) {
                std::this_thread::yield();
                continue;
            }
            wrong += block->offset != taken;
            const int at = taken % kKept;
            kept[std::size_t(at)] = ring.releaseKeeping(std::move(kept[std::size_t(at)]));
            keptOffsets[std::size_t(at)] = taken;
            ++taken;
            for (int i = 0; i < kKept; ++i) {
                const FrameBlock &k = *kept[std::size_t(i)];
                if (keptOffsets[std::size_t(i)] >= 0)
                    wrong += k.offset != keptOffsets[std::size_t(i)] || k.samples[0] != float(k.offset)
                             || k.samples[2 * FrameBlock::kFrames - 1] != float(k.offset);
            }
        }
        for (int drained = taken; drained < kBlocks;) { // lets a producer left waiting end
            if (ring.readable()) {
                ring.release();
                ++drained;
            }
        }
        producer.join();
        QCOMPARE(wrong, 0);
        QCOMPARE(taken, kBlocks);
    }

    // The decoding thread's wait for room: it asks to be woken at a mark and sleeps; the
    // output's releases wake it once no more than the mark is left, not before.
    void theProducerWakesWhenTheRingHasDrainedToTheMark_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("mark");
        QTest::newRow("a quarter") << 64 << 16;
        QTest::newRow("empty") << 8 << 0;
        QTest::newRow("one taken") << 8 << 7;
    }
    void theProducerWakesWhenTheRingHasDrainedToTheMark()
    {
        QFETCH(int, capacity);
        QFETCH(int, mark);
        FrameRing ring(capacity);
        while (ring.writable())
            ring.commitWritten();
        const quint32 ticket = ring.producerTicket();
        QVERIFY(!ring.askForRoom(mark));
        std::thread output([&] {
            while (ring.readable()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ring.release();
            }
        });
        ring.sleepProducer(ticket, kGiveUp);
        // The output only takes more from here on: what is left now is at most what was
        // left when the wake came.
        const int leftWhenWoken = ring.filled();
        const bool rung = ring.producerTicket() != ticket;
        output.join();
        QVERIFY2(rung, "the producer slept until its time-out: the output never woke it");
        QVERIFY(leftWhenWoken <= mark);
    }

    void aRingDrainedAlreadyIsNotSleptOn()
    {
        FrameRing ring(8);
        for (int i = 0; i < 3; ++i) {
            ring.writable();
            ring.commitWritten();
        }
        QVERIFY(ring.askForRoom(4));
        QVERIFY(!ring.askForRoom(2));
    }

    // A command (a seek, a next file) wakes the producer through the same ticket: a wake
    // given after the ticket was taken and before the sleep began ends that sleep at once.
    void aWakeBeforeTheSleepEndsIt()
    {
        FrameRing ring(8);
        const quint32 ticket = ring.producerTicket();
        ring.wakeProducer();
        ring.sleepProducer(ticket, kGiveUp);
        QVERIFY(ring.producerTicket() != ticket);
    }

    // The decoding thread and the output race through many refills: every sleep for room
    // must end by the output's wake, never by the time-out (a lost wake would leave the
    // ring empty, and the sound would stop, until something else woke the thread).
    void noWakeIsLostWhileTheyRace()
    {
        constexpr int kCapacity = 8;
        constexpr int kMark = 2;
        constexpr int kBlocks = 40000;
        FrameRing ring(kCapacity);
        std::atomic<bool> stop{false};
        std::thread output([&] {
            int taken = 0;
            while (taken < kBlocks && !stop) {
                if (ring.readable()) {
                    ring.release();
                    ++taken;
                } else {
                    std::this_thread::yield();
                }
            }
        });
        int made = 0;
        int sleeps = 0;
        int lost = 0;
        while (made < kBlocks) {
            const quint32 ticket = ring.producerTicket();
            if (ring.filled() > kMark) {
                if (ring.askForRoom(kMark))
                    continue;
                ++sleeps;
                // A wake of the round before may reach the futex late and end this sleep
                // early, before the output rang: harmless, as the loop looks again. Only a
                // sleep that ran to its time-out with the ring drained is a lost wake.
                const auto slept = std::chrono::steady_clock::now();
                ring.sleepProducer(ticket, kGiveUp);
                lost += std::chrono::steady_clock::now() - slept >= kGiveUp && ring.filled() <= kMark;
                if (lost)
                    break;
                continue;
            }
            while (made < kBlocks && ring.writable()) {
                ring.commitWritten();
                ++made;
            }
        }
        stop = true;
        output.join();
        QVERIFY(sleeps > 0);
        QCOMPARE(lost, 0);
    }
};

QTEST_GUILESS_MAIN(FrameRingTest)
#include "tst_FrameRing.moc"
