// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace orvik::formats {

// The ID3v1 genre list: the 80 names of ID3v1 itself (0 "Blues" to 79 "Hard Rock")
// followed by the 68 Winamp extensions (80 "Folk" to 147 "SynthPop").
inline constexpr int kGenreCount = 148;

// The name of a genre byte; bytes 148 to 255 (and anything outside 0..255) name no
// genre and give an empty text.
std::string_view genreName(int genre);

// The genre as an ID3v2 TCON/TCO frame writes it, made readable: a reference to the
// ID3v1 list, "(17)" or a bare "17", gives the list's name ("Rock"); a reference followed
// by a refinement, "(17)Rock" or "(4)Eurodisco", gives the refinement; "(RX)" and "(CR)"
// give "Remix" and "Cover"; "((" starts text that itself begins with "("; any other text
// is kept as it is.
std::string genreFromFrameText(std::string_view text);

} // namespace orvik::formats
