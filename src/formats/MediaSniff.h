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

// Tells which decoder a file needs from its first bytes. The content decides: a RIFF/WAVE
// header, an MThd chunk, an ID3v2 tag or a chain of MPEG audio frames. The extension
// (without the dot, any case) only settles a file whose first bytes look like one MPEG
// frame but cannot prove it, as a one-frame MP3 or a free-format stream does. So a WAV
// named .mp3 plays as WAV, and bytes that are none of these are Unknown whatever the name.
// Pure: no I/O, any input is safe.
MediaKind sniffMedia(std::span<const std::uint8_t> head, std::string_view extension);

} // namespace orvik::media
