// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioOutput.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;

namespace orvik {

// A playback stream of stereo frames on a PulseAudio server, pulled from the device like a
// sound card's periods, with a server buffer of about a second.
//
// A command cannot wait for that buffer to play out. The output keeps a copy of what it
// queued (before the volume), and at a command writes over what the sink has not mixed
// yet: a 5 ms fade of that same sound, then silence, and the device's next periods right
// after the fade. A volume change rewrites the same stretch at the new gains, gliding. So
// what is heard changes within the sink's latency of the call, and the wave runs on
// without a step: the frames before the rewrite are the ones the copy holds.
//
// Threads: open() and the destructor come from the output thread; the rest from the main
// thread with the lock held (AudioOutput). libpulse's threaded main loop runs a thread of
// its own ("orvik-pulse"), which calls the client whenever the server asks for frames or a
// wake-up asked for comes, with the lock (the loop's) held. Every field below is under
// that lock, except failure, which any thread reads.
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

    bool holdsAhead() const override { return true; }
    std::optional<PlayedMark> cutToHeard() override;
    void setGains(float left, float right) override;
    std::optional<PlayedMark> heardNow() const override;
    // The stream's media.name, for the track that plays now.
    bool rename(const QString &title) override;

    // What the server holds ahead of what is heard, at most. It asks for frames each time
    // it has played (kBufferMs - 100 ms) / 2 of it: the output, the decoding thread and the
    // server wake about twice a second, where 400 ms cost the player and the server 0.67x
    // what `audacious -H` and the server cost, against 0.57x (bench/compare/serverpair.py).
    static constexpr int kBufferMs = 1000;

private:
    // What the device said of one period, and where it lies on the stream.
    struct Period {
        qint64 start; // the stream's frame count at its first frame
        qint64 frames;
        PlayedMark first; // what was heard at its first frame
        PlayedMark after; // and after its last
    };

    PulseOutput() = default;
    bool connect(int rate, const Names &names, QString *why);
    void waitUntil(bool (*done)(PulseOutput *));
    void feed();
    void write(qint64 from, qint64 frames, const float *gainPairs);
    std::optional<qint64> playedFrame() const;
    qint64 mixedAheadFrames() const;
    qint64 firstUnmixedFrame() const;
    std::optional<PlayedMark> markAt(qint64 frame) const;
    void wakeIn(int ms);
    void fail();

    static void contextState(pa_context *c, void *self);
    static void streamState(pa_stream *s, void *self);
    static void streamWrite(pa_stream *s, size_t bytes, void *self);
    static void timerFired(pa_mainloop_api *api, pa_time_event *e, const struct timeval *tv, void *self);

    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *timer = nullptr;
    Client client;
    int rate = 44100;
    // The stream's frames are counted from 0 at its start. The server holds them up to
    // written; the device's next period goes at next (before written after a command).
    qint64 written = 0;
    qint64 next = 0;
    // The last frames queued, before the gains: frame f at copy[f % kCopyFrames].
    std::vector<float> copy;
    std::vector<qint16> block;     // one write to the server
    std::vector<float> period;     // one period from the device
    std::deque<Period> periods;    // what the device said of each period queued, oldest first
    float gains[2] = {1.0f, 1.0f}; // what the frames from next on are scaled by
    quint64 sinkLatency = 0;       // usec, as the server last said
    quint64 timedAt = 0;           // when the stream's clock was last asked for
    bool sinkKnown = false;
    bool timedOut = false;       // a wait took too long
    bool authorizing = false;    // the server took the connection
    bool firstWriteTold = false; // the first write is said on lcMedia's debug
    std::atomic<bool> broken{false};
};

} // namespace orvik
