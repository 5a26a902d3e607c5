// SPDX-License-Identifier: GPL-3.0-or-later
#include "Id3v1.h"

#include "ReadFile.h"
#include "TextCodec.h"

#include <array>
#include <string_view>

namespace orvik::formats {

namespace {

// The view points into block's own memory, so it must not outlive those bytes; offset + length
// must lie within block, as nothing here checks it.
std::string_view field(std::span<const std::uint8_t> block, std::size_t offset, std::size_t length)
{
    std::string_view text(reinterpret_cast<const char *>(block.data()) + offset, length);
    // A text that fills its field has no zero byte: find() then gives npos and substr() keeps the
    // full width.
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<Id3v1Tag> parseId3v1(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kId3v1Size)
        return std::nullopt;
    // Of 200 bytes, this takes those from 72 on.
    const auto block = bytes.last(kId3v1Size);
    if (block[0] != 'T' || block[1] != 'A' || block[2] != 'G')
        return std::nullopt;
    const std::string_view title = field(block, 3, 30), artist = field(block, 33, 30), album = field(block, 63, 30),
                           year = field(block, 93, 4);
    // One tagger wrote all the fields in one code page; the three texts together tell it
    // better than a short field alone.
    std::string all(title);
    // The zero bytes keep the end of one text from running into the start of the next.
    all.append(1, '\0').append(artist).append(1, '\0').append(album);
    const CodePage page = guessCodePage(all);
    Id3v1Tag tag;
    tag.title = singleByteToUtf8(title, page);
    tag.artist = singleByteToUtf8(artist, page);
    tag.album = singleByteToUtf8(album, page);
    tag.year = singleByteToUtf8(year, page);
    tag.genre = block[127];
    return tag;
}

std::optional<Id3v1Tag> readId3v1File(const std::string &path)
{
    const ReadOnlyFile file(path);
    // The size check also keeps the offset below from going under zero.
    if (!file.isRegular() || file.size() < kId3v1Size)
        return std::nullopt;
    std::array<std::uint8_t, kId3v1Size> block{};
    const std::size_t got = file.readAt(file.size() - kId3v1Size, block).count;
    // After a short read, fewer than 128 bytes are passed on, which parseId3v1() turns into no
    // tag.
    return parseId3v1(std::span(block).first(got));
}

} // namespace orvik::formats
