// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::formats {

// Playlist files. The player's own format, ".orv", is plain text: one entry per line,
// each line the entry's bytes as they are, every line ended by CR LF. Entries are bytes
// as the file system names files (UTF-8 here, or any bytes at all for names made
// elsewhere); the own format converts nothing in either direction.
//
// Reading accepts CR LF, a lone CR or a lone LF as a line end (LF then CR is two line
// ends) and stops at the first NUL byte, so no entry ever holds one. A line longer than
// kLongestLine is no file name: it is skipped. Playlists written by other players are
// read by their extension: see PlaylistKind.
//
// The pure functions are safe on any thread; the file functions run to their end on
// the caller's thread.

// The longest line taken as an entry, and the largest playlist file read at all: far
// beyond any real list (100,000 entries take some 10 MiB), small enough that a hostile
// file costs a moment and bounded memory.
inline constexpr std::size_t kLongestLine = 32 * 1024;
inline constexpr std::uint64_t kLargestPlaylist = 64 * 1024 * 1024;

// Entries in one block of bytes, so that a list of 100,000 lines costs a handful of
// allocations rather than one per line. Each entry is a view into the block, valid until
// the entries change.
class PlaylistEntries {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const PlaylistEntries *entries, std::size_t at) : owner(entries), index(at) {}
        std::string_view operator*() const { return (*owner)[index]; }
        const_iterator &operator++()
        {
            ++index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++index;
            return before;
        }
        bool operator==(const const_iterator &other) const { return index == other.index; }

    private:
        const PlaylistEntries *owner = nullptr;
        std::size_t index = 0;
    };

    PlaylistEntries() = default;
    PlaylistEntries(std::initializer_list<std::string_view> entries);
    PlaylistEntries(std::size_t count, std::string_view entry);

    void reserve(std::size_t count, std::size_t bytes);
    void push_back(std::string_view entry);

    std::size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    std::string_view operator[](std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const PlaylistEntries &a, const PlaylistEntries &b) { return a.ends == b.ends && a.bytes == b.bytes; }

private:
    std::string bytes;
    std::vector<std::size_t> ends; // where each entry ends in bytes
};

enum class PlaylistKind {
    Plain, // ".orv" and every other name: each line is an entry, verbatim
    M3u,   // ".m3u", ".m3u8": see parsePlaylist
    Pls,   // ".pls": the values of the FileN= keys in the order of N, read as M3U lines
};

// The kind of playlist a file name asks for, by its extension in any letter case.
PlaylistKind playlistKindOf(std::string_view fileName);

// The lines of plain text, as the format above reads them.
PlaylistEntries splitPlaylistLines(std::string_view bytes);
// The file's bytes for entries: each followed by CR LF; nothing at all for none.
std::string joinPlaylistLines(const PlaylistEntries &entries);

// The entries of a playlist file's bytes. baseFolder is the folder of the playlist file
// (absolute), against which relative paths are resolved (an empty one keeps them
// relative). Plain files give their lines verbatim. M3U and PLS, as other players write
// them:
// - a text in UTF-16 with its byte-order mark is read as such; a UTF-8 mark is skipped;
// - blanks and tabs after a line, and around a PLS key, its "=" and its value, go;
//   M3U lines starting with "#" and empty lines are skipped;
// - "file://" URIs (host empty or "localhost") become local paths, percent-decoded;
//   one that decodes to a NUL byte names no file and is left out; other URLs
//   ("scheme://...") stay as they are;
// - a path written the Windows way with backslashes and no slash gets slashes; one with
//   a drive prefix ("C:\...") stays as it is;
// - a line that is not valid UTF-8 is a file name in raw bytes when a file of that name
//   exists, and otherwise Windows-1251 text (what Russian Windows programs write).
PlaylistEntries parsePlaylist(std::string_view bytes, PlaylistKind kind, std::string_view baseFolder);

// How savePlaylist writes an entry into a playlist of the given kind at playlistPath
// (absolute): M3U and PLS name files below the playlist's folder relative to it, as
// other players do; anything else is written as it is. An M3U or PLS line that would
// not read back as the same entry (blanks at its end, a leading "#", a backslash and
// no slash, bytes that are not UTF-8, a CR or LF) is written as a "file://" URI.
std::string playlistLineOf(std::string_view entry, PlaylistKind kind, std::string_view playlistPath);

// What loadPlaylist and savePlaylist throw; what() is the text the user is shown.
class PlaylistFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The error savePlaylist throws when the file at path cannot be made for the reason error
// (an errno value), for a caller that refuses a name before it saves.
PlaylistFileError cannotCreate(const std::string &path, int error);

// Reads the file at path and parses it by its extension. Throws PlaylistFileError
// `Cannot open file "<full path>". <system's text>` when it cannot be read, and with
// the text for EFBIG ("File too large") when it is larger than kLargestPlaylist.
PlaylistEntries loadPlaylist(const std::string &path);

// Writes entries to path, replacing any file there: M3U and PLS in their own syntax with
// the lines playlistLineOf gives, every other name in the plain format. An entry that no
// line can hold is left out: one holding a NUL byte, and in the plain format one holding
// a CR or LF (M3U and PLS write those as URIs; a relative one or a URL of another scheme
// stays out). Returns the positions of the entries left out, in order. The bytes go to a
// new file ".<name>.<8 letters>" in the same folder, which is flushed to the disk and
// then renamed over the old one, so a failed save leaves the old file exactly as it
// was; such files older than this save (left by a save that was killed) are removed
// first. Throws PlaylistFileError `Cannot create file "<full path>". <system's text>`
// when the file cannot be made, and "Stream write error" when writing stops short (a
// full disk).
std::vector<std::size_t> savePlaylist(const std::string &path, const PlaylistEntries &entries);

} // namespace orvik::formats
