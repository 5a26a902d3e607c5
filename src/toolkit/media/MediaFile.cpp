// SPDX-License-Identifier: GPL-3.0-or-later
#include "Decoder.h"

#include "toolkit/FileName.h"
#include "toolkit/MediaDevice.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvik {
namespace {

// Turns a path into a decoder: the file is opened and checked, its kind is judged from its first
// bytes and its suffix, and it is moved into the decoder for that kind. MediaFile owns the
// descriptor on the way, so a refusal after opening also closes it. A refused file ends in a
// DeviceError that carries the reason.
[[noreturn]] void fail(const QString &reason) { throw DeviceError(reason); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A directory or a FIFO must fail at once: nothing but a regular file is ever opened.
void requireRegular(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        fail(QStringLiteral("Is a folder, not a file"));
    if (!S_ISREG(info.st_mode))
        fail(QStringLiteral("Not a regular file"));
}

} // namespace

MediaFile::MediaFile(int descriptor, qint64 size, media::MediaKind kind, QString path)
    : fd(descriptor), fileSize(size), fileKind(kind), filePath(std::move(path))
{
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
MediaFile::MediaFile(MediaFile &&other) noexcept
    : fd(std::exchange(other.fd, -1)), fileSize(other.fileSize), fileKind(other.fileKind),
      filePath(std::move(other.filePath))
{
}

MediaFile::~MediaFile()
{
    if (fd >= 0)
        ::close(fd);
}

// The caller must close the descriptor from here on; the destructor finds -1 and leaves it alone.
int MediaFile::release() { return std::exchange(fd, -1); }

MediaFile MediaFile::open(const QString &path)
{
    if (path.isEmpty())
        fail(QStringLiteral("No file name"));
    const QByteArray name = encodeFileName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        fail(errno == ENOENT ? QStringLiteral("File not found") : systemError(errno));
    requireRegular(info);

    // Without O_NONBLOCK, a FIFO put in the file's place after the stat would hold this call until
    // a writer came.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(systemError(errno));
    // The object owns fd from here, so each fail below closes it.
    MediaFile file(fd, 0, media::MediaKind::Unknown, path);
    // The name may have been replaced between the two looks: judge what was opened.
    if (::fstat(fd, &info) != 0)
        fail(systemError(errno));
    requireRegular(info);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fileSize = info.st_size;
    if (info.st_size == 0)
        fail(QStringLiteral("Empty file"));

    std::vector<std::uint8_t> head(media::kSniffLength);
    ssize_t got = 0;
    // pread leaves the file offset at 0 for whoever reads next; a read interrupted by a signal is
    // repeated.
    do
        got = ::pread(fd, head.data(), head.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail(systemError(errno));
    // A file shorter than kSniffLength fills only part of the buffer; the zeros behind it are not
    // content.
    head.resize(std::size_t(got));
    const QByteArray suffix = QFileInfo(path).suffix().toUtf8();
    file.fileKind = media::sniffMedia(head, std::string_view(suffix.constData(), std::size_t(suffix.size())));
    if (file.fileKind == media::MediaKind::Unknown)
        fail(QStringLiteral("Not an MP3, WAV or MIDI file"));
    return file;
}

std::unique_ptr<Decoder> openDecoder(const QString &path, int outputRate, const QString &soundFontPath)
{
    MediaFile file = MediaFile::open(path);
    switch (file.kind()) {
    case media::MediaKind::Mp3:
        return openMp3Decoder(std::move(file));
    case media::MediaKind::Wav:
        return openWavDecoder(std::move(file));
    case media::MediaKind::Midi:
        return openMidiDecoder(std::move(file), outputRate, soundFontPath);
    case media::MediaKind::Unknown:
        break;
    }
    // open() has already refused Unknown, so the three kinds above return first.
    fail(QStringLiteral("Not an MP3, WAV or MIDI file"));
}

} // namespace orvik
