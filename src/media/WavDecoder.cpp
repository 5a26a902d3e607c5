// SPDX-License-Identifier: GPL-3.0-or-later
// WAV through libsndfile: exact frame counts and seeks. Only the RIFF family is taken
// here; libsndfile also reads MP3, but inexactly, and MP3 has its own decoder.
#include "Decoder.h"

#include "device/MediaDevice.h"
#include "formats/Version.h"

#include <sndfile.h>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace orvik {
namespace {

// openWav() makes a decoder and opens it, and the frame count, rate and channel count read then
// serve the later calls. Reading gives interleaved floats of one or two channels, straight from
// libsndfile or through wide when the file has more. The destructor closes the handle, also when
// open() throws after getting one.
class WavDecoder final : public Decoder {
public:
    void open(MediaFile file)
    {
        const int fd = file.release();
        SF_INFO info{};
        handle = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
        if (!handle) {
            const QString reason = QString::fromUtf8(sf_strerror(nullptr));
            ::close(fd);
            throw DeviceError(QStringLiteral("Not a playable WAV file: %1").arg(reason));
        }
        // The type mask drops the sample encoding and byte order, so a 16-bit file and a float one
        // compare alike.
        const int container = info.format & SF_FORMAT_TYPEMASK;
        if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64)
            throw DeviceError(QStringLiteral("Not a WAV file"));
        if (info.channels < 1 || info.samplerate < 1)
            throw DeviceError(QStringLiteral("WAV file without channels or sample rate"));
        fileChannels = info.channels;
        sampleRateHz = info.samplerate;
        frameCount = info.frames;
    }

    ~WavDecoder() override
    {
        if (handle)
            sf_close(handle);
    }

    int sampleRate() const override { return sampleRateHz; }
    // A file of more channels plays its first two.
    int channels() const override { return std::min(fileChannels, 2); }
    qint64 frames() const override { return frameCount; }

    // frameCount itself is allowed: it is the end, where the next read gives 0 frames.
    void seek(qint64 frame) override { sf_seek(handle, std::clamp<qint64>(frame, 0, frameCount), SEEK_SET); }

    qint64 read(float *out, qint64 count) override
    {
        if (fileChannels <= 2)
            return std::max<sf_count_t>(sf_readf_float(handle, out, count), 0);
        // The caller is told of two channels at most, so wider frames are read here first: with 6
        // channels frame 1 starts at wide[6], and wide[6] and wide[7] become out[2] and out[3].
        wide.resize(size_t(count) * size_t(fileChannels));
        const sf_count_t got = std::max<sf_count_t>(sf_readf_float(handle, wide.data(), count), 0);
        for (sf_count_t i = 0; i < got; ++i) {
            out[2 * i] = wide[size_t(i) * size_t(fileChannels)];
            out[2 * i + 1] = wide[size_t(i) * size_t(fileChannels) + 1];
        }
        return got;
    }

private:
    SNDFILE *handle = nullptr;
    int fileChannels = 0;
    int sampleRateHz = 0;
    qint64 frameCount = 0;
    std::vector<float> wide; // interleaved frames of a file with more than two channels
};

} // namespace

namespace {

std::unique_ptr<Decoder> openWav(MediaFile file, int, const QString &)
{
    auto decoder = std::make_unique<WavDecoder>();
    // If this throws, decoder is destroyed on the way out, so the caller never gets one half open.
    decoder->open(std::move(file));
    return decoder;
}

const DecoderModule wavModule{product::kVersion, &openWav, nullptr};

} // namespace

} // namespace orvik

extern "C" Q_DECL_EXPORT const orvik::DecoderModule *orvik_wav_module() { return &orvik::wavModule; }
