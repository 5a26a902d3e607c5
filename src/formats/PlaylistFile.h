#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::formats {

// Playlist files. The player's own format, written under every file type, is plain
// text: one entry per line, each line the entry's bytes as they are, every line ended
// by CR LF. Entries are bytes as the file system names files (UTF-8 here); nothing is
// converted in either direction.
//
// Reading accepts CR LF, a lone CR or a lone LF as a line end (LF then CR is two line
// ends) and stops at the first NUL byte. Playlists written by other players are read by
// their extension: see PlaylistKind.
//
// The pure functions are safe on any thread; the file functions run to their end on
// the caller's thread.

using PlaylistEntries = std::vector<std::string>;

enum class PlaylistKind {
    Plain, // ".orv" and every other name: each line is an entry, verbatim
    M3u,   // ".m3u", ".m3u8": lines starting with "#" and empty lines are skipped, a UTF-8
           // byte-order mark is skipped, relative paths are resolved against the folder
    Pls,   // ".pls": the values of the FileN= keys in the order of N, resolved likewise
};

// The kind of playlist a file name asks for, by its extension in any letter case.
PlaylistKind playlistKindOf(std::string_view fileName);

// The lines of plain text, as the format above reads them.
PlaylistEntries splitPlaylistLines(std::string_view bytes);
// The file's bytes for entries: each followed by CR LF; nothing at all for none.
std::string joinPlaylistLines(const PlaylistEntries &entries);

// The entries of a playlist file's bytes. baseFolder is the folder of the playlist file
// (absolute), against which M3U and PLS entries that are relative paths are resolved;
// URLs ("scheme://...") and absolute paths are kept. An empty baseFolder keeps relative
// paths relative.
PlaylistEntries parsePlaylist(std::string_view bytes, PlaylistKind kind, std::string_view baseFolder);

// What loadPlaylist and savePlaylist throw; what() is the text the user is shown.
class PlaylistFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the file at path and parses it by its extension. Throws PlaylistFileError
// `Cannot open file "<full path>". <system's text>` when it cannot be read.
PlaylistEntries loadPlaylist(const std::string &path);

// Writes entries in the plain format to path, replacing any file there. The bytes go
// to a new file in the same folder, which is flushed to the disk and then renamed over
// the old one, so a failed save leaves the old file exactly as it was. Throws
// PlaylistFileError `Cannot create file "<full path>". <system's text>` when the file
// cannot be made, and "Stream write error" when writing stops short (a full disk).
void savePlaylist(const std::string &path, const PlaylistEntries &entries);

} // namespace orvik::formats
