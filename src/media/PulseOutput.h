// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioOutput.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/time.h>

struct pa_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;

namespace orvik {

// A playback stream of stereo frames on a PulseAudio server, rendered as floats, through a
// libpulse main loop on a thread of its own, with a server buffer of about four seconds that
// the owner may take back from just past what the sink has already mixed.
//
// Threads: open() and the destructor come from the output thread, attach(), lock() and
// unlock() from the main thread (AudioOutput). The main loop runs a thread of its own
// (named "orvik-pulse"), which calls the client's feed whenever the server asks for frames
// or a wake-up asked with wakeIn() comes; it holds the lock then, as it does for every
// libpulse call. Every other call needs the lock.
//
// While the stream runs steadily, the thread reads what the server says in batches, about
// once a request, rather than waking for each message (a block played, a timing reply):
// none of them is urgent while the server holds seconds of sound. What the owner writes
// still goes out at once.
//
// The stream's frames are counted from 0 at its start: write() appends at written(), and
// backs up first by as many frames as it is told; playedFrame() is the frame the sink
// plays now, on the same count.
class PulseOutput final : public AudioOutput {
public:
    struct Names {
        QString application; // application.name
        QString icon;        // application.icon_name
        QString title;       // media.name, what a sound menu shows for the stream
        QString role;        // media.role
    };
    // Connects to the server (PULSE_SERVER, else the user's) and opens the stream, waiting
    // up to a few seconds until it plays. Empty, with the reason in why, when no server
    // takes it; reached then says whether a server was there to give that reason (it
    // answered, or took the connection and fell silent).
    static std::unique_ptr<PulseOutput> open(int rate, const Names &names, QString *why, bool *reached);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    void attach(Client client) override;
    void lock() override;
    void unlock() override;
    // The context or the stream failed (the server went away, or ended the stream).
    bool failed() const override { return broken.load(); }
    QString driver() const override { return QStringLiteral("pulseaudio"); }

    // Frames the server asks for now.
    qint64 writableFrames() const;
    // The most frames one block to the server holds (a write of more goes in two blocks).
    qint64 blockFrames() const { return fullBlock; }
    // Frames written so far on the stream's count.
    qint64 written() const { return writeFrame; }
    // A write straight into a block of the server's memory. beginWrite() takes room for up
    // to frames stereo frames there and returns how many fit (0 when the server gives
    // none); put() converts frames into that room after those put before it, scaled by the
    // gains of the left and the right channel; commitWrite() moves the write position back
    // by back frames (at most to what is written) and writes what was put there: the
    // server drops what it had from that point on as the new frames reach it.
    // cancelWrite() gives the room back unwritten. The stream carries 16-bit samples, as
    // sinks mostly take them: the server converts nothing, and half as many blocks go to
    // it (and come back released).
    qint64 beginWrite(qint64 frames);
    void put(const float *samples, qint64 frames, float leftGain = 1.0f, float rightGain = 1.0f);
    bool commitWrite(qint64 back);
    void cancelWrite();
    // The frame the sink plays now; empty until the server has told its timing.
    std::optional<qint64> playedFrame() const;
    // How far ahead of playedFrame() the sink may have mixed the stream already: frames
    // written there can no longer be taken back.
    qint64 mixedAheadFrames() const;
    // The stream's media.name, for the track that plays now.
    void rename(const QString &title);
    // Calls the feed function once, in about ms milliseconds (again: the last asked wins).
    void wakeIn(int ms);

    // The buffer the stream asks the server for. The server asks for more whenever it has
    // played (kBufferMs - 100 ms) / 2 of it: a wake-up here, in the decoding thread and in
    // the server about once in two seconds, and a command still takes back all but the
    // 100 ms the sink has mixed.
    static constexpr int kBufferMs = 4000;

private:
    PulseOutput() = default;
    bool connect(int rate, const Names &names, QString *why);
    void wait(const std::function<bool()> &done);
    void run();
    int poll(pollfd *fds, unsigned long count, int timeout);
    int batchDueMs() const;
    void signal() { woken.notify_all(); }
    void fail();

    static void contextState(pa_context *c, void *self);
    static void streamState(pa_stream *s, void *self);
    static void streamWrite(pa_stream *s, size_t bytes, void *self);
    static void restarted(pa_stream *s, void *self);
    void askSinkLatency();
    void askTiming();
    static void timerFired(::pa_mainloop_api *api, ::pa_time_event *e, const struct ::timeval *tv, void *self);

    pa_mainloop *loop = nullptr;
    std::thread thread;
    // Held by the loop's thread except while it polls; a callback may call the owner's
    // code, which may lock again.
    std::recursive_mutex mutex;
    std::condition_variable_any woken;
    int waiting = 0;            // wait() calls under way
    int timingAsked = 0;        // answers about the stream's clock still to come
    int wakeupFd = -1;          // the loop's own wake-up pipe, once recognised
    std::vector<pollfd> polled; // what one poll asks for
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *timer = nullptr;
    std::function<void()> feed; // the client's, under the lock
    std::function<void()> lost; // the client's, under the lock
    int rate = 44100;
    qint64 writeFrame = 0;
    qint64 fullBlock = 16384;
    qint16 *room = nullptr; // what beginWrite() took, and what is put into it
    qint64 roomFrames = 0;
    qint64 putFrames = 0;
    quint64 sinkLatency = 0;         // usec, as the server last said
    quint64 timedAt = 0;             // when the stream's timing was last asked for
    quint64 frequentTimingUntil = 0; // till then it is asked for about once a request
    quint64 steadyFrom = 0;          // the server's messages are read in batches from then on
    bool sinkKnown = false;
    // The first write, request and timing reply of the stream are said on lcMedia's debug.
    bool writeTold = false;
    bool requestTold = false;
    bool timingTold = false;
    std::atomic<bool> broken{false};
    bool authorizing = false; // the server took the connection
};

} // namespace orvik
