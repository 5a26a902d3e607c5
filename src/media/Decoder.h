// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formats/MediaSniff.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <unistd.h>
#include <utility>

namespace orvik {

// An open file the decoders read: a regular file, checked and opened without blocking,
// with its first bytes. Owns the descriptor until a decoder takes it.
class MediaFile {
public:
    // Raises DeviceError when the path names no regular, readable, non-empty file, or one
    // whose first bytes are no MP3, WAV or MIDI.
    static MediaFile open(const QString &path);

    // Inline, as the decoders' modules take it over too.
    MediaFile(MediaFile &&other) noexcept
        : fd(std::exchange(other.fd, -1)), fileSize(other.fileSize), fileKind(other.fileKind), filePath(std::move(other.filePath))
    {
    }
    MediaFile &operator=(MediaFile &&) = delete;
    ~MediaFile()
    {
        if (fd >= 0)
            ::close(fd);
    }

    media::MediaKind kind() const { return fileKind; }
    qint64 size() const { return fileSize; }
    const QString &path() const { return filePath; }
    // The descriptor, which the caller then owns and must close.
    int release() { return std::exchange(fd, -1); }

private:
    MediaFile(int descriptor, qint64 size, media::MediaKind kind, QString path)
        : fd(descriptor), fileSize(size), fileKind(kind), filePath(std::move(path))
    {
    }

    int fd;
    qint64 fileSize;
    media::MediaKind fileKind;
    QString filePath;
};

// One open file's sound: interleaved float samples at its own rate, one or two channels.
// Not thread safe: one thread at a time. The audio device opens it on the main thread (or
// on its decoding thread, for the file that follows), and from then on only its decoding
// thread seeks, reads and destroys it; never the output callback.
class Decoder {
public:
    virtual ~Decoder() = default;

    virtual int sampleRate() const = 0;
    virtual int channels() const = 0; // 1 or 2
    virtual qint64 frames() const = 0;
    virtual qint64 lengthMs() const { return (frames() * 1000 + sampleRate() / 2) / sampleRate(); }

    // The title the file's tags give, or empty.
    virtual QString title() const { return {}; }

    // Moves to frame (0..frames()); the next read starts there.
    virtual void seek(qint64 frame) = 0;
    // Writes up to count frames into out; returns how many, 0 at the end of the file.
    virtual qint64 read(float *out, qint64 count) = 0;
};

// A decoder module's table (Modules.h): the MP3 decoder is the module "mp3" (mpg123), the
// WAV decoder "wav" (libsndfile), the MIDI decoder "midi" (FluidSynth).
struct DecoderModule {
    const char *version; // the player's, as every module's table begins
    // Takes the file's descriptor and raises DeviceError with the reason when the file
    // cannot be played. MIDI renders at outputRate with the SoundFont at soundFontPath, or,
    // when it is empty, with FluidSynth's synth.default-soundfont, loaded once per run.
    std::unique_ptr<Decoder> (*open)(MediaFile file, int outputRate, const QString &soundFontPath);
    // Loads what open() will need with the same rate and path, so that the first file starts
    // without loading it (the MIDI synthesizer and its SoundFont); null where nothing is.
    // Does nothing when it is loaded already; raises DeviceError as open() would. Any
    // thread; an open() called meanwhile waits for it.
    void (*prepare)(int outputRate, const QString &soundFontPath);
};

// Where the decoder of a kind of file is found: loadedDecoder() opens its module at its
// first use. A program that links the decoders' code itself (the fuzz target links the
// object libraries orvik_mp3, orvik_wav and orvik_midi) hands its own to openDecoder().
using DecoderFinder = const DecoderModule &(*)(media::MediaKind kind);
const DecoderModule &loadedDecoder(media::MediaKind kind);

// Opens path and chooses the decoder by its content.
std::unique_ptr<Decoder> openDecoder(const QString &path, int outputRate, const QString &soundFontPath,
                                     DecoderFinder find = &loadedDecoder);
// The MIDI decoder's prepare(), through its module.
void prepareMidiSynth(int outputRate, const QString &soundFontPath);

} // namespace orvik

// Each decoder module's one function, for a program that links the module's code itself.
extern "C" {
const orvik::DecoderModule *orvik_mp3_module();
const orvik::DecoderModule *orvik_wav_module();
const orvik::DecoderModule *orvik_midi_module();
}
