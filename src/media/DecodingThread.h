// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Decoder.h"
#include "FrameRing.h"
#include "SdlModule.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvik {

// One file as the decoding thread reads it: the decoder, the converter to the output's
// rate and channels, and how far it has come. The decoding thread's alone once handed over.
struct Source {
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<RateConverter> converter; // none at the output's rate (mono is doubled here)
    bool direct = false;                      // at the output's rate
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

    void rewind(qint64 ms)
    {
        decoder->seek(ms * decoder->sampleRate() / 1000);
        if (converter)
            converter->clear();
        baseMs = ms;
        made = framesIn = framesOut = 0;
        drained = ended = false;
    }

    // Up to frames output frames into out; fewer only where the file ends.
    int produce(float *out, int frames)
    {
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
            const int got = converter->get(out + 2 * done, asked);
            if (got < 0) {
                ended = true;
                break;
            }
            if (got > 0) {
                done += got;
                framesOut += got;
                continue;
            }
            if (drained) {
                // SDL's resampler holds back its last few hundred frames, and a flush
                // does not give them up: silence behind them pushes them out.
                std::fill(scratch.begin(), scratch.end(), 0.0f);
                converter->put(scratch.data(), FrameBlock::kFrames);
                continue;
            }
            const qint64 n = decoder->read(scratch.data(), FrameBlock::kFrames);
            if (n <= 0) {
                drained = true;
                continue;
            }
            framesIn += n;
            converter->put(scratch.data(), int(n));
        }
        made += done;
        return done;
    }
};

// What the main thread asks of the decoding thread; a newer job replaces one not yet taken.
struct DecodeJob {
    quint64 epoch = 0;
    std::unique_ptr<Source> source; // a file just opened, to play from its start
    bool close = false;             // nothing plays any more
    std::optional<qint64> seekMs;
    quint64 seekSerial = 0; // the file the seek is for
};

// A file opened ahead, for the main thread to take over once it plays.
struct AheadFile {
    quint64 serial;
    QString path;
    QString title;
    qint64 lengthMs;
};

// The audio device's decoding thread ("orvik-decode"): it owns every open file's decoder,
// seeks and decodes into the ring of prepared output frames, opens the next file ahead and
// runs it into the ring after the last frame of the one before, and loads the MIDI
// synthesizer once it is asked to and has nothing more urgent to do. It sleeps whenever
// it has nothing to do: an idle player does not wake at all.
//
// Threads: the calls below come from the main thread, except openSource() (any thread).
// The output reads and completes the next file's hand-over through the atomics.
class DecodingThread {
public:
    struct Options {
        int rate = 44100; // every file is converted to it
        QString soundFont;
        std::function<std::unique_ptr<Decoder>(const QString &, int, const QString &)> openDecoder;
        std::function<void(int, const QString &)> prepareMidi;
    };
    // heard: what the output has played (packHeard), which tells when the file before the
    // next one is done with. nextStarted is called on the owner's thread, in a queued call,
    // once heard says the output has begun a next file.
    DecodingThread(Options options, FrameRing &ring, const std::atomic<quint64> &heard, std::function<void()> nextStarted);
    ~DecodingThread();
    DecodingThread(const DecodingThread &) = delete;
    DecodingThread &operator=(const DecodingThread &) = delete;

    // Opens path for playing, numbered with the next serial; raises DeviceError.
    std::unique_ptr<Source> openSource(const QString &path) const;
    // A new command; it replaces one not yet taken (a seek right after an open takes the
    // file opened along).
    void submit(std::unique_ptr<DecodeJob> next);
    // What is to follow the file that plays (empty: nothing), in place of what was asked
    // before; a file opened for that and not yet begun by the output is dropped.
    void askNext(const QString &path);
    // Waits at most timeout until the ring holds the first sound of command epoch.
    void waitForFirstSound(quint64 epoch, std::chrono::milliseconds timeout);
    // Loads the MIDI synthesizer once the ring is ahead.
    void expectMidi();
    // Reads the first bytes of path once the ring is ahead, loads the module of its
    // decoder, and takes MIDI content as expectMidi().
    void expectFile(const QString &path);
    // The file opened ahead whose serial has these low twelve bits and is newer than after.
    std::optional<AheadFile> aheadFile(quint64 serialBits, quint64 after) const;

    // The serial the current file may run into (0: none): set here when a next file opens,
    // taken to 0 by the output as it begins it, or by askNext() to drop it.
    std::atomic<quint64> allowedNext{0};
    // The last request of askNext() this thread has opened (or failed to), and the one a
    // file was asked for (0: none, and then the end of the file is the end).
    std::atomic<quint64> servedNext{0};
    std::atomic<quint64> askedNext{0};

private:
    class Notices;
    void run();

    const Options options;
    FrameRing &ring;
    const std::atomic<quint64> &heard;

    // Under mutex; whoever changes them wakes the thread (FrameRing::wakeProducer).
    mutable std::mutex mutex;
    std::condition_variable filled; // the ring holds the first sound of a command
    std::unique_ptr<DecodeJob> job;
    bool quit = false;
    QString nextRequest;          // the next file to open ahead; empty: none
    quint64 nextGeneration = 0;   // bumped for every change of nextRequest
    quint64 revokedSerial = 0;    // a next file dropped before the output began it
    std::vector<AheadFile> ahead; // the last few files opened ahead
    quint64 readyEpoch = 0;       // the ring holds the first sound for this command
    bool midiExpected = false;    // expectMidi() was called
    QString expectedFile;         // expectFile()'s, not yet looked at
    mutable std::atomic<quint64> serials{0};

    std::unique_ptr<Notices> notices; // the owner's thread's
    std::thread thread;
};

} // namespace orvik
