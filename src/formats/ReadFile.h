// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvik::formats {

// Reading files for the format and media readers, in one place.
//
// The open never waits: a FIFO opened without O_NONBLOCK would hold the caller until a
// writer came. What was opened is judged by its own fstat, not by an earlier look at the
// name, so a name replaced in between cannot slip a device or a FIFO past the reader.
// Descriptors are opened close-on-exec. Safe on any thread; one object is not shared.

// What a read brought: the bytes read, fewer than asked only at the end of the file or
// on an error; error is the errno of that error, 0 when the end of the file was reached.
struct ReadResult {
    std::size_t count = 0;
    int error = 0;
};

// Reads up to out.size() bytes of fd from offset, retrying after signals and short reads.
ReadResult readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

class ReadOnlyFile {
public:
    enum class Kind { Regular, Folder, Other };

    // Opens path for reading. When the open or the fstat fails, isOpen() is false and
    // error() says why.
    explicit ReadOnlyFile(const std::string &path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool isOpen() const { return fd >= 0; }
    int error() const { return openError; }
    Kind kind() const { return fileKind; }
    bool isRegular() const { return isOpen() && fileKind == Kind::Regular; }
    // The size when it was opened.
    std::uint64_t size() const { return fileSize; }

    ReadResult readAt(std::uint64_t offset, std::span<std::uint8_t> out) const { return formats::readAt(fd, offset, out); }

    // The file from its start to its end, or its first limit bytes when it is longer:
    // out holds what was read (a caller that wants to know whether more follows asks
    // for one byte more than it takes). With a stop byte, reading ends early in steps
    // of a MiB once that byte has been read (a text that ends at its first NUL).
    ReadResult readWhole(std::vector<std::uint8_t> &out, std::uint64_t limit, int stop = -1) const;

    int descriptor() const { return fd; }
    // Hands the descriptor over to the caller, who closes it; the object is closed after.
    int release();

private:
    int fd = -1;
    int openError = 0;
    Kind fileKind = Kind::Other;
    std::uint64_t fileSize = 0;
};

} // namespace orvik::formats
