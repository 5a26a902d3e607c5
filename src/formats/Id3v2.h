// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TextCodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::formats {

// ID3v2 tags, versions 2.2, 2.3 and 2.4, as they stand at the very start of a file.
// Every function takes any bytes and gives either a tag or no tag: a damaged tag loses
// the frames that cannot be trusted, never more. Pure functions, safe on any thread.

inline constexpr std::size_t kId3v2HeaderSize = 10;

// The 10-byte header: "ID3", major version, revision, flags, and the size of what
// follows it in four bytes of 7 bits each.
struct Id3v2Header {
    int majorVersion = 0; // 2, 3 or 4
    int revision = 0;
    std::uint8_t flags = 0;
    std::uint32_t bodySize = 0; // bytes after the header, as the header claims them

    bool unsynchronised() const { return flags & 0x80; }
    bool hasExtendedHeader() const { return majorVersion >= 3 && (flags & 0x40); }
};

// The header, when the first ten bytes are one of a version this player reads.
std::optional<Id3v2Header> parseId3v2Header(std::span<const std::uint8_t> bytes);

struct Id3v2Frame {
    std::string id;                 // three characters in 2.2, four in 2.3 and 2.4
    std::vector<std::uint8_t> data; // the content, with unsynchronisation undone
};

struct Id3v2Tag {
    int majorVersion = 0;
    int revision = 0;
    std::vector<Id3v2Frame> frames; // in file order; compressed and encrypted frames are left out
    // The code page of the text frames marked ISO-8859-1, which taggers fill with their
    // system's code page: guessed from all of those frames together.
    CodePage singleByteCodePage = CodePage::Windows1252;

    // The first frame with this ID that is a readable text frame, as UTF-8.
    std::optional<std::string> text(std::string_view id) const;
};

// The tag at the start of bytes. A tag whose size claims more than bytes holds keeps
// the frames that lie wholly inside bytes.
std::optional<Id3v2Tag> parseId3v2(std::span<const std::uint8_t> bytes);

// The text of a text frame's content (encoding byte, then the text), as UTF-8: encoding
// 0 is read in singleByte, 1 as UTF-16 in the order of its byte-order mark (little
// endian without one), 2 as UTF-16BE, 3 as UTF-8. Of several values (2.4 separates them
// with a terminator) the first. No text for an encoding above 3.
std::optional<std::string> decodeTextFrame(std::span<const std::uint8_t> data, CodePage singleByte);

// The values the player shows, with the frame IDs of the tag's version.
struct Id3v2Texts {
    std::string title;      // TIT2, TT2
    std::string artist;     // TPE1, TP1
    std::string album;      // TALB, TAL
    std::string year;       // TYER, TYE; in 2.4 the first four characters of TDRC
    std::string genre;      // TCON, TCO, with ID3v1 references turned into names
    std::string fileType;   // TFLT, TFT
    std::uint32_t size = 0; // TSIZ, TSI; 0 when absent or not a number
};
Id3v2Texts id3v2Texts(const Id3v2Tag &tag);

// No more than this much of a tag is read from a file: a header may claim up to 256 MB,
// and the frames the player shows come early in real tags.
inline constexpr std::size_t kId3v2FileReadLimit = std::size_t(16) << 20;

// The tag at the start of the file at path (bytes of the file system's name). Reads the
// header, then no more of the tag than the file holds, at most kId3v2FileReadLimit.
// No tag when the file cannot be read.
std::optional<Id3v2Tag> readId3v2File(const std::string &path);

} // namespace orvik::formats
