// SPDX-License-Identifier: GPL-3.0-or-later
#include "Id3v2.h"

#include "Genres.h"
#include "ReadFile.h"
#include "TextCodec.h"

#include <algorithm>
#include <charconv>

namespace orvik::formats {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t bigEndian(Bytes b, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | b[i];
    return value;
}

std::uint32_t syncsafe(Bytes b)
{
    return std::uint32_t(b[0] & 0x7F) << 21 | std::uint32_t(b[1] & 0x7F) << 14 | std::uint32_t(b[2] & 0x7F) << 7
           | std::uint32_t(b[3] & 0x7F);
}

bool isSyncsafe(Bytes b) { return ((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0; }

// Unsynchronisation puts a 0x00 after every 0xFF; undoing it drops that 0x00.
std::vector<std::uint8_t> resynchronise(Bytes b)
{
    std::vector<std::uint8_t> out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        out.push_back(b[i]);
        if (b[i] == 0xFF && i + 1 < b.size() && b[i + 1] == 0x00)
            ++i;
    }
    return out;
}

bool isIdCharacter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isFrameId(Bytes body, std::size_t pos, std::size_t length)
{
    if (pos > body.size() || body.size() - pos < length)
        return false;
    return std::all_of(body.begin() + pos, body.begin() + pos + length, isIdCharacter);
}

// Where a frame may end: at the end of the tag, at padding, or where another frame starts.
bool isFrameBoundary(Bytes body, std::size_t pos)
{
    return pos == body.size() || (pos < body.size() && body[pos] == 0) || isFrameId(body, pos, 4);
}

// Frame sizes are syncsafe in 2.4, but some widespread writers store them as plain
// 32-bit numbers. Where the two readings differ, the one that lands on a frame boundary
// is taken, the syncsafe one first.
std::uint32_t frameSize24(Bytes body, std::size_t pos)
{
    const Bytes field = body.subspan(pos + 4, 4);
    const std::uint32_t plain = bigEndian(field, 4);
    if (!isSyncsafe(field))
        return plain;
    const std::uint32_t safe = syncsafe(field);
    if (safe == plain)
        return safe;
    const std::size_t dataStart = pos + 10;
    if (isFrameBoundary(body, dataStart + safe))
        return safe;
    if (isFrameBoundary(body, dataStart + plain))
        return plain;
    return safe;
}

struct FrameLayout {
    std::size_t idLength, headerSize;
};

// The frame's content as it means it, or nothing when it cannot be used (compressed,
// encrypted, or its own fields do not fit).
std::optional<std::vector<std::uint8_t>> frameContent(int version, std::uint8_t format, Bytes data, bool tagUnsynchronised)
{
    if (version == 3) {
        if (format & 0xC0) // compressed (zlib) or encrypted
            return std::nullopt;
        if (format & 0x20) { // grouping identity
            if (data.empty())
                return std::nullopt;
            data = data.subspan(1);
        }
        return std::vector<std::uint8_t>(data.begin(), data.end());
    }
    if (version == 4) {
        if (format & 0x0C) // compressed or encrypted
            return std::nullopt;
        const std::size_t extra = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
        if (data.size() < extra)
            return std::nullopt;
        data = data.subspan(extra);
        if ((format & 0x02) || tagUnsynchronised)
            return resynchronise(data);
    }
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

void readFrames(Id3v2Tag &tag, Bytes body, bool tagUnsynchronised)
{
    const int version = tag.majorVersion;
    const FrameLayout layout = version == 2 ? FrameLayout{3, 6} : FrameLayout{4, 10};
    std::size_t pos = 0;
    while (body.size() - pos >= layout.headerSize) {
        // A zero byte where an ID should be starts the padding; anything else that is
        // no ID means the sizes went wrong, and nothing after it can be trusted.
        if (!isFrameId(body, pos, layout.idLength))
            break;
        std::uint32_t size = 0;
        std::uint8_t format = 0;
        if (version == 2) {
            size = bigEndian(body.subspan(pos + 3), 3);
        } else {
            size = version == 4 ? frameSize24(body, pos) : bigEndian(body.subspan(pos + 4), 4);
            format = body[pos + 9];
        }
        const std::size_t dataStart = pos + layout.headerSize;
        if (size > body.size() - dataStart)
            break; // runs past the tag or past what was read of it
        const Bytes data = body.subspan(dataStart, size);
        const std::string id(body.begin() + pos, body.begin() + pos + layout.idLength);
        pos = dataStart + size;
        if (auto content = frameContent(version, format, data, tagUnsynchronised))
            tag.frames.push_back({id, std::move(*content)});
    }
}

std::string_view cutAtTerminator(std::string_view text) { return text.substr(0, text.find('\0')); }

Bytes cutAtWideTerminator(Bytes text)
{
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        if (text[i] == 0 && text[i + 1] == 0)
            return text.first(i);
    }
    return text;
}

std::string utf16Text(Bytes text, ByteOrder order)
{
    if (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE) {
        order = ByteOrder::LittleEndian;
        text = text.subspan(2);
    } else if (text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF) {
        order = ByteOrder::BigEndian;
        text = text.subspan(2);
    }
    return utf16ToUtf8(cutAtWideTerminator(text), order);
}

// Every text frame of a tag comes from one tagger, so the single-byte ones share a code
// page, which all of them together tell best.
CodePage singleByteCodePage(const std::vector<Id3v2Frame> &frames)
{
    std::string text;
    for (const Id3v2Frame &frame : frames) {
        if (frame.id.starts_with('T') && frame.data.size() > 1 && frame.data[0] == 0) {
            text.append(reinterpret_cast<const char *>(frame.data.data()) + 1, frame.data.size() - 1);
            text += '\0';
        }
    }
    return guessCodePage(text);
}

std::uint32_t sizeNumber(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : 0;
}

} // namespace

std::optional<Id3v2Header> parseId3v2Header(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kId3v2HeaderSize || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3')
        return std::nullopt;
    const std::uint8_t major = bytes[3], revision = bytes[4];
    if (major < 2 || major > 4 || revision == 0xFF || !isSyncsafe(bytes.subspan(6, 4)))
        return std::nullopt;
    return Id3v2Header{major, revision, bytes[5], syncsafe(bytes.subspan(6, 4))};
}

std::optional<Id3v2Tag> parseId3v2(std::span<const std::uint8_t> bytes)
{
    const auto header = parseId3v2Header(bytes);
    if (!header)
        return std::nullopt;
    Id3v2Tag tag;
    tag.majorVersion = header->majorVersion;
    tag.revision = header->revision;

    Bytes body = bytes.subspan(kId3v2HeaderSize);
    body = body.first(std::min<std::size_t>(body.size(), header->bodySize));
    // 2.2's compression bit was never given a scheme; such a tag cannot be read.
    if (header->majorVersion == 2 && (header->flags & 0x40))
        return tag;

    // Up to 2.3 unsynchronisation covers the whole tag after the header; in 2.4 the
    // header's flag only says that every frame carries it.
    std::vector<std::uint8_t> resynchronised;
    if (header->unsynchronised() && header->majorVersion < 4) {
        resynchronised = resynchronise(body);
        body = resynchronised;
    }

    if (header->hasExtendedHeader()) {
        if (body.size() < 4)
            return tag;
        // 2.3 counts the extended header without its size field, 2.4 with it.
        const std::uint64_t extended = header->majorVersion == 3 ? std::uint64_t(bigEndian(body, 4)) + 4
                                                                 : std::uint64_t(syncsafe(body));
        if (extended < 6 || extended > body.size())
            return tag;
        body = body.subspan(static_cast<std::size_t>(extended));
    }

    readFrames(tag, body, header->majorVersion == 4 && header->unsynchronised());
    tag.singleByteCodePage = singleByteCodePage(tag.frames);
    return tag;
}

std::optional<std::string> decodeTextFrame(std::span<const std::uint8_t> data, CodePage singleByte)
{
    if (data.empty())
        return std::string();
    const Bytes text = data.subspan(1);
    const std::string_view bytes(reinterpret_cast<const char *>(text.data()), text.size());
    switch (data[0]) {
    case 0:
        return singleByteToUtf8(cutAtTerminator(bytes), singleByte);
    case 1:
        return utf16Text(text, ByteOrder::LittleEndian);
    case 2:
        return utf16Text(text, ByteOrder::BigEndian);
    case 3: {
        std::string_view utf8 = cutAtTerminator(bytes);
        if (utf8.starts_with("\xEF\xBB\xBF"))
            utf8.remove_prefix(3);
        return std::string(utf8);
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::string> Id3v2Tag::text(std::string_view id) const
{
    for (const Id3v2Frame &frame : frames) {
        if (frame.id != id)
            continue;
        if (auto decoded = decodeTextFrame(frame.data, singleByteCodePage))
            return decoded;
    }
    return std::nullopt;
}

Id3v2Texts id3v2Texts(const Id3v2Tag &tag)
{
    const bool v22 = tag.majorVersion == 2;
    const auto text = [&](std::string_view v22Id, std::string_view id) {
        return tag.text(v22 ? v22Id : id).value_or(std::string());
    };
    Id3v2Texts texts;
    texts.title = text("TT2", "TIT2");
    texts.artist = text("TP1", "TPE1");
    texts.album = text("TAL", "TALB");
    texts.year = text("TYE", "TYER");
    // 2.4 replaced the year frame with the recording time, "yyyy-MM-ddTHH:mm:ss".
    if (texts.year.empty() && !v22)
        texts.year = std::string(utf8Prefix(text("", "TDRC"), 4));
    texts.genre = genreFromFrameText(text("TCO", "TCON"));
    texts.fileType = text("TFT", "TFLT");
    texts.size = sizeNumber(text("TSI", "TSIZ"));
    return texts;
}

std::optional<Id3v2Tag> readId3v2File(const std::string &path)
{
    const ReadOnlyFile file(path);
    if (!file.isRegular())
        return std::nullopt;
    std::vector<std::uint8_t> bytes(kId3v2HeaderSize);
    if (file.readAt(0, bytes).count < kId3v2HeaderSize)
        return std::nullopt;
    const auto header = parseId3v2Header(bytes);
    if (!header)
        return std::nullopt;
    // The size is the one at the open; a file that grew since is read no further.
    const std::uint64_t after = file.size() > kId3v2HeaderSize ? file.size() - kId3v2HeaderSize : 0;
    const std::uint64_t wanted = std::min<std::uint64_t>({header->bodySize, after, kId3v2FileReadLimit});
    bytes.resize(kId3v2HeaderSize + static_cast<std::size_t>(wanted));
    const std::size_t got = file.readAt(kId3v2HeaderSize, std::span(bytes).subspan(kId3v2HeaderSize)).count;
    bytes.resize(kId3v2HeaderSize + got);
    return parseId3v2(bytes);
}

} // namespace orvik::formats
