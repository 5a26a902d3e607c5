// SPDX-License-Identifier: GPL-3.0-or-later
// The tag text codecs: whatever the bytes, each gives valid UTF-8.
#include "formats/TextCodec.h"
#include "formats/Utf8.h"

#include <cstdint>
#include <cstdlib>

namespace {

void requireUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = orvik::formats::utf8SequenceLength(p + i, text.size() - i);
        if (length == 0)
            std::abort();
        i += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace orvik::formats;
    if (size == 0)
        return 0;
    // The first byte is the count of code points utf8Prefix keeps.
    const std::size_t count = data[0];
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::span<const std::uint8_t> units(data + 1, size - 1);
    for (const std::string &text : {singleByteToUtf8(bytes, guessCodePage(bytes)), singleByteToUtf8(bytes, CodePage::Windows1251),
                                    singleByteToUtf8(bytes, CodePage::Windows1252), utf16ToUtf8(units, ByteOrder::LittleEndian),
                                    utf16ToUtf8(units, ByteOrder::BigEndian)}) {
        requireUtf8(text);
        // A prefix of valid UTF-8 ends at a code point's end.
        requireUtf8(utf8Prefix(text, count));
    }
    return 0;
}
