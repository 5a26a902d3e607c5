// SPDX-License-Identifier: GPL-3.0-or-later
// The module "sdl": SDL2's audio device and converter.
#include "SdlModule.h"
#include "SdlOutput.h"

#include "formats/Version.h"

#include <SDL.h>

#include <cstring>
#include <utility>

namespace orvik {

std::unique_ptr<SdlOutput> SdlOutput::open(int rate, int frames, QString *why)
{
    std::unique_ptr<SdlOutput> out(new SdlOutput);
    // Stereo floats at the device's one rate, which every file is converted to before it
    // plays; SDL converts again if the hardware runs at another.
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(frames);
    want.callback = &SdlOutput::callback;
    want.userdata = out.get();
    SDL_AudioSpec have{};
    out->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (out->id == 0) {
        *why = QString::fromUtf8(SDL_GetError());
        return nullptr;
    }
    out->driverName = QString::fromUtf8(SDL_GetCurrentAudioDriver());
    return out;
}

SdlOutput::~SdlOutput() { SDL_CloseAudioDevice(id); }

void SdlOutput::attach(Client given)
{
    SDL_LockAudioDevice(id);
    client = std::move(given);
    SDL_UnlockAudioDevice(id);
}

void SdlOutput::start() { SDL_PauseAudioDevice(id, 0); }
void SdlOutput::lock() { SDL_LockAudioDevice(id); }
void SdlOutput::unlock() { SDL_UnlockAudioDevice(id); }
bool SdlOutput::failed() const { return SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED; }
// SDL's PipeWire driver leaves its device playing when the server goes: its callbacks just
// stop. The others SDL drives (ALSA, its file driver) stop the device on a failed write.
bool SdlOutput::reportsLoss() const { return driverName != u"pipewire"; }

void SdlOutput::callback(void *self, unsigned char *out, int bytes)
{
    auto *that = static_cast<SdlOutput *>(self);
    // An output whose device SDL has given up (its status stopped) is still called, paced
    // like a sound card, until the device lets it go: what it would take then is never
    // heard, so the track stands. The first such call tells the client.
    const bool gone = that->failed();
    if (gone && that->client.lost && !std::exchange(that->lossTold, true))
        that->client.lost();
    if (!that->client.render || gone) {
        std::memset(out, 0, std::size_t(bytes));
        return;
    }
    that->client.render(reinterpret_cast<float *>(out), bytes / int(2 * sizeof(float)));
}

namespace {

// SDL's audio stream: SDL converts the rate and doubles mono.
class SdlConverter final : public RateConverter {
public:
    SdlConverter(SDL_AudioStream *made, int channels) : stream(made), inFrameBytes(channels * int(sizeof(float))) {}
    ~SdlConverter() override { SDL_FreeAudioStream(stream); }
    SdlConverter(const SdlConverter &) = delete;
    SdlConverter &operator=(const SdlConverter &) = delete;

    void put(const float *frames, int count) override { SDL_AudioStreamPut(stream, frames, count * inFrameBytes); }
    int get(float *out, int count) override
    {
        constexpr int outFrameBytes = 2 * sizeof(float);
        const int got = SDL_AudioStreamGet(stream, out, count * outFrameBytes);
        return got < 0 ? got : got / outFrameBytes;
    }
    void clear() override { SDL_AudioStreamClear(stream); }

private:
    SDL_AudioStream *stream;
    int inFrameBytes;
};

void nameStreams(const char *application, const QString &title)
{
    SDL_SetHint(SDL_HINT_APP_NAME, application);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, application);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "music");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, title.toUtf8().constData());
}

bool startAudio(const char *driver, QString *why)
{
    // Else SDL takes SIGINT and SIGTERM for its event loop, which the player has not.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (driver)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!up)
        *why = QString::fromUtf8(SDL_GetError());
    return up;
}

void stopAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

const char *currentDriver() { return SDL_GetCurrentAudioDriver(); }

std::unique_ptr<AudioOutput> openOutput(int rate, int frames, QString *why) { return SdlOutput::open(rate, frames, why); }

std::unique_ptr<RateConverter> converter(int channels, int fromRate, int toRate, QString *why)
{
    SDL_AudioStream *stream = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(channels), fromRate, AUDIO_F32SYS, 2, toRate);
    if (!stream) {
        *why = QString::fromUtf8(SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SdlConverter>(stream, channels);
}

const SdlModule sdlModule{product::kVersion, &nameStreams, &startAudio, &stopAudio, &currentDriver, &openOutput, &converter};

} // namespace

} // namespace orvik

extern "C" Q_DECL_EXPORT const orvik::SdlModule *orvik_sdl_module() { return &orvik::sdlModule; }
