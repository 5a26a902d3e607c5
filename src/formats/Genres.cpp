// SPDX-License-Identifier: GPL-3.0-or-later
#include "Genres.h"

#include <array>
#include <charconv>
#include <optional>

namespace orvik::formats {

namespace {

// The names run on in the order the tag writers numbered them.
// clang-format off
constexpr std::array<std::string_view, kGenreCount> kGenres = {
    // ID3v1
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
    "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
    "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk",
    "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // Winamp extensions
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall",
    "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Trash Metal", "Anime",
    "JPop", "SynthPop",
};
// clang-format on

// A whole text of decimal digits naming a byte, as TCON numbers are written.
bool parseGenreNumber(std::string_view digits, int &genre)
{
    // Three digits are enough for 255; longer texts such as "0017" are not taken as numbers.
    if (digits.empty() || digits.size() > 3)
        return false;
    // from_chars() stops at the first character that is no digit, so end must be the end of the
    // text: "17a" is refused. It also accepts a minus sign, hence the lower bound. genre may have
    // been written even when the result is false, so callers use it only on true.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), genre);
    return ec == std::errc() && end == digits.data() + digits.size() && genre >= 0 && genre <= 255;
}

} // namespace

std::string_view genreName(int genre)
{
    // The bounds are tested while genre is still signed; a negative number cast to size_t would
    // index far past the table.
    if (genre < 0 || genre >= kGenreCount)
        return {};
    return kGenres[static_cast<std::size_t>(genre)];
}

std::string genreFromFrameText(std::string_view text)
{
    int genre = 0;
    // "17" gives "Rock" here and never reaches the bracket handling.
    if (parseGenreNumber(text, genre))
        return std::string(genreName(genre));

    // ID3v2.3 writes "(ref)(ref)...refinement"; the first reference that names a genre
    // counts, and a refinement after the references wins over all of them.
    std::string_view rest = text;
    std::optional<std::string> named;
    // Each pass removes one reference: "(4)Eurodisco" first sets named to "Disco" and leaves
    // "Eurodisco", which ends the loop and is returned. A doubled bracket is escaped text, not a
    // reference.
    while (rest.starts_with('(') && !rest.starts_with("((")) {
        const std::size_t close = rest.find(')');
        // Without a closing bracket it is plain text: "(live" stays in rest and is returned whole.
        if (close == std::string_view::npos)
            break;
        const std::string_view reference = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        // Later references are still removed, so they are not mistaken for a refinement: "(17)(4)"
        // gives "Rock".
        if (named)
            continue;
        if (reference == "RX")
            named = "Remix";
        else if (reference == "CR")
            named = "Cover";
        else if (parseGenreNumber(reference, genre))
            named = std::string(genreName(genre));
    }
    // Drops the escaping bracket: "(17)((live)" gives "(live)".
    if (rest.starts_with("(("))
        rest.remove_prefix(1);
    if (!rest.empty())
        return std::string(rest);
    // References alone, none of them known: the text is someone's own genre name.
    return named ? *named : std::string(text);
}

} // namespace orvik::formats
