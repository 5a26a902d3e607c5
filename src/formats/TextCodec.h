// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvik::formats {

// Text found in tags arrives in the encodings below; the player keeps every text as
// UTF-8. Each function accepts any bytes: what cannot be decoded becomes U+FFFD, so a
// damaged tag still gives a string. Safe to call from any thread.

// Single-byte text (ID3v1 fields, ID3v2 frames with encoding 0) is written in the ANSI
// code page of the tagger's system, whatever the tag format says: Windows-1251 on
// Russian systems, Windows-1252 (ISO-8859-1 and more) on Western ones.
enum class CodePage { Windows1251, Windows1252 };

// Which of the two the bytes read as, from how the bytes above 0x7F stand in words:
//  1. In a word without ASCII letters, two or more of them ("Кино", "ГРУППА", "Ёлка")
//     count for Windows-1251, as do three or more in a row beside ASCII letters (a
//     Russian word behind a Latin look-alike: "Kино").
//  2. One or two in a row beside ASCII letters ("Café", "Björk", "Sjöö") count for
//     Windows-1252.
//  3. Windows-1251 when it has more such bytes; Windows-1252 when it has any and at
//     least as many.
//  4. With neither, lone letters above 0x7F decide: Windows-1252 when the text has
//     ASCII letters and every lone letter is a one-letter word of a Western language
//     (à, è, é, ò, ó, ö, å and their capitals: "Tutto è"); Windows-1251 otherwise
//     ("Я", "В 2005").
// Bytes that are punctuation in both pages (dashes, quotes, «», №, NBSP) split words
// and count for neither. Pure ASCII gives Windows-1252; it decodes the same either way.
CodePage guessCodePage(std::string_view bytes);

// The bytes in the given code page, by glibc's iconv. A byte the page leaves undefined
// becomes U+FFFD.
std::string singleByteToUtf8(std::string_view bytes, CodePage page);
inline std::string windows1251ToUtf8(std::string_view bytes) { return singleByteToUtf8(bytes, CodePage::Windows1251); }

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-16 code units in the given byte order; no byte-order mark is looked at. A lone
// surrogate becomes U+FFFD; an odd last byte is dropped.
std::string utf16ToUtf8(std::span<const std::uint8_t> bytes, ByteOrder order);

// The leading part of UTF-8 text up to `count` code points (the whole text if shorter).
std::string_view utf8Prefix(std::string_view text, std::size_t count);

} // namespace orvik::formats
