// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvik::formats {

// The ID3v1 tag: the last 128 bytes of a file when they begin with "TAG". Pure
// functions, safe on any thread.

inline constexpr std::size_t kId3v1Size = 128;
// The genre byte of a file without a tag, which is also the byte "no genre" is written as.
inline constexpr std::uint8_t kId3v1NoGenre = 255;

struct Id3v1Tag {
    // UTF-8, read from the code page that the title, artist and album read as together
    // (guessCodePage); each field up to its first zero byte, without the blanks some
    // taggers pad the fixed-width fields with.
    std::string title;                  // bytes 3..32
    std::string artist;                 // bytes 33..62
    std::string album;                  // bytes 63..92
    std::string year;                   // bytes 93..96
    std::uint8_t genre = kId3v1NoGenre; // byte 127, an index into the genre list
};

// The tag in the last 128 bytes of bytes (the end of a file, or just its last block).
std::optional<Id3v1Tag> parseId3v1(std::span<const std::uint8_t> bytes);

// The tag of the file at path (bytes of the file system's name); reads only the last
// 128 bytes. No tag when the file cannot be read or is shorter than that.
std::optional<Id3v1Tag> readId3v1File(const std::string &path);

} // namespace orvik::formats
