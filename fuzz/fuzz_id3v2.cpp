// SPDX-License-Identifier: GPL-3.0-or-later
// The ID3v2 reader as the track information dialog runs it: the tag, then its texts.
#include "formats/Id3v2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (const auto tag = orvik::formats::parseId3v2({data, size}))
        orvik::formats::id3v2Texts(*tag);
    return 0;
}
