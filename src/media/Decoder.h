// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formats/MediaSniff.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace orvik {

// An open file the decoders read: a regular file, checked and opened without blocking,
// with its first bytes. Owns the descriptor until a decoder takes it.
class MediaFile {
public:
    // Raises DeviceError when the path names no regular, readable, non-empty file, or one
    // whose first bytes are no MP3, WAV or MIDI.
    static MediaFile open(const QString &path);

    MediaFile(MediaFile &&other) noexcept;
    MediaFile &operator=(MediaFile &&) = delete;
    ~MediaFile();

    media::MediaKind kind() const { return fileKind; }
    qint64 size() const { return fileSize; }
    const QString &path() const { return filePath; }
    // The descriptor, which the caller then owns and must close.
    int release();

private:
    MediaFile(int fd, qint64 size, media::MediaKind kind, QString path);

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

// Each takes the file's descriptor and raises DeviceError with the reason when the file
// cannot be played.
std::unique_ptr<Decoder> openMp3Decoder(MediaFile file);
std::unique_ptr<Decoder> openWavDecoder(MediaFile file);
// Renders at outputRate with the SoundFont at soundFontPath, or, when it is empty, with
// FluidSynth's synth.default-soundfont. The SoundFont is loaded once per run.
std::unique_ptr<Decoder> openMidiDecoder(MediaFile file, int outputRate, const QString &soundFontPath);
// Loads FluidSynth and the SoundFont for openMidiDecoder() with the same rate and path,
// so that the first MIDI file starts without loading them. Does nothing when they are
// loaded already; raises DeviceError as openMidiDecoder() would. Any thread; an
// openMidiDecoder() called meanwhile waits for it.
void prepareMidiSynth(int outputRate, const QString &soundFontPath);

// Opens path and chooses the decoder by its content.
std::unique_ptr<Decoder> openDecoder(const QString &path, int outputRate, const QString &soundFontPath);

} // namespace orvik
