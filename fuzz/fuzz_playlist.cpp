// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist reader. The first byte picks the kind (plain, M3U, PLS) and whether the
// entries are resolved against a folder; the rest is the file's bytes. Each entry is then
// made a line as a save writes it.
#include "formats/PlaylistFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto kind = static_cast<orvik::formats::PlaylistKind>((data[0] & 0x7F) % 3);
    const std::string_view baseFolder = data[0] & 0x80 ? "" : "/home/user/Music";
    const auto entries = orvik::formats::parsePlaylist({reinterpret_cast<const char *>(data) + 1, size - 1}, kind, baseFolder);
    // And each entry as a save would write it.
    for (const std::string_view entry : entries)
        orvik::formats::playlistLineOf(entry, kind, "/home/user/Music/list.m3u");
    return 0;
}
