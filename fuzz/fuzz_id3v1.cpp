// SPDX-License-Identifier: GPL-3.0-or-later
// The ID3v1 reader on the last bytes of a file, with the genre name the dialog shows.
#include "formats/Genres.h"
#include "formats/Id3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (const auto tag = orvik::formats::parseId3v1({data, size}))
        orvik::formats::genreName(tag->genre);
    return 0;
}
