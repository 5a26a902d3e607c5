// SPDX-License-Identifier: GPL-3.0-or-later
#include "SdlOutput.h"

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

} // namespace orvik
