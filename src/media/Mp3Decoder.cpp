// SPDX-License-Identifier: GPL-3.0-or-later
// MP3 through libmpg123, decoded straight to float.
#include "Decoder.h"

#include "formats/ReadFile.h"
#include "formats/Version.h"
#include "device/MediaDevice.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace orvik {
namespace {

// The file read through a buffer of our own: mpg123 reads a frame at a time, and a read
// call for each costs a tenth of the decoding. (A mapping would be cheaper still, but a
// file cut short while it plays would then kill the player with SIGBUS.)
struct BufferedFile {
    int fd = -1;
    off_t size = 0;
    off_t pos = 0;
    off_t bufferStart = 0;
    size_t bufferLength = 0;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(64 * 1024);

    static mpg123_ssize_t read(void *self, void *out, size_t count)
    {
        auto *f = static_cast<BufferedFile *>(self);
        auto *to = static_cast<unsigned char *>(out);
        size_t done = 0;
        while (done < count) {
            if (f->pos < f->bufferStart || f->pos >= f->bufferStart + off_t(f->bufferLength)) {
                const formats::ReadResult got = formats::readAt(f->fd, std::uint64_t(f->pos), f->buffer);
                if (got.count == 0)
                    break;
                f->bufferStart = f->pos;
                f->bufferLength = got.count;
            }
            const size_t offset = size_t(f->pos - f->bufferStart);
            const size_t n = std::min(count - done, f->bufferLength - offset);
            std::memcpy(to + done, f->buffer.data() + offset, n);
            done += n;
            f->pos += off_t(n);
        }
        return mpg123_ssize_t(done);
    }

    static off_t seek(void *self, off_t offset, int whence)
    {
        auto *f = static_cast<BufferedFile *>(self);
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
        if (base + offset < 0)
            return -1;
        return f->pos = base + offset;
    }
};

class Mp3Decoder final : public Decoder {
public:
    explicit Mp3Decoder(MediaFile file)
    {
        input.size = off_t(file.size());
        input.fd = file.release();
    }

    void open()
    {
        static std::once_flag initialised;
        std::call_once(initialised, [] { mpg123_init(); });

        int error = MPG123_OK;
        handle = mpg123_new(nullptr, &error);
        if (!handle)
            fail(QString::fromUtf8(mpg123_plain_strerror(error)));
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
        // The first frame is searched for as far as the file was sniffed for one.
        mpg123_param(handle, MPG123_RESYNC_LIMIT, long(media::kMpegSearchLength), 0);
        // Every rate and channel count the stream may have, always as float.
        mpg123_format_none(handle);
        const long *rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        // mpg123 opens any file; a file without MPEG audio shows at getformat.
        if (mpg123_replace_reader_handle(handle, &BufferedFile::read, &BufferedFile::seek, nullptr) != MPG123_OK
            || mpg123_open_handle(handle, &input) != MPG123_OK)
            failWithHandle();
        long rate = 0;
        int encoding = 0;
        if (mpg123_getformat(handle, &rate, &channelCount, &encoding) != MPG123_OK)
            failWithHandle();
        mpg123_format_none(handle);
        mpg123_format(handle, rate, channelCount, encoding); // no format change mid-stream
        sampleRateHz = int(rate);

        // Without the scan a VBR file with no Xing header reports a fraction of its length.
        if (mpg123_scan(handle) != MPG123_OK)
            failWithHandle();
        const off_t length = mpg123_length(handle);
        if (length <= 0)
            fail(QStringLiteral("No MPEG audio frames"));
        frameCount = length;
        mpg123_seek(handle, 0, SEEK_SET);
        mpg123_id3v1 *v1 = nullptr;
        mpg123_id3v2 *v2 = nullptr;
        if (mpg123_id3(handle, &v1, &v2) == MPG123_OK && v2 && v2->title && v2->title->fill > 1)
            tagTitle = QString::fromUtf8(v2->title->p, qsizetype(v2->title->fill) - 1).trimmed();
    }

    QString title() const override { return tagTitle; }

    ~Mp3Decoder() override
    {
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
        ::close(input.fd);
    }

    int sampleRate() const override { return sampleRateHz; }
    int channels() const override { return channelCount; }
    qint64 frames() const override { return frameCount; }

    void seek(qint64 frame) override
    {
        // mpg123 does not refuse a seek past the end: keep it in the file.
        mpg123_seek(handle, off_t(std::clamp<qint64>(frame, 0, frameCount)), SEEK_SET);
    }

    qint64 read(float *out, qint64 count) override
    {
        const size_t frameBytes = sizeof(float) * size_t(channelCount);
        size_t done = 0;
        const int result = mpg123_read(handle, out, size_t(count) * frameBytes, &done);
        if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT)
            return 0; // a broken stream ends where it breaks
        return qint64(done / frameBytes);
    }

private:
    [[noreturn]] static void fail(const QString &reason) { throw DeviceError(reason); }
    [[noreturn]] void failWithHandle()
    {
        const int error = mpg123_errcode(handle);
        fail(error == MPG123_DONE || error == MPG123_NEED_MORE || error == MPG123_OK
                 ? QStringLiteral("No MPEG audio frames")
                 : QStringLiteral("Not a playable MP3: %1").arg(QString::fromUtf8(mpg123_strerror(handle))));
    }

    BufferedFile input;
    mpg123_handle *handle = nullptr;
    int sampleRateHz = 0;
    int channelCount = 0;
    qint64 frameCount = 0;
    QString tagTitle; // ID3v2's, which mpg123 gives as UTF-8
};

} // namespace

namespace {

std::unique_ptr<Decoder> openMp3(MediaFile file, int, const QString &)
{
    auto decoder = std::make_unique<Mp3Decoder>(std::move(file));
    decoder->open();
    return decoder;
}

const DecoderModule mp3Module{product::kVersion, &openMp3, nullptr};

} // namespace

} // namespace orvik

extern "C" Q_DECL_EXPORT const orvik::DecoderModule *orvik_mp3_module() { return &orvik::mp3Module; }
