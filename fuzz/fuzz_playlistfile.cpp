// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of whole playlist files: the input becomes a file that loadPlaylist reads.
// The first byte picks the extension; the second how the rest makes the file: as it is
// (most values), led by a line of exactly the longest length taken or of one byte more,
// or followed by one line that fills the file to just below, exactly at or just above the
// largest file read (one line too long to be an entry, so that the parse costs little).
#include "formats/PlaylistFile.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string folder;

void writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done <= 0)
            std::abort();
        data += done;
        size -= std::size_t(done);
    }
}

// size bytes of one letter.
void writeFiller(int fd, std::uint64_t size)
{
    const std::string block(1u << 20, 'x');
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(left, block.size()));
        writeAll(fd, block.data(), piece);
        left -= piece;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/orvik-fuzz-playlistfile-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace orvik::formats;
    if (size < 2)
        return 0;
    static const char *const kNames[] = {"/list.orv", "/list.m3u", "/list.pls", "/list.M3U8"};
    const std::string path = folder + kNames[data[0] % 4];
    const std::string_view rest(reinterpret_cast<const char *>(data) + 2, size - 2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    std::uint64_t fileSize = rest.size();
    switch (data[1]) {
    case 250:
    case 251:
    case 252:
        fileSize = kLargestPlaylist - 251 + data[1];
        if (rest.size() + 1 > fileSize)
            return 0;
        writeAll(fd, rest.data(), rest.size());
        writeAll(fd, "\n", 1);
        writeFiller(fd, fileSize - rest.size() - 1);
        break;
    case 253:
    case 254: {
        const std::string line(kLongestLine - 253 + data[1], 'x');
        writeAll(fd, line.data(), line.size());
        writeAll(fd, "\n", 1);
        writeAll(fd, rest.data(), rest.size());
        fileSize += line.size() + 1;
        break;
    }
    default:
        writeAll(fd, rest.data(), rest.size());
        break;
    }
    ::close(fd);

    try {
        const PlaylistEntries entries = loadPlaylist(path);
        if (fileSize > kLargestPlaylist)
            std::abort(); // a file over the limit is refused
        for (const std::string_view entry : entries) {
            if (entry.find('\0') != entry.npos)
                std::abort();
            // A relative line is resolved against the list's folder.
            if (entry.size() > folder.size() + 1 + kLongestLine)
                std::abort();
        }
    } catch (const PlaylistFileError &) {
        if (fileSize <= kLargestPlaylist)
            std::abort(); // a regular file within the limit always reads
    }
    return 0;
}
