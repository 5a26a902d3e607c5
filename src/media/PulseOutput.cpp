// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseOutput.h"

#include "MediaLog.h"
#include "PackedHeard.h"
#include "SixteenBits.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace orvik {
namespace {

// How far ahead of what is heard the sink may mix: a command is heard this much (and a
// few milliseconds) after it. A stream that does not ask PulseAudio to adjust its latency
// gets a sink latency of tlength - 2 minreq; the server asks for frames each time it has
// played minreq.
constexpr int kMixAheadMs = 100;
// The server starts the stream, and again after an underrun, once it holds this many
// frames: the first sound goes out with the first write.
constexpr int kPrebufFrames = 256;
// The longest a connection may take before the server counts as gone.
constexpr int kConnectMs = 3000;
// A rewrite begins this far past what the sink may have mixed: the write's way to the
// server, and the error of the stream's clock.
constexpr int kMarginMs = 5;
// The fade at a command, and the glide of a volume change.
constexpr int kFadeMs = 5;
// The device renders periods of at most this many frames; the position is told to the
// nearest frame within one.
constexpr int kPeriodFrames = 1024;
// While the device waits for the decoding thread after a command: how often it is asked
// again.
constexpr int kRetryMs = 5;
constexpr int kPlentyRetryMs = 50;
// The copy of what was queued: more than the server holds (kBufferMs, at up to 48 kHz).
constexpr qint64 kCopyFrames = 1 << 16;
static_assert(kCopyFrames > qint64(PulseOutput::kBufferMs) * 48000 / 1000 + kPeriodFrames);

constexpr int kFrameBytes = 2 * int(sizeof(qint16));
// How often the stream's clock is asked for: between answers libpulse runs it on by the
// local time, which keeps within a millisecond of the sink's.
constexpr pa_usec_t kTimingEveryUs = 2 * PA_USEC_PER_SEC;

uint32_t bytesFor(int rate, int ms) { return uint32_t(qint64(rate) * ms / 1000 * kFrameBytes); }

QString lastError(pa_context *context) { return QString::fromUtf8(pa_strerror(pa_context_errno(context))); }

} // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(int rate, const Names &names, QString *why, bool *reached)
{
    std::unique_ptr<PulseOutput> out(new PulseOutput);
    out->rate = rate;
    const bool connected = out->connect(rate, names, why);
    if (out->loop) {
        *reached = out->authorizing;
        out->unlock();
    }
    if (!connected)
        return nullptr;
    return out;
}

// Leaves the loop locked when it made one.
bool PulseOutput::connect(int outRate, const Names &names, QString *why)
{
    copy.assign(std::size_t(2 * kCopyFrames), 0.0f);
    period.resize(2 * kPeriodFrames);
    loop = pa_threaded_mainloop_new();
    if (!loop) {
        *why = QStringLiteral("no PulseAudio main loop");
        return false;
    }
    pa_threaded_mainloop_set_name(loop, "orvik-pulse");
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, names.application.toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, names.icon.toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, names.role.toUtf8().constData());
    lock();
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), names.application.toUtf8().constData(), props);
    if (!context) {
        pa_proplist_free(props);
        *why = QStringLiteral("no PulseAudio context");
        return false;
    }
    pa_context_set_state_callback(context, &PulseOutput::contextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(loop) < 0) {
        pa_proplist_free(props);
        *why = lastError(context);
        return false;
    }
    waitUntil([](PulseOutput *self) { return pa_context_get_state(self->context) == PA_CONTEXT_READY; });
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        *why = broken ? lastError(context) : QStringLiteral("PulseAudio did not answer");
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
        return false;
    }
    qCDebug(lcMedia, "PulseAudio: connected");
    pa_stream_set_state_callback(stream, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(stream, &PulseOutput::streamWrite, this);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = bytesFor(outRate, kBufferMs);
    attr.prebuf = uint32_t(kPrebufFrames * kFrameBytes);
    attr.minreq = bytesFor(outRate, (kBufferMs - kMixAheadMs) / 2);
    attr.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_INTERPOLATE_TIMING, nullptr, nullptr) < 0) {
        *why = lastError(context);
        return false;
    }
    waitUntil([](PulseOutput *self) { return pa_stream_get_state(self->stream) == PA_STREAM_READY; });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        *why = broken ? lastError(context) : QStringLiteral("PulseAudio did not open the stream");
        return false;
    }
    // How far the sink mixes ahead follows every stream on it: asked again whenever one
    // comes or goes, or ours moves to another sink.
    const auto askSinkLatency = [](pa_context *c, pa_stream *s, void *self) {
        const uint32_t index = pa_stream_get_device_index(s);
        if (index == PA_INVALID_INDEX)
            return;
        const auto answered = [](pa_context *, const pa_sink_info *info, int eol, void *that) {
            auto *out = static_cast<PulseOutput *>(that);
            if (!eol && info) {
                out->sinkLatency = info->configured_latency;
                out->sinkKnown = true;
            }
            pa_threaded_mainloop_signal(out->loop, 0);
        };
        if (pa_operation *op = pa_context_get_sink_info_by_index(c, index, answered, self))
            pa_operation_unref(op);
    };
    static decltype(askSinkLatency) ask = askSinkLatency;
    pa_context_set_subscribe_callback(
        context,
        [](pa_context *c, pa_subscription_event_type_t, uint32_t, void *self) {
            ask(c, static_cast<PulseOutput *>(self)->stream, self);
        },
        this);
    if (pa_operation *op = pa_context_subscribe(context,
                                                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT
                                                                       | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                                                nullptr, nullptr))
        pa_operation_unref(op);
    pa_stream_set_moved_callback(
        stream, [](pa_stream *s, void *self) { ask(pa_stream_get_context(s), s, self); }, this);
    ask(context, stream, this);
    waitUntil([](PulseOutput *self) { return self->sinkKnown; });
    qCDebug(lcMedia, "PulseAudio: stream ready, the sink mixes %llu us ahead", static_cast<unsigned long long>(sinkLatency));
    return true;
}

// With the lock held, on the output thread: until done(), a failure or kConnectMs.
void PulseOutput::waitUntil(bool (*done)(PulseOutput *))
{
    timedOut = false;
    pa_time_event *deadline = pa_context_rttime_new(
        context, pa_rtclock_now() + pa_usec_t(kConnectMs) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
            auto *out = static_cast<PulseOutput *>(self);
            out->timedOut = true;
            pa_threaded_mainloop_signal(out->loop, 0);
        },
        this);
    while (!done(this) && !broken && !timedOut)
        pa_threaded_mainloop_wait(loop);
    if (deadline)
        pa_threaded_mainloop_get_api(loop)->time_free(deadline);
}

PulseOutput::~PulseOutput()
{
    if (!loop)
        return;
    lock();
    if (timer)
        pa_threaded_mainloop_get_api(loop)->time_free(timer);
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    unlock();
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseOutput::lock() { pa_threaded_mainloop_lock(loop); }
void PulseOutput::unlock() { pa_threaded_mainloop_unlock(loop); }

void PulseOutput::attach(Client given)
{
    lock();
    client = std::move(given);
    if (client.render)
        wakeIn(0);
    unlock();
}

void PulseOutput::contextState(pa_context *c, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        // The stream still reads its clock here, before the context lets it go: the device
        // learns what was heard when the server went.
        if (!out->broken && out->client.heard)
            if (const std::optional<PlayedMark> mark = out->heardNow())
                out->client.heard(*mark);
        out->fail();
    }
    if (state == PA_CONTEXT_AUTHORIZING)
        out->authorizing = true;
    pa_threaded_mainloop_signal(out->loop, 0);
}

void PulseOutput::streamState(pa_stream *s, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        out->fail();
    pa_threaded_mainloop_signal(out->loop, 0);
}

// The server went away (the context failed) or ended the stream: said to the client once.
// Our own disconnects come with the callbacks taken off first.
void PulseOutput::fail()
{
    if (!broken.exchange(true) && client.lost)
        client.lost();
}

void PulseOutput::streamWrite(pa_stream *, size_t, void *self) { static_cast<PulseOutput *>(self)->feed(); }

void PulseOutput::timerFired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    pa_context_rttime_restart(out->context, out->timer, PA_USEC_INVALID);
    out->feed();
}

void PulseOutput::wakeIn(int ms)
{
    const pa_usec_t at = pa_rtclock_now() + pa_usec_t(std::max(ms, 0)) * PA_USEC_PER_MSEC;
    if (timer)
        pa_context_rttime_restart(context, timer, at);
    else
        timer = pa_context_rttime_new(context, at, &PulseOutput::timerFired, this);
}

// The loop's thread, when the server asks for frames or a wake-up comes; the lock is held.
// Fills what the server asks for, and what a rewrite left to be written again.
void PulseOutput::feed()
{
    if (!client.render || broken || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const size_t writable = pa_stream_writable_size(stream);
    qint64 want = (writable == size_t(-1) ? 0 : qint64(writable / kFrameBytes)) + (written - next);
    const qint64 from = next;
    const std::optional<qint64> playedBefore = playedFrame();
    while (want > 0) {
        const qint64 n = client.ready ? client.ready(int(std::min<qint64>(want, kPeriodFrames)))
                                      : std::min<qint64>(want, kPeriodFrames);
        if (n <= 0) {
            // Less often while the server still holds plenty.
            const bool plenty = playedBefore && next - *playedBefore > qint64(rate) / 4;
            wakeIn(plenty ? kPlentyRetryMs : kRetryMs);
            break;
        }
        Period p{next, n, client.mark ? client.mark() : PlayedMark{}, {}};
        client.render(period.data(), int(n));
        p.after = client.mark ? client.mark() : PlayedMark{};
        for (qint64 i = 0; i < n;) {
            const qint64 at = (next + i) % kCopyFrames;
            const qint64 run = std::min(n - i, kCopyFrames - at);
            std::copy_n(period.data() + 2 * i, 2 * run, copy.data() + 2 * at);
            i += run;
        }
        if (!periods.empty() && periods.back().start + periods.back().frames > p.start)
            periods.back().frames = p.start - periods.back().start;
        periods.push_back(p);
        next += n;
        want -= n;
    }
    // One write for all: the server tells of every block it has played, each a wake-up.
    if (next > from) {
        write(from, next - from, nullptr);
        // The stream's clock, brought up to date now and then: libpulse runs it on by the
        // local time in between.
        const pa_usec_t now = pa_rtclock_now();
        if (now - timedAt >= kTimingEveryUs) {
            timedAt = now;
            if (pa_operation *op = pa_stream_update_timing_info(stream, nullptr, nullptr))
                pa_operation_unref(op);
        }
    }
    const std::optional<qint64> played = playedFrame();
    if (played)
        while (periods.size() > 1 && periods[1].start <= *played)
            periods.pop_front();
    if (client.heard)
        if (const std::optional<PlayedMark> mark = heardNow())
            client.heard(*mark);
}

// Writes frames from the copy at frame from on, converted at the gains, or where given at
// gainPairs (a left and a right gain for each frame).
void PulseOutput::write(qint64 from, qint64 frames, const float *gainPairs)
{
    block.resize(std::size_t(2 * frames));
    for (qint64 i = 0; i < frames;) {
        const qint64 at = (from + i) % kCopyFrames;
        const qint64 run = gainPairs ? 1 : std::min(frames - i, kCopyFrames - at);
        const float left = gainPairs ? gainPairs[2 * i] : gains[0];
        const float right = gainPairs ? gainPairs[2 * i + 1] : gains[1];
        toSixteenBits(copy.data() + 2 * at, block.data() + 2 * i, 2 * run, left, right);
        i += run;
    }
    const int64_t offset = (from - written) * kFrameBytes;
    if (pa_stream_write(stream, block.data(), block.size() * sizeof(qint16), nullptr, offset, PA_SEEK_RELATIVE) < 0)
        return;
    if (!std::exchange(firstWriteTold, true))
        qCDebug(lcMedia, "PulseAudio: first write, %lld frames", static_cast<long long>(frames));
    written = from + frames;
}

std::optional<qint64> PulseOutput::playedFrame() const
{
    pa_usec_t usec = 0;
    if (!stream || pa_stream_get_time(stream, &usec) < 0)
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

// The first frame a rewrite may replace: past what the sink may have mixed already.
qint64 PulseOutput::firstUnmixedFrame() const
{
    const std::optional<qint64> played = playedFrame();
    const qint64 from = (played ? *played : 0) + mixedAheadFrames() + qint64(rate) * kMarginMs / 1000;
    return std::max(from, written - kCopyFrames + kPeriodFrames);
}

std::optional<PlayedMark> PulseOutput::cutToHeard()
{
    const qint64 from = firstUnmixedFrame();
    const std::optional<PlayedMark> mark = markAt(from);
    if (from >= written) {
        next = written;
        return mark;
    }
    // The copy becomes what the server is to hold: the sound fading out, then silence.
    const qint64 fade = std::min<qint64>(written - from, qint64(rate) * kFadeMs / 1000);
    for (qint64 f = from; f < written; ++f) {
        const float level = f - from < fade ? float(fade - (f - from)) / float(fade + 1) : 0.0f;
        float *frame = copy.data() + 2 * (f % kCopyFrames);
        frame[0] *= level;
        frame[1] *= level;
    }
    write(from, written - from, nullptr);
    next = from + fade;
    while (!periods.empty() && periods.back().start >= next)
        periods.pop_back();
    if (!periods.empty() && periods.back().start + periods.back().frames > next)
        periods.back().frames = next - periods.back().start;
    wakeIn(0);
    return mark;
}

void PulseOutput::setGains(float left, float right)
{
    if (left == gains[0] && right == gains[1])
        return;
    const float before[2] = {gains[0], gains[1]};
    gains[0] = left;
    gains[1] = right;
    const qint64 from = firstUnmixedFrame();
    if (from >= written)
        return;
    // What the server holds from there on, again at the new gains, gliding from the old.
    const qint64 glide = qint64(rate) * kFadeMs / 1000;
    std::vector<float> pairs(std::size_t(2 * (written - from)));
    for (qint64 i = 0; i < written - from; ++i) {
        const float t = i < glide ? float(i + 1) / float(glide + 1) : 1.0f;
        for (int c = 0; c < 2; ++c)
            pairs[std::size_t(2 * i + c)] = before[c] + (gains[c] - before[c]) * t;
    }
    write(from, written - from, pairs.data());
}

std::optional<PlayedMark> PulseOutput::heardNow() const
{
    const std::optional<qint64> played = playedFrame();
    return played ? markAt(*played) : std::nullopt;
}

// What the device said of the period that holds frame, on to that frame.
std::optional<PlayedMark> PulseOutput::markAt(qint64 frame) const
{
    if (periods.empty())
        return std::nullopt;
    auto it = std::upper_bound(periods.begin(), periods.end(), frame, [](qint64 f, const Period &p) { return f < p.start; });
    if (it == periods.begin())
        return periods.front().first;
    const Period &p = *std::prev(it);
    if (frame >= p.start + p.frames)
        return p.after;
    PlayedMark mark = p.first;
    if (mark.known && p.after.known && p.after.epoch == mark.epoch
        && packedSerial(p.after.packedHeard) == packedSerial(mark.packedHeard)) {
        const qint64 ms = packedMs(mark.packedHeard) + (frame - p.start) * 1000 / rate;
        mark.packedHeard = packHeard(ms, packedSerial(mark.packedHeard), packedEpoch(mark.packedHeard));
    }
    return mark;
}

bool PulseOutput::rename(const QString &title)
{
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, title.toUtf8().constData());
    if (pa_operation *op = pa_stream_proplist_update(stream, PA_UPDATE_REPLACE, props, nullptr, nullptr))
        pa_operation_unref(op);
    pa_proplist_free(props);
    return true;
}

} // namespace orvik
