// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvik::formats {

ReadResult readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out)
{
    ReadResult result;
    while (result.count < out.size()) {
        // Reading by explicit offset leaves the descriptor's own file position alone, so earlier
        // reads don't affect later ones.
        const ssize_t n = ::pread(fd, out.data() + result.count, out.size() - result.count,
                                  static_cast<off_t>(offset + result.count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result.error = errno;
        // Zero is the end of the file and leaves error at 0; after a failure, count still holds
        // the bytes read before it.
        if (n <= 0)
            break;
        result.count += static_cast<std::size_t>(n);
    }
    return result;
}

ReadOnlyFile::ReadOnlyFile(const std::string &path)
{
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        openError = errno;
        return;
    }
    struct stat info {};
    if (::fstat(opened, &info) != 0) {
        // Saved before the close, which may overwrite errno.
        openError = errno;
        ::close(opened);
        return;
    }
    // Set only once fstat has succeeded, so a failed open leaves fd at -1 and the destructor
    // closes nothing.
    fd = opened;
    fileKind = S_ISREG(info.st_mode) ? Kind::Regular : S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
    fileSize = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

ReadResult ReadOnlyFile::readWhole(std::vector<std::uint8_t> &out, std::uint64_t limit, int stop) const
{
    // The size at the open is a first guess only: a file may grow or shrink meanwhile,
    // and some (in /proc) report none.
    constexpr std::uint64_t kStep = 64 * 1024;
    constexpr std::uint64_t kStopStep = 1024 * 1024;
    out.clear();
    out.reserve(static_cast<std::size_t>(std::min(limit, fileSize + 1)));
    ReadResult result;
    while (out.size() < limit) {
        const std::size_t offset = out.size();
        // The extra byte lets one read reveal the end: for a 200000-byte file want is 200001,
        // 200000 arrive, and the short count ends the loop. Once a growing file passes fileSize,
        // the inner min keeps the unsigned subtraction from wrapping, and steps become 64 KiB.
        std::uint64_t want = std::max(kStep, fileSize + 1 - std::min(fileSize, std::uint64_t(offset)));
        if (stop >= 0)
            want = std::min(want, kStopStep);
        want = std::min(want, limit - offset);
        out.resize(offset + static_cast<std::size_t>(want));
        const ReadResult part = readAt(offset, std::span(out).subspan(offset));
        out.resize(offset + part.count);
        result.count += part.count;
        result.error = part.error;
        if (part.count < want)
            break;
        // Only the new bytes are searched; those read after the stop byte stay in out.
        if (stop >= 0 && std::memchr(out.data() + offset, stop, part.count))
            break;
    }
    return result;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd >= 0)
        ::close(fd);
}

// Leaves -1 behind, so the destructor won't close the caller's descriptor.
int ReadOnlyFile::release() { return std::exchange(fd, -1); }

} // namespace orvik::formats
