#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvik::formats {

// Text found in tags arrives in the encodings below; the player keeps every text as
// UTF-8. Each function accepts any bytes: what cannot be decoded becomes U+FFFD, so a
// damaged tag still gives a string. Safe to call from any thread.

// Single-byte text (ID3v1 fields, ID3v2 frames with encoding 0). The files this player
// meets were tagged on Russian Windows systems, whose ANSI code page is Windows-1251;
// the conversion is glibc's iconv.
std::string windows1251ToUtf8(std::string_view bytes);

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-16 code units in the given byte order; no byte-order mark is looked at. A lone
// surrogate becomes U+FFFD; an odd last byte is dropped.
std::string utf16ToUtf8(std::span<const std::uint8_t> bytes, ByteOrder order);

// The leading part of UTF-8 text up to `count` code points (the whole text if shorter).
std::string_view utf8Prefix(std::string_view text, std::size_t count);

} // namespace orvik::formats
