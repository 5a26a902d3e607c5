#include "AudioDevice.h"

#include "Decoder.h"

#include <SDL.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvik {
namespace {

// One buffer is about 23 ms at 44.1 kHz: the first sound comes within that of play().
constexpr int kBufferFrames = 1024;
// A volume change glides over this long, so that a step makes no click.
constexpr double kRampSeconds = 0.005;

class DeviceLock {
public:
    // With the output closed no callback runs, and there is nothing to lock.
    explicit DeviceLock(SDL_AudioDeviceID output) : device(output)
    {
        if (device)
            SDL_LockAudioDevice(device);
    }
    ~DeviceLock()
    {
        if (device)
            SDL_UnlockAudioDevice(device);
    }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

private:
    SDL_AudioDeviceID device;
};

} // namespace

AudioDevice::AudioDevice(AudioDeviceOptions given) : options(std::move(given))
{
    // Else SDL takes SIGINT and SIGTERM for its event loop, which the player has not.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    scratch.resize(std::size_t(kBufferFrames) * 2);
    // SDL's audio and the output itself start on the first play(): a player that only
    // starts up, or only shows its playlist, neither waits for them nor wakes for sound.
    idle.setSingleShot(true);
    idle.setInterval(std::max(0, this->options.idleCloseMs));
    QObject::connect(&idle, &QTimer::timeout, [this] { closeOutput(); });
}

AudioDevice::~AudioDevice()
{
    close();
    idle.stop();
    if (device)
        SDL_CloseAudioDevice(device);
    if (subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioDevice::openOutput()
{
    if (device)
        return true;
    if (!subsystemTried) {
        subsystemTried = true;
        subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    SDL_AudioSpec want{};
    // Always the same rate, which every file is converted to before it plays (SDL
    // converts again if the hardware runs at another): the open file's converter and
    // synth were made for it before the output opened.
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &AudioDevice::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    const int changes = 0;
    if (subsystem)
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    if (!device) {
        // No sound card, no sound server: the player still runs, in silence.
        const QString problem = QString::fromUtf8(SDL_GetError());
        if (subsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (subsystem)
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        static bool reported = false;
        if (!std::exchange(reported, true))
            std::fprintf(stderr, "orvik-media-player: no sound output (%s); playing in silence\n",
                         qPrintable(problem));
    }
    return device != 0;
}

void AudioDevice::closeOutput()
{
    if (!device || currentMode == MediaMode::Playing)
        return;
    // Waits for a callback that is under way; none runs afterwards.
    SDL_CloseAudioDevice(device);
    device = 0;
    wasPlaying = false;
}

void AudioDevice::setFileName(const QString &path) { name = path; }
QString AudioDevice::fileName() const { return name; }

void AudioDevice::open()
{
    close();
    std::unique_ptr<Decoder> next = openDecoder(name, rate, options.soundFont);
    SDL_AudioStream *converter = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(next->channels()), next->sampleRate(),
                                                    AUDIO_F32SYS, 2, rate);
    if (!converter)
        throw DeviceError(QStringLiteral("Cannot convert the sound: %1").arg(QString::fromUtf8(SDL_GetError())));

    DeviceLock lock(device);
    decoder = std::move(next);
    stream = converter;
    direct = decoder->channels() == 2 && decoder->sampleRate() == rate;
    lengthMs = decoder->lengthMs();
    rewind(0);
    currentMode = MediaMode::Stopped;
}

void AudioDevice::close()
{
    std::unique_ptr<Decoder> old;
    SDL_AudioStream *oldStream = nullptr;
    {
        DeviceLock lock(device);
        old = std::move(decoder);
        oldStream = std::exchange(stream, nullptr);
        currentMode = MediaMode::NotOpen;
        lengthMs = 0;
        baseMs = 0;
        playedFrames = 0;
        atEnd = false;
    }
    startOutput(false);
    if (oldStream)
        SDL_FreeAudioStream(oldStream);
}

void AudioDevice::play()
{
    requireOpen();
    {
        DeviceLock lock(device);
        if (position() >= lengthMs)
            rewind(0);
        currentMode = MediaMode::Playing;
    }
    startOutput(true);
}

void AudioDevice::stop()
{
    requireOpen();
    {
        DeviceLock lock(device);
        if (currentMode != MediaMode::NotOpen)
            currentMode = MediaMode::Stopped;
    }
    startOutput(false);
}

void AudioDevice::pause()
{
    requireOpen();
    bool playing = false;
    {
        DeviceLock lock(device);
        if (currentMode == MediaMode::Playing)
            currentMode = MediaMode::Paused;
        else if (currentMode == MediaMode::Paused)
            currentMode = MediaMode::Playing;
        playing = currentMode == MediaMode::Playing;
    }
    startOutput(playing);
}

qint64 AudioDevice::length() const
{
    requireOpen();
    return lengthMs;
}

void AudioDevice::setPosition(qint64 ms)
{
    requireOpen();
    DeviceLock lock(device);
    rewind(std::clamp<qint64>(ms, 0, lengthMs));
}

qint64 AudioDevice::position() const
{
    if (currentMode == MediaMode::NotOpen)
        return 0;
    if (atEnd)
        return lengthMs;
    return std::min(lengthMs, baseMs + playedFrames * 1000 / rate);
}

MediaMode AudioDevice::mode() const { return currentMode; }

void AudioDevice::setVolume(quint32 word) { volumeWord = word; }

void AudioDevice::requireOpen() const
{
    if (currentMode == MediaMode::NotOpen)
        throw DeviceError(QString::fromLatin1(kNoDeviceOpen));
}

void AudioDevice::rewind(qint64 ms)
{
    decoder->seek(ms * decoder->sampleRate() / 1000);
    SDL_AudioStreamClear(stream);
    baseMs = ms;
    playedFrames = 0;
    atEnd = false;
    drained = false;
    framesIn = 0;
    framesOut = 0;
}

void AudioDevice::startOutput(bool on)
{
    if (on) {
        idle.stop();
        openOutput();
    } else if (options.idleCloseMs >= 0 && QCoreApplication::instance()) {
        // Only an event loop can run the timer; without one the output stays open.
        idle.start();
    }
    if (device)
        SDL_PauseAudioDevice(device, on ? 0 : 1);
}

void AudioDevice::fill(void *self, unsigned char *out, int bytes)
{
    static_cast<AudioDevice *>(self)->render(reinterpret_cast<float *>(out), bytes / int(2 * sizeof(float)));
}

// SDL's audio thread, under the device lock.
void AudioDevice::render(float *out, int frames)
{
    constexpr int frameBytes = 2 * sizeof(float);
    int done = 0;
    const bool playing = currentMode == MediaMode::Playing && decoder;
    if (playing) {
        if (!wasPlaying) { // out of silence: no ramp from an old volume
            const quint32 word = volumeWord;
            gain[0] = float(word & 0xFFFF) / 65535.0f;
            gain[1] = float(word >> 16) / 65535.0f;
        }
        while (direct && done < frames) {
            // The file is at the output's format already: decoded straight into SDL's buffer.
            const qint64 n = decoder->read(out + 2 * done, frames - done);
            if (n <= 0) {
                atEnd = true;
                currentMode = MediaMode::Stopped;
                break;
            }
            done += int(n);
        }
        while (!direct && done < frames) {
            int wanted = frames - done;
            if (drained) {
                // Exactly as many frames as the file has at the output's rate.
                const qint64 owed = framesIn * rate / decoder->sampleRate() - framesOut;
                if (owed <= 0) { // the last frame has gone out: the device stops at the end
                    atEnd = true;
                    currentMode = MediaMode::Stopped;
                    break;
                }
                wanted = int(std::min<qint64>(wanted, owed));
            }
            const int got = SDL_AudioStreamGet(stream, out + 2 * done, wanted * frameBytes);
            if (got < 0)
                break;
            if (got > 0) {
                done += got / frameBytes;
                framesOut += got / frameBytes;
                continue;
            }
            if (drained) {
                // SDL's resampler holds back its last few hundred frames, and a flush
                // does not give them up: silence behind them pushes them out.
                std::fill(scratch.begin(), scratch.end(), 0.0f);
                SDL_AudioStreamPut(stream, scratch.data(), kBufferFrames * decoder->channels() * int(sizeof(float)));
                continue;
            }
            const qint64 n = decoder->read(scratch.data(), kBufferFrames);
            if (n <= 0) {
                drained = true;
                continue;
            }
            framesIn += n;
            SDL_AudioStreamPut(stream, scratch.data(), int(n) * decoder->channels() * int(sizeof(float)));
        }
        applyVolume(out, done);
        playedFrames += done;
    }
    wasPlaying = playing && currentMode == MediaMode::Playing;
    std::memset(out + 2 * done, 0, std::size_t(frames - done) * frameBytes);
}

void AudioDevice::applyVolume(float *out, int frames)
{
    const quint32 word = volumeWord;
    const float target[2] = {float(word & 0xFFFF) / 65535.0f, float(word >> 16) / 65535.0f};
    const float step = float(1.0 / (kRampSeconds * rate));
    for (int channel = 0; channel < 2; ++channel) {
        float g = gain[channel];
        if (g == 1.0f && target[channel] == 1.0f)
            continue;
        for (int i = 0; i < frames; ++i) {
            if (g < target[channel])
                g = std::min(g + step, target[channel]);
            else if (g > target[channel])
                g = std::max(g - step, target[channel]);
            out[2 * i + channel] *= g;
        }
        gain[channel] = g;
    }
}

std::unique_ptr<AudioDevice> createAudioDevice() { return std::make_unique<AudioDevice>(); }

} // namespace orvik
