// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodingThread.h"

#include "FrameRing.h"
#include "FullScale.h"
#include "PackedHeard.h"
#include "MediaLog.h"
#include "Modules.h"
#include "device/MediaDevice.h"

#include <QFileInfo>
#include <QObject>

#include <pthread.h>

namespace orvik {
namespace {

// The first sound of a start: play() waits (a little) until the ring holds a period of
// SDL's file and silent drivers (1024 frames).
constexpr int kFirstBlocks = 2;
// How far the next file is decoded while the ring still holds the end of the one before:
// so little that a next file dropped then costs the ring nothing, with the thread looking
// every few milliseconds meanwhile to keep the ring ahead of the output.
constexpr int kNextAheadBlocks = 8;
constexpr int kOverlapPollMs = 5;

} // namespace

// On the owner's thread: the decoding thread calls nextStarted() by name, in a queued call
// that carries nothing made on the decoding thread (Qt's event queue locks in ways
// ThreadSanitizer cannot follow).
class DecodingThread::Notices : public QObject {
    Q_OBJECT
public:
    explicit Notices(std::function<void()> handler) : started(std::move(handler)) {}
public slots:
    void nextStarted() { started(); }

private:
    std::function<void()> started;
};

DecodingThread::DecodingThread(Options given, FrameRing &frames, const std::atomic<quint64> &played,
                               std::function<void()> nextStarted)
    : options(std::move(given)), ring(frames), heard(played), notices(std::make_unique<Notices>(std::move(nextStarted)))
{
    thread = std::thread([this] { run(); });
    pthread_setname_np(thread.native_handle(), "orvik-decode");
}

DecodingThread::~DecodingThread()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    ring.wakeProducer();
    thread.join();
}

std::unique_ptr<Source> DecodingThread::openSource(const QString &path) const
{
    auto source = std::make_unique<Source>();
    source->decoder = options.openDecoder(path, options.rate, options.soundFont);
    source->direct = source->decoder->sampleRate() == options.rate;
    if (!source->direct) {
        // SDL's converter, whose module loads with the first file that needs it.
        QString why;
        source->converter = loadModule<SdlModule>("sdl").converter(source->decoder->channels(), source->decoder->sampleRate(),
                                                                   options.rate, &why);
        if (!source->converter)
            throw DeviceError(QStringLiteral("Cannot convert the sound: %1").arg(why));
    }
    source->outRate = options.rate;
    source->lengthMs = source->decoder->lengthMs();
    source->path = path;
    source->title = source->decoder->title();
    if (source->title.isEmpty())
        source->title = QFileInfo(path).completeBaseName();
    source->serial = ++serials;
    return source;
}

void DecodingThread::submit(std::unique_ptr<DecodeJob> next)
{
    {
        std::lock_guard lock(mutex);
        // A seek right after an open: the file not yet taken goes with it.
        if (job && job->source && !next->source && !next->close)
            next->source = std::move(job->source);
        job = std::move(next);
    }
    ring.wakeProducer();
}

void DecodingThread::askNext(const QString &path)
{
    {
        std::lock_guard lock(mutex);
        revokedSerial = allowedNext.exchange(0);
        nextRequest = path;
        ++nextGeneration;
        askedNext = path.isEmpty() ? 0 : nextGeneration;
    }
    ring.wakeProducer();
}

void DecodingThread::waitForFirstSound(quint64 epoch, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    filled.wait_for(lock, timeout, [&] { return readyEpoch >= epoch; });
}

void DecodingThread::expectMidi()
{
    {
        std::lock_guard lock(mutex);
        if (midiExpected)
            return;
        midiExpected = true;
    }
    ring.wakeProducer();
}

void DecodingThread::expectFile(const QString &path)
{
    {
        std::lock_guard lock(mutex);
        if (midiExpected)
            return;
        expectedFile = path;
    }
    ring.wakeProducer();
}

std::optional<AheadFile> DecodingThread::aheadFile(quint64 serialBits, quint64 after) const
{
    std::lock_guard lock(mutex);
    for (const AheadFile &file : ahead)
        if ((file.serial & 0xFFF) == serialBits && file.serial > after)
            return file;
    return std::nullopt;
}

void DecodingThread::run()
{
    std::unique_ptr<Source> current, previous, next;
    quint64 workEpoch = 0;
    int madeForEpoch = 0;
    quint64 servedGeneration = 0;
    bool refilling = true; // the ring is being filled up, not left to drain
    bool midiPrepared = false;
    // A ring that is full is left to drain to a quarter (about 0.56 s) before it is
    // filled again in one go: the thread wakes about once in two seconds while a track
    // plays, and what is left covers several output periods while it decodes.
    const int refillMark = ring.capacity() / 4;
    std::unique_lock lock(mutex);
    for (;;) {
        // Taken before looking at what there is to do: a wake given after the look ends the
        // sleep below at once.
        const quint32 ticket = ring.producerTicket();
        if (quit)
            break;
        if (job) {
            std::unique_ptr<DecodeJob> taken = std::move(job);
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
        if (previous && packedSerial(heard.load()) == (current->serial & 0xFFF)) {
            std::unique_ptr<Source> done = std::move(previous);
            lock.unlock();
            QMetaObject::invokeMethod(notices.get(), "nextStarted", Qt::QueuedConnection);
            done.reset();
            lock.lock();
            continue;
        }
        const bool overlap = previous != nullptr; // the callback may still play the file before
        const bool busy = current && !current->ended;
        FrameBlock *block = nullptr;
        if (busy && overlap) {
            if (ring.filled() < kNextAheadBlocks)
                block = ring.writable();
        } else if (busy) {
            refilling = refilling || ring.filled() <= refillMark;
            block = refilling ? ring.writable() : nullptr;
            refilling = block != nullptr;
        }
        if (!block) {
            // The MIDI synthesizer loads while the ring holds what the output needs for a
            // while, never before a command's first sound; so does the look at a file told
            // ahead, which loads its decoder's module and knows MIDI under another name.
            if (!midiExpected && !expectedFile.isEmpty()) {
                const QString path = std::exchange(expectedFile, QString());
                lock.unlock();
                bool midi = false;
                try {
                    const media::MediaKind kind = MediaFile::open(path).kind();
                    midi = kind == media::MediaKind::Midi;
                    // Its decoder's module loads now rather than at the play; MIDI's loads
                    // with the synthesizer, below.
                    if (!midi)
                        loadedDecoder(kind);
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
                    options.prepareMidi(options.rate, options.soundFont);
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
            if (busy && !overlap && ring.askForRoom(refillMark))
                continue;
            lock.unlock();
            if (overlap)
                ring.sleepProducer(ticket, std::chrono::milliseconds(kOverlapPollMs));
            else
                ring.sleepProducer(ticket);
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
        ring.commitWritten();
        lock.lock();
        if (++madeForEpoch == kFirstBlocks || source->ended) {
            readyEpoch = std::max(readyEpoch, workEpoch);
            filled.notify_all();
        }
    }
}

} // namespace orvik

#include "DecodingThread.moc"
