// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI through FluidSynth, rendered block by block on the device's decoding thread: no
// FluidSynth audio driver, and the player times itself by the samples written, so a pause
// is a pause. Our own scanner validates the file (FluidSynth takes any bytes) and gives
// the length and the tick of a seek from the tempo map.
#include "Decoder.h"

#include "MediaLog.h"
#include "formats/MidiFile.h"
#include "formats/ReadFile.h"
#include "device/FileName.h"
#include "device/MediaDevice.h"
#include "formats/Version.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace orvik {
namespace {

constexpr qint64 kLargestMidiFile = 16 * 1024 * 1024;

// FluidSynth writes its messages to the terminal unless told otherwise. The player keeps
// only the last error, to give a failed SoundFont load its reason.
std::mutex fluidLogMutex;
std::string lastFluidError;

void keepFluidError(int level, const char *message, void *)
{
    if (level > FLUID_ERR || !message)
        return;
    std::lock_guard lock(fluidLogMutex);
    lastFluidError = message;
}

void routeFluidLog()
{
    static std::once_flag routed;
    std::call_once(routed, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, keepFluidError, nullptr);
    });
}

std::string takeFluidError()
{
    std::lock_guard lock(fluidLogMutex);
    return std::exchange(lastFluidError, {});
}

// FluidSynth loads a SoundFont's samples in an OpenMP loop whose threads spin while they
// wait: on a desktop that makes the first MIDI file start later and burns CPU for
// nothing. One thread loads it sooner. The OpenMP runtime comes with FluidSynth, when it
// was built with it; it is asked by name, among the libraries this code was loaded with,
// so the player does not link it itself.
void keepOpenMpToOneThread()
{
    static const bool done = [] {
        using SetThreads = void (*)(int);
        if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_NEXT, "omp_set_num_threads")))
            set(1);
        return true;
    }();
    (void)done;
}

// Synths with the General MIDI SoundFont loaded, kept for the whole run: loading it costs
// tens of milliseconds, so it happens once. A synth serves one decoder at a time; a
// second decoder open at once gets a synth of its own. Any thread.
class SynthPool {
public:
    struct Synth {
        fluid_settings_t *settings;
        fluid_synth_t *synth;
        int rate;
        QString soundFont;
        bool busy;
    };

    static SynthPool &instance()
    {
        static SynthPool pool;
        return pool;
    }

    Synth &acquire(int rate, const QString &requestedFont)
    {
        routeFluidLog();
        std::lock_guard lock(mutex);
        for (Synth &s : synths)
            if (!s.busy && fits(s, rate, requestedFont)) {
                s.busy = true;
                return s;
            }
        Synth &made = make(rate, requestedFont);
        made.busy = true;
        return made;
    }

    // Makes a synth ready for the first decoder, unless one is made already. An acquire
    // that comes meanwhile waits for it and takes it over.
    void prepare(int rate, const QString &requestedFont)
    {
        routeFluidLog();
        std::lock_guard lock(mutex);
        for (const Synth &s : synths)
            if (fits(s, rate, requestedFont))
                return;
        make(rate, requestedFont);
    }

    void release(Synth &s)
    {
        std::lock_guard lock(mutex);
        fluid_synth_system_reset(s.synth);
        s.busy = false;
    }

    ~SynthPool()
    {
        if (synths.empty())
            return;
        for (Synth &s : synths) {
            delete_fluid_synth(s.synth);
            delete_fluid_settings(s.settings);
        }
    }

private:
    static bool fits(const Synth &s, int rate, const QString &requestedFont)
    {
        return s.rate == rate && (requestedFont.isEmpty() || s.soundFont == requestedFont);
    }

    // With the lock held: a new synth, not busy, with the SoundFont loaded.
    Synth &make(int rate, const QString &requestedFont)
    {
        keepOpenMpToOneThread();
        fluid_settings_t *settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        QString font = requestedFont;
        if (font.isEmpty()) {
            char *name = nullptr;
            if (fluid_settings_dupstr(settings, "synth.default-soundfont", &name) == FLUID_OK && name)
                font = decodeFileName(name);
            fluid_free(name);
        }
        if (auto failed = failures.find(font); failed != failures.end()) {
            delete_fluid_settings(settings);
            throw DeviceError(failed->second);
        }

        fluid_synth_t *synth = new_fluid_synth(settings);
        QString reason;
        if (font.isEmpty())
            reason = QStringLiteral("No General MIDI SoundFont: FluidSynth names no default");
        else if (!QFileInfo(font).isFile())
            reason = QStringLiteral("No General MIDI SoundFont: %1 not found").arg(font);
        else if (!synth)
            reason = QStringLiteral("Cannot start FluidSynth: %1").arg(QString::fromStdString(takeFluidError()));
        else if (fluid_synth_sfload(synth, encodeFileName(font).constData(), 1) == FLUID_FAILED)
            reason = QStringLiteral("Cannot load the SoundFont %1: %2").arg(font, QString::fromStdString(takeFluidError()));
        if (!reason.isEmpty()) {
            if (synth)
                delete_fluid_synth(synth);
            delete_fluid_settings(settings);
            // Said once, on the first MIDI file; later ones fail with the same reason.
            qCWarning(lcMedia, "%s; MIDI files will not play", qPrintable(reason));
            failures.emplace(font, reason);
            throw DeviceError(reason);
        }
        synths.push_back({settings, synth, rate, font, false});
        return synths.back();
    }

    std::mutex mutex;
    std::list<Synth> synths;             // stable addresses: decoders hold references
    std::map<QString, QString> failures; // SoundFont path -> why it did not load
};

std::vector<std::uint8_t> readWhole(int fd, qint64 size)
{
    if (size > kLargestMidiFile)
        throw DeviceError(QStringLiteral("Too large for a MIDI file"));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    bytes.resize(formats::readAt(fd, 0, bytes).count);
    return bytes;
}

class MidiDecoder final : public Decoder {
public:
    MidiDecoder(std::vector<std::uint8_t> file, const media::MidiFile &scan, int sampleRate, SynthPool::Synth &pooled)
        : bytes(std::move(file)), tempo(scan.tempo), rate(sampleRate), synth(pooled)
    {
        // The synth would divide by a tempo of 0; it gets the tempo our map kept.
        for (const auto &[offset, usPerQuarter] : scan.zeroTempoFixes) {
            this->bytes[offset] = std::uint8_t(usPerQuarter >> 16);
            this->bytes[offset + 1] = std::uint8_t(usPerQuarter >> 8);
            this->bytes[offset + 2] = std::uint8_t(usPerQuarter);
        }
        const double ms = scan.lengthMs();
        lengthInMs = std::llround(ms);
        frameCount = std::llround(ms * rate / 1000.0);
        startAt(0);
    }

    ~MidiDecoder() override
    {
        if (player)
            delete_fluid_player(player);
        SynthPool::instance().release(synth);
    }

    int sampleRate() const override { return rate; }
    int channels() const override { return 2; }
    qint64 frames() const override { return frameCount; }
    qint64 lengthMs() const override { return lengthInMs; }

    void seek(qint64 frame) override
    {
        rendered = std::clamp<qint64>(frame, 0, frameCount);
        startAt(tempo.tickAtMs(double(rendered) * 1000.0 / rate));
    }

    // Ends where the tempo map says the file ends; FluidSynth's own end comes later.
    qint64 read(float *out, qint64 count) override
    {
        const int n = int(std::min(count, frameCount - rendered));
        if (n <= 0)
            return 0;
        fluid_synth_write_float(synth.synth, n, out, 0, 2, out, 1, 2);
        rendered += n;
        return n;
    }

private:
    // A fresh player for every start: one that has played to its end does not start
    // again, and one that is playing takes only one seek per rendered block.
    void startAt(std::uint64_t tick)
    {
        if (player)
            delete_fluid_player(player);
        fluid_synth_system_reset(synth.synth);
        player = new_fluid_player(synth.synth);
        if (player && fluid_player_add_mem(player, bytes.data(), bytes.size()) != FLUID_OK) {
            delete_fluid_player(player);
            player = nullptr;
        }
        if (!player)
            throw DeviceError(QStringLiteral("FluidSynth cannot take the MIDI file"));
        if (tick > 0)
            fluid_player_seek(player, int(tick));
        fluid_player_play(player);
    }

    std::vector<std::uint8_t> bytes;
    media::MidiTempoMap tempo;
    int rate;
    SynthPool::Synth &synth;
    fluid_player_t *player = nullptr;
    qint64 lengthInMs = 0;
    qint64 frameCount = 0;
    qint64 rendered = 0;
};

} // namespace

namespace {

void prepareMidi(int outputRate, const QString &soundFontPath) { SynthPool::instance().prepare(outputRate, soundFontPath); }

std::unique_ptr<Decoder> openMidi(MediaFile file, int outputRate, const QString &soundFontPath)
{
    const qint64 size = file.size();
    const int fd = file.release();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readWhole(fd, size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    const media::MidiScan scan = media::scanMidiFile(bytes);
    if (!scan.ok)
        throw DeviceError(QStringLiteral("Not a valid MIDI file: %1").arg(QString::fromStdString(scan.error)));
    SynthPool::Synth &synth = SynthPool::instance().acquire(outputRate, soundFontPath);
    try {
        return std::make_unique<MidiDecoder>(std::move(bytes), scan.file, outputRate, synth);
    } catch (...) {
        SynthPool::instance().release(synth);
        throw;
    }
}

const DecoderModule midiModule{product::kVersion, &openMidi, &prepareMidi};

} // namespace

} // namespace orvik

extern "C" Q_DECL_EXPORT const orvik::DecoderModule *orvik_midi_module() { return &orvik::midiModule; }
