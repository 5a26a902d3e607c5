// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder choice by content. The first byte picks the file name's extension, which
// settles a lone MPEG frame; the rest is the file's first bytes.
#include "formats/MediaSniff.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr std::string_view kExtensions[] = {"mp3", "MP3", "wav", "mid", ""};
    orvik::media::sniffMedia({data + 1, size - 1}, kExtensions[data[0] % std::size(kExtensions)]);
    return 0;
}
