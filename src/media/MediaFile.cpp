// SPDX-License-Identifier: GPL-3.0-or-later
#include "Decoder.h"

#include "Modules.h"

#include "formats/ReadFile.h"
#include "device/FileName.h"
#include "device/MediaDevice.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace orvik {
namespace {

// Turns a path into a decoder: the file is opened and checked, its kind is settled from its first
// bytes and its suffix, and the module for that kind receives the open file. A refusal at any of
// these steps leaves as a DeviceError carrying the reason. The descriptor passes from the
// read-only file to the MediaFile, which is then moved into the module's open function.
[[noreturn]] void fail(const QString &reason) { throw DeviceError(reason); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

MediaFile MediaFile::open(const QString &path)
{
    if (path.isEmpty())
        fail(QStringLiteral("No file name"));
    // A folder or a FIFO fails at once: nothing but a regular file is ever played.
    formats::ReadOnlyFile opened(encodeFileName(path).toStdString());
    if (!opened.isOpen())
        fail(opened.error() == ENOENT ? QStringLiteral("File not found") : systemError(opened.error()));
    // Asked before isRegular(), which would refuse a folder too but with the vaguer reason.
    if (opened.kind() == formats::ReadOnlyFile::Kind::Folder)
        fail(QStringLiteral("Is a folder, not a file"));
    if (!opened.isRegular())
        fail(QStringLiteral("Not a regular file"));
    if (opened.size() == 0)
        fail(QStringLiteral("Empty file"));

    const QByteArray suffix = QFileInfo(path).suffix().toUtf8();
    const std::string_view extension(suffix.constData(), std::size_t(suffix.size()));
    const auto sniff = [&](std::size_t length) {
        std::vector<std::uint8_t> head(length);
        const formats::ReadResult got = opened.readAt(0, head);
        if (got.error)
            fail(systemError(got.error));
        // A file shorter than length is judged by the bytes it has, not by the zeros the vector
        // was filled with.
        head.resize(got.count);
        return media::sniffMedia(head, extension);
    };
    // Most files tell by their first bytes; only one that does not is searched further
    // for MPEG audio behind junk.
    media::MediaKind kind = sniff(media::kSniffLength);
    // Starts again from offset 0 and replaces the first answer. A file no longer than kSniffLength
    // was already seen whole, so it is not read twice.
    if (kind == media::MediaKind::Unknown && opened.size() > media::kSniffLength)
        kind = sniff(media::kMpegSearchLength);
    if (kind == media::MediaKind::Unknown)
        fail(QStringLiteral("Not an MP3, WAV or MIDI file"));
    const qint64 size = qint64(opened.size());
    // Comes after the last check that fails, so opened still holds the descriptor at every throw
    // above.
    const int fd = opened.release();
    // The decoders read with plain blocking reads from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return MediaFile(fd, size, kind, path);
}

const DecoderModule &loadedDecoder(media::MediaKind kind)
{
    switch (kind) {
    case media::MediaKind::Mp3:
        return loadModule<DecoderModule>("mp3");
    case media::MediaKind::Wav:
        return loadModule<DecoderModule>("wav");
    case media::MediaKind::Midi:
        return loadModule<DecoderModule>("midi");
    case media::MediaKind::Unknown:
        // Leaves the switch for the fail() below, which does not return, so no path runs off the
        // end.
        break;
    }
    fail(QStringLiteral("Not an MP3, WAV or MIDI file"));
}

std::unique_ptr<Decoder> openDecoder(const QString &path, int outputRate, const QString &soundFontPath, DecoderFinder find)
{
    MediaFile file = MediaFile::open(path);
    // Taken before file is moved from in the next statement.
    const media::MediaKind kind = file.kind();
    return find(kind).open(std::move(file), outputRate, soundFontPath);
}

void prepareMidiSynth(int outputRate, const QString &soundFontPath)
{
    // Goes straight to the MIDI module, whose table fills in prepare; the MP3 module's holds a
    // null pointer there.
    loadModule<DecoderModule>("midi").prepare(outputRate, soundFontPath);
}

} // namespace orvik
