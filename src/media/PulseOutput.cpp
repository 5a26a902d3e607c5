// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseOutput.h"

#include "MediaLog.h"
#include "SixteenBits.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <pthread.h>

namespace orvik {
namespace {

// How far ahead of what is heard the sink may mix: a command is heard this much (and a
// few milliseconds) after it, so a click on a button is heard well within 150 ms, while
// the server wakes about a dozen times a second for the stream. A stream that does not
// ask PulseAudio to adjust its latency gets a sink latency of tlength - 2 minreq.
constexpr int kMixAheadMs = 100;
// The server waits for this many frames before it starts the stream, and after an
// underrun: the first sound goes out with the first write.
constexpr int kPrebufFrames = 256;
// The longest a connection may take before the server counts as gone.
constexpr int kConnectMs = 3000;

constexpr int kFrameBytes = 2 * int(sizeof(qint16));
// The stream's clock is asked for about once a request while the stream starts up (a
// suspended sink takes up to a couple of seconds to start, and the clock runs on from what
// the server last said), and after that every few seconds: between answers libpulse runs
// the clock on by the local time, which keeps within a millisecond of the sink's.
constexpr quint64 kTimingEveryUs = 300 * 1000;
constexpr quint64 kTimingSteadyUs = 4 * 1000 * 1000;
constexpr quint64 kFrequentTimingUs = 4 * 1000 * 1000;

// While the stream runs steadily, the server's messages wait at most this long to be read,
// about as long as between two of its requests; a server that goes away closes its socket,
// which ends the poll at once. A batch due sooner than kBatchSoonMs is read now.
constexpr int kBatchEveryMs = 2000;
constexpr int kBatchSoonMs = 100;
// Batches begin this long after the stream's start (or an underflow), once the clock the
// server last told says it plays: its answers meanwhile are read as they come, while the
// clock is asked for often.
constexpr quint64 kSteadyUs = 1500 * 1000;

uint32_t bytesFor(int rate, int ms) { return uint32_t(qint64(rate) * ms / 1000 * kFrameBytes); }

QString lastError(pa_context *context) { return QString::fromUtf8(pa_strerror(pa_context_errno(context))); }

} // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(int rate, const Names &names, QString *why, bool *reached)
{
    std::unique_ptr<PulseOutput> out(new PulseOutput);
    out->rate = rate;
    if (!out->connect(rate, names, why)) {
        out->lock();
        *reached = out->authorizing;
        out->unlock();
        return nullptr;
    }
    return out;
}

void PulseOutput::attach(Client client)
{
    lock();
    feed = std::move(client.feed);
    lost = std::move(client.lost);
    unlock();
}

bool PulseOutput::connect(int outRate, const Names &names, QString *why)
{
    loop = pa_mainloop_new();
    if (!loop) {
        *why = QStringLiteral("no PulseAudio main loop");
        return false;
    }
    pa_mainloop_set_poll_func(
        loop,
        [](pollfd *fds, unsigned long count, int timeout, void *self) {
            return static_cast<PulseOutput *>(self)->poll(fds, count, timeout);
        },
        this);
    // A loop with nothing to watch yet polls its own wake-up alone: this is how the
    // thread tells it from the server's descriptors later.
    pa_mainloop_iterate(loop, 0, nullptr);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, names.application.toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, names.icon.toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, names.role.toUtf8().constData());
    context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), names.application.toUtf8().constData(), props);
    if (!context) {
        pa_proplist_free(props);
        *why = QStringLiteral("no PulseAudio context");
        return false;
    }
    pa_context_set_state_callback(context, &PulseOutput::contextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        pa_proplist_free(props);
        *why = lastError(context);
        return false;
    }
    thread = std::thread([this] { run(); });
    lock();
    wait([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        *why = broken ? lastError(context) : QStringLiteral("PulseAudio did not answer");
        unlock();
        pa_proplist_free(props);
        return false;
    }

    const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(outRate), 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, names.title.toUtf8().constData());
    stream = pa_stream_new_with_proplist(context, names.title.toUtf8().constData(), &spec, &map, props);
    pa_proplist_free(props);
    if (!stream) {
        *why = lastError(context);
        unlock();
        return false;
    }
    qCDebug(lcMedia, "PulseAudio: connected");
    pa_stream_set_state_callback(stream, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(stream, &PulseOutput::streamWrite, this);
    // The stream stopped for want of frames, or starts again after that: its clock stood
    // meanwhile, and is asked for often again until it runs steadily.
    pa_stream_set_underflow_callback(stream, &PulseOutput::restarted, this);
    pa_stream_set_started_callback(stream, &PulseOutput::restarted, this);
    frequentTimingUntil = pa_rtclock_now() + kFrequentTimingUs;
    steadyFrom = pa_rtclock_now() + kSteadyUs;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = bytesFor(outRate, kBufferMs);
    attr.prebuf = uint32_t(kPrebufFrames * kFrameBytes);
    attr.minreq = bytesFor(outRate, (kBufferMs - kMixAheadMs) / 2);
    attr.fragsize = uint32_t(-1);
    // libpulse's own timing updates come every few milliseconds after each write, each a
    // wake-up here and in the server; write() asks for one now and then instead.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        *why = lastError(context);
        unlock();
        return false;
    }
    wait([this] { return pa_stream_get_state(stream) == PA_STREAM_READY; });
    const bool ready = pa_stream_get_state(stream) == PA_STREAM_READY;
    if (!ready) {
        *why = broken ? lastError(context) : QStringLiteral("PulseAudio did not open the stream");
        unlock();
        return false;
    }
    qCDebug(lcMedia, "PulseAudio: stream ready");
    // The most that one block to the server holds: a write of more goes as a full block and
    // a scrap, and every block comes back released.
    void *block = nullptr;
    size_t blockBytes = size_t(-1);
    if (pa_stream_begin_write(stream, &block, &blockBytes) == 0 && block) {
        fullBlock = qint64(blockBytes / kFrameBytes);
        pa_stream_cancel_write(stream);
    }
    // How far the sink mixes ahead follows every stream on it: ask again whenever one
    // comes or goes, or ours moves to another sink.
    pa_context_set_subscribe_callback(
        context,
        [](pa_context *, pa_subscription_event_type_t, uint32_t, void *self) {
            static_cast<PulseOutput *>(self)->askSinkLatency();
        },
        this);
    if (pa_operation *op = pa_context_subscribe(context,
                                                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT
                                                                       | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                                                nullptr, nullptr))
        pa_operation_unref(op);
    pa_stream_set_moved_callback(
        stream, [](pa_stream *, void *self) { static_cast<PulseOutput *>(self)->askSinkLatency(); }, this);
    askSinkLatency();
    wait([this] { return sinkKnown; });
    qCDebug(lcMedia, "PulseAudio: the sink mixes %llu us ahead", static_cast<unsigned long long>(sinkLatency));
    unlock();
    return true;
}

// With the lock held: until done() or a failure, at most kConnectMs. The loop reads every
// message meanwhile.
void PulseOutput::wait(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectMs);
    ++waiting;
    pa_mainloop_wakeup(loop);
    while (!done() && !broken)
        if (woken.wait_until(mutex, deadline) == std::cv_status::timeout)
            break;
    --waiting;
}

// The loop's thread: every libpulse call and callback there runs with the lock held, which
// is let go only while it polls.
void PulseOutput::run()
{
    pthread_setname_np(pthread_self(), "orvik-pulse");
    std::lock_guard<std::recursive_mutex> held(mutex);
    while (pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
    }
}

// The loop's thread, with the lock held. The descriptors are polled from a copy, so that
// what another thread asks of them meanwhile (under the lock) stays libpulse's own. While
// a batch is not due, the server's descriptors are watched only for room to write and for
// a hang-up: the loop's own wake-up (a command from another thread) and its timers still
// end the poll at once.
int PulseOutput::poll(pollfd *fds, unsigned long count, int timeout)
{
    if (wakeupFd < 0 && count == 1) {
        wakeupFd = fds[0].fd;
        return ::poll(fds, count, 0);
    }
    polled.assign(fds, fds + count);
    const int due = count > 0 && fds[0].fd == wakeupFd ? batchDueMs() : 0;
    if (due > 0) {
        timeout = timeout < 0 ? due : std::min(timeout, due);
        for (unsigned long i = 1; i < count; ++i)
            polled[i].events &= short(~POLLIN);
    }
    mutex.unlock();
    const int ready = ::poll(polled.data(), count, timeout);
    const int error = errno;
    mutex.lock();
    for (unsigned long i = 0; i < count; ++i)
        fds[i].revents = polled[i].revents;
    errno = error;
    return ready;
}

// How long the server's messages may wait unread, in ms: until the server has asked for
// frames again, at most kBatchEveryMs. It asks once it holds less than tlength - minreq
// past what its sink has mixed, which is up to the sink's latency ahead of what is heard:
// the request is in by the time the stream holds tlength - minreq past what is heard, and
// the server still holds about two seconds then. It comes with the blocks the server has
// played since the last batch, all read in one wake-up. 0 while messages are read as they
// come: on the way to a connection, while the owner waits, while an answer about the
// stream's clock is due, and until the stream runs steadily.
int PulseOutput::batchDueMs() const
{
    if (waiting > 0 || timingAsked > 0 || !stream || broken || pa_stream_get_state(stream) != PA_STREAM_READY
        || pa_rtclock_now() < steadyFrom)
        return 0;
    const pa_timing_info *timing = pa_stream_get_timing_info(stream);
    if (!timing || !timing->playing)
        return 0;
    const pa_buffer_attr *attr = pa_stream_get_buffer_attr(stream);
    const std::optional<qint64> played = playedFrame();
    if (!attr || !played || attr->tlength <= attr->minreq)
        return 0;
    const qint64 asks = qint64(attr->tlength - attr->minreq) / kFrameBytes;
    const qint64 ms = (writeFrame - *played - asks) * 1000 / rate;
    return ms < kBatchSoonMs ? 0 : int(std::min<qint64>(ms, kBatchEveryMs));
}

PulseOutput::~PulseOutput()
{
    if (!loop)
        return;
    lock();
    if (timer)
        pa_mainloop_get_api(loop)->time_free(timer);
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_set_started_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_quit(loop, 0);
    unlock();
    if (thread.joinable())
        thread.join();
    pa_mainloop_free(loop);
}

void PulseOutput::lock() { mutex.lock(); }
void PulseOutput::unlock() { mutex.unlock(); }

void PulseOutput::contextState(pa_context *c, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        out->fail();
    if (state == PA_CONTEXT_AUTHORIZING)
        out->authorizing = true;
    out->signal();
}

void PulseOutput::streamState(pa_stream *s, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        out->fail();
    out->signal();
}

// The server went away (the context failed) or ended the stream: said to the client once.
// Our own disconnects come with the callbacks taken off first.
void PulseOutput::fail()
{
    if (!broken.exchange(true) && lost)
        lost();
}

void PulseOutput::streamWrite(pa_stream *, size_t bytes, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    if (!std::exchange(out->requestTold, true))
        qCDebug(lcMedia, "PulseAudio: first write request, %zu frames", bytes / kFrameBytes);
    if (!out->broken && out->feed)
        out->feed();
}

void PulseOutput::restarted(pa_stream *, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    out->frequentTimingUntil = pa_rtclock_now() + kFrequentTimingUs;
    out->steadyFrom = pa_rtclock_now() + kSteadyUs;
    out->askTiming();
}

void PulseOutput::timerFired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    pa_context_rttime_restart(out->context, out->timer, PA_USEC_INVALID);
    if (!out->broken && out->feed)
        out->feed();
}

// libpulse counts the stream's clock from when an answer is read, not from when the server
// gave it: an answer is read as soon as it comes.
void PulseOutput::askTiming()
{
    if (pa_operation *op = pa_stream_update_timing_info(
            stream,
            [](pa_stream *s, int, void *self) {
                auto *out = static_cast<PulseOutput *>(self);
                --out->timingAsked;
                const pa_timing_info *timing = pa_stream_get_timing_info(s);
                if (timing && !std::exchange(out->timingTold, true))
                    qCDebug(lcMedia, "PulseAudio: first timing reply, %s, %lld frames ahead of the sink",
                            timing->playing ? "playing" : "not playing",
                            static_cast<long long>((timing->write_index - timing->read_index) / kFrameBytes));
            },
            this)) {
        ++timingAsked;
        pa_operation_unref(op);
    }
}

void PulseOutput::askSinkLatency()
{
    const uint32_t index = pa_stream_get_device_index(stream);
    if (index == PA_INVALID_INDEX)
        return;
    pa_operation *op = pa_context_get_sink_info_by_index(
        context, index,
        [](pa_context *, const pa_sink_info *info, int eol, void *self) {
            auto *out = static_cast<PulseOutput *>(self);
            if (!eol && info) {
                out->sinkLatency = info->configured_latency;
                out->sinkKnown = true;
            }
            out->signal();
        },
        this);
    if (op)
        pa_operation_unref(op);
}

qint64 PulseOutput::writableFrames() const
{
    const size_t bytes = pa_stream_writable_size(stream);
    return bytes == size_t(-1) ? 0 : qint64(bytes / kFrameBytes);
}

qint64 PulseOutput::beginWrite(qint64 frames)
{
    cancelWrite();
    void *data = nullptr;
    size_t bytes = size_t(std::max<qint64>(frames, 0) * kFrameBytes);
    if (bytes == 0 || pa_stream_begin_write(stream, &data, &bytes) < 0 || !data || bytes < size_t(kFrameBytes)) {
        if (data)
            pa_stream_cancel_write(stream);
        return 0;
    }
    room = static_cast<qint16 *>(data);
    roomFrames = std::min(frames, qint64(bytes / kFrameBytes));
    putFrames = 0;
    return roomFrames;
}

void PulseOutput::put(const float *samples, qint64 frames, float leftGain, float rightGain)
{
    frames = std::clamp<qint64>(frames, 0, roomFrames - putFrames);
    toSixteenBits(samples, room + 2 * putFrames, 2 * frames, leftGain, rightGain);
    putFrames += frames;
}

void PulseOutput::cancelWrite()
{
    if (room)
        pa_stream_cancel_write(stream);
    room = nullptr;
    roomFrames = putFrames = 0;
}

bool PulseOutput::commitWrite(qint64 back)
{
    back = std::clamp<qint64>(back, 0, writeFrame);
    const qint64 frames = putFrames;
    // A seek needs data to go with it; a backing up with nothing to write stays pending.
    if (!room || frames <= 0) {
        cancelWrite();
        return false;
    }
    // A block to a write: the server wakes the main loop once for every block it has
    // played out.
    const bool sent = pa_stream_write(stream, room, size_t(frames * kFrameBytes), nullptr, -back * kFrameBytes, PA_SEEK_RELATIVE)
                      >= 0;
    if (!sent) {
        cancelWrite();
        return false;
    }
    room = nullptr;
    roomFrames = putFrames = 0;
    if (!std::exchange(writeTold, true))
        qCDebug(lcMedia, "PulseAudio: first write, %lld frames", static_cast<long long>(frames));
    writeFrame += frames - back;
    // The stream's clock, brought up to date now and then (each is a wake-up here and in
    // the server); a take-back comes with one, so that it lands right past the sink.
    const pa_usec_t now = pa_rtclock_now();
    if (back > 0 || now - timedAt >= (now < frequentTimingUntil ? kTimingEveryUs : kTimingSteadyUs)) {
        timedAt = now;
        askTiming();
    }
    return true;
}

std::optional<qint64> PulseOutput::playedFrame() const
{
    pa_usec_t usec = 0;
    if (pa_stream_get_time(stream, &usec) < 0)
        return std::nullopt;
    return qint64(usec * pa_usec_t(rate) / PA_USEC_PER_SEC);
}

qint64 PulseOutput::mixedAheadFrames() const
{
    // The sink's latency, which the stream with the shortest asks for; else ours.
    pa_usec_t usec = sinkLatency > 0 ? sinkLatency : pa_usec_t(kMixAheadMs) * PA_USEC_PER_MSEC;
    if (const pa_timing_info *timing = pa_stream_get_timing_info(stream))
        usec = std::max(usec, timing->sink_usec);
    return qint64(usec * pa_usec_t(rate) / PA_USEC_PER_SEC);
}

void PulseOutput::rename(const QString &title)
{
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, title.toUtf8().constData());
    if (pa_operation *op = pa_stream_proplist_update(stream, PA_UPDATE_REPLACE, props, nullptr, nullptr))
        pa_operation_unref(op);
    pa_proplist_free(props);
}

void PulseOutput::wakeIn(int ms)
{
    const pa_usec_t at = pa_rtclock_now() + pa_usec_t(std::max(ms, 0)) * PA_USEC_PER_MSEC;
    if (timer)
        pa_context_rttime_restart(context, timer, at);
    else
        timer = pa_context_rttime_new(context, at, &PulseOutput::timerFired, this);
}

} // namespace orvik
