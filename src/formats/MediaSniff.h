// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvik::media {

enum class MediaKind { Unknown, Mp3, Wav, Midi };

// How many leading bytes sniffMedia wants to see; fewer only when the file is shorter.
inline constexpr std::size_t kSniffLength = 4096;
// How far into a file its MPEG audio may start behind junk (a tag's padding left outside
// the tag, bytes of another program's): the decoder searches as far. A file that is
// Unknown by its first kSniffLength bytes is sniffed again over this many.
inline constexpr std::size_t kMpegSearchLength = 1024 * 1024;

// Tells which decoder a file needs from its first bytes. The content decides: a RIFF/WAVE
// header, an MThd chunk, an ID3v2 tag or a chain of MPEG audio frames: two in a row that
// start within the first kSniffLength bytes, or, further in, up to kMpegSearchLength
// bytes, a longer chain, which no other kind of file holds by chance. The extension
// (without the dot, any case) only settles a file whose first bytes look like one MPEG
// frame but cannot prove it, as a one-frame MP3 or a free-format stream does. So a WAV
// named .mp3 plays as WAV, and bytes that are none of these are Unknown whatever the name.
// Pure: no I/O, any input is safe.
MediaKind sniffMedia(std::span<const std::uint8_t> head, std::string_view extension);

} // namespace orvik::media
