// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders (libmpg123, libsndfile, FluidSynth) through the entry point the audio
// device opens files with, their code linked in rather than loaded as modules, so that the
// fuzzer sees their coverage. The first byte picks the file's extension; the rest is the
// file. What opens is read for a while, sought to its middle and its end, and read again.
#include "device/MediaDevice.h"
#include "media/Decoder.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

QString folder;

const orvik::DecoderModule &linkedDecoder(orvik::media::MediaKind kind)
{
    switch (kind) {
    case orvik::media::MediaKind::Mp3:
        return *orvik_mp3_module();
    case orvik::media::MediaKind::Wav:
        return *orvik_wav_module();
    case orvik::media::MediaKind::Midi:
    case orvik::media::MediaKind::Unknown:
        break;
    }
    return *orvik_midi_module();
}

void readSome(orvik::Decoder &decoder, qint64 frames)
{
    std::vector<float> samples(std::size_t(4096 * decoder.channels()));
    for (qint64 done = 0; done < frames;) {
        const qint64 got = decoder.read(samples.data(), 4096);
        if (got <= 0)
            break;
        if (got > 4096)
            std::abort();
        done += got;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/orvik-fuzz-decoder-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    folder = QString::fromLocal8Bit(pattern);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char *const kNames[] = {"/in.mp3", "/in.wav", "/in.mid", "/in"};
    const QString path = folder + QLatin1String(kNames[data[0] % 4]);
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data + 1, size - 1) != ssize_t(size - 1))
        std::abort();
    ::close(fd);
    try {
        const auto decoder = orvik::openDecoder(path, 44100, QString(), &linkedDecoder);
        if (decoder->channels() < 1 || decoder->channels() > 2 || decoder->sampleRate() <= 0 || decoder->frames() < 0)
            std::abort();
        decoder->lengthMs();
        decoder->title();
        readSome(*decoder, 44100);
        decoder->seek(decoder->frames() / 2);
        readSome(*decoder, 8192);
        decoder->seek(decoder->frames());
        readSome(*decoder, 8192);
        decoder->seek(0);
        readSome(*decoder, 4096);
    } catch (const orvik::DeviceError &) {
    }
    return 0;
}
