#include "PlaylistFile.h"

#include "ReadFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvik::formats {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// "http://host/x.mp3" and the like name no file in the playlist's folder.
bool isUrl(std::string_view entry)
{
    const std::size_t colon = entry.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    return std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    });
}

std::string resolved(std::string_view entry, std::string_view baseFolder)
{
    if (baseFolder.empty() || entry.starts_with('/') || isUrl(entry))
        return std::string(entry);
    return (fs::path(baseFolder) / fs::path(entry)).lexically_normal().string();
}

PlaylistEntries m3uEntries(std::string_view bytes, std::string_view baseFolder)
{
    PlaylistEntries entries;
    for (const std::string &line : splitPlaylistLines(bytes)) {
        if (!line.empty() && !line.starts_with('#'))
            entries.push_back(resolved(line, baseFolder));
    }
    return entries;
}

PlaylistEntries plsEntries(std::string_view bytes, std::string_view baseFolder)
{
    // Keyed by N; a number given twice keeps its first value.
    std::map<std::uint64_t, std::string> files;
    for (const std::string &line : splitPlaylistLines(bytes)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string_view key = std::string_view(line).substr(0, equals);
        while (!key.empty() && (key.front() == ' ' || key.front() == '\t'))
            key.remove_prefix(1);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        if (key.size() < 5 || !equalsIgnoringCase(key.substr(0, 4), "file"))
            continue;
        const std::string_view number = key.substr(4);
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
        if (ec != std::errc() || end != number.data() + number.size())
            continue;
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (!value.empty())
            files.emplace(n, resolved(value, baseFolder));
    }
    PlaylistEntries entries;
    entries.reserve(files.size());
    for (auto &[n, file] : files)
        entries.push_back(std::move(file));
    return entries;
}

// The system's text for an error code, without the blanks, line ends and full stops
// some texts end with: the message adds its own punctuation.
std::string systemText(int error)
{
    std::string text = std::system_category().message(error);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '.' || text.back() == '\t'))
        text.pop_back();
    return text;
}

std::string fullPath(const std::string &path)
{
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.string();
}

[[noreturn]] void throwCannotOpen(const std::string &shownPath, int error)
{
    throw PlaylistFileError("Cannot open file \"" + shownPath + "\". " + systemText(error));
}

[[noreturn]] void throwCannotCreate(const std::string &shownPath, int error)
{
    throw PlaylistFileError("Cannot create file \"" + shownPath + "\". " + systemText(error));
}

[[noreturn]] void throwWriteError() { throw PlaylistFileError("Stream write error"); }

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : fd(descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd; }
    void reset(int opened)
    {
        if (fd >= 0)
            ::close(fd);
        fd = opened;
    }
    // Closes now, reporting the error that close() may be the first to see.
    bool close()
    {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }

private:
    int fd;
};

// The new file of a save until it has been renamed over the target; removed otherwise.
class TemporaryFile {
public:
    // Creates "<folder>/.<name>.<random>" next to target; the permissions come from the
    // umask like any new file's. errno tells why on failure.
    explicit TemporaryFile(const fs::path &target)
    {
        std::random_device random;
        const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
        // Built by appending: GCC 12 at -O3 takes `"." + name` for an overlapping copy.
        std::string stem(1, '.');
        stem += target.filename().string();
        stem += '.';
        for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
            const std::string candidate = folder + "/" + stem + randomSuffix(random);
            const int opened = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (opened >= 0) {
                fd.reset(opened);
                name = candidate;
            } else if (errno != EEXIST) {
                return;
            }
        }
    }
    ~TemporaryFile()
    {
        if (!name.empty()) {
            const int saved = errno;
            ::unlink(name.c_str());
            errno = saved;
        }
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool isOpen() const { return fd.get() >= 0; }
    int descriptor() const { return fd.get(); }
    bool close() { return fd.close(); }
    // Moves the file to target; afterwards nothing is left to remove.
    bool renameTo(const fs::path &target)
    {
        if (::rename(name.c_str(), target.c_str()) != 0)
            return false;
        name.clear();
        return true;
    }

private:
    static std::string randomSuffix(std::random_device &random)
    {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string suffix(8, 'x');
        for (char &c : suffix)
            c = kLetters[random() % (sizeof kLetters - 1)];
        return suffix;
    }

    FileDescriptor fd;
    std::string name;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

PlaylistKind playlistKindOf(std::string_view fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return PlaylistKind::Plain;
    const std::string_view extension = name.substr(dot);
    if (equalsIgnoringCase(extension, ".m3u") || equalsIgnoringCase(extension, ".m3u8"))
        return PlaylistKind::M3u;
    if (equalsIgnoringCase(extension, ".pls"))
        return PlaylistKind::Pls;
    return PlaylistKind::Plain;
}

PlaylistEntries splitPlaylistLines(std::string_view bytes)
{
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    PlaylistEntries lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        ++i;
        if (c == '\r' && i < text.size() && text[i] == '\n')
            ++i;
        start = i;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string joinPlaylistLines(const PlaylistEntries &entries)
{
    std::size_t size = 0;
    for (const std::string &entry : entries)
        size += entry.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const std::string &entry : entries) {
        bytes += entry;
        bytes += "\r\n";
    }
    return bytes;
}

PlaylistEntries parsePlaylist(std::string_view bytes, PlaylistKind kind, std::string_view baseFolder)
{
    switch (kind) {
    case PlaylistKind::Plain:
        break;
    case PlaylistKind::M3u:
    case PlaylistKind::Pls:
        if (bytes.starts_with(kUtf8Bom))
            bytes.remove_prefix(kUtf8Bom.size());
        return kind == PlaylistKind::M3u ? m3uEntries(bytes, baseFolder) : plsEntries(bytes, baseFolder);
    }
    return splitPlaylistLines(bytes);
}

PlaylistEntries loadPlaylist(const std::string &path)
{
    const std::string full = fullPath(path);
    // A FIFO or a device may never end: neither is a playlist.
    const ReadOnlyFile file(full);
    if (!file.isOpen())
        throwCannotOpen(full, file.error());
    if (file.kind() == ReadOnlyFile::Kind::Folder)
        throwCannotOpen(full, EISDIR);
    if (file.kind() != ReadOnlyFile::Kind::Regular)
        throwCannotOpen(full, ENOTSUP);
    std::vector<std::uint8_t> read;
    if (const ReadResult result = file.readWhole(read, UINT64_MAX); result.error != 0)
        throwCannotOpen(full, result.error);
    const std::string_view bytes(reinterpret_cast<const char *>(read.data()), read.size());
    return parsePlaylist(bytes, playlistKindOf(full), fs::path(full).parent_path().string());
}

void savePlaylist(const std::string &path, const PlaylistEntries &entries)
{
    const std::string full = fullPath(path);
    // A link to a playlist stays a link: the file it points to is the one replaced.
    std::error_code ec;
    fs::path target = fs::weakly_canonical(full, ec);
    if (ec)
        target = full;

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        throwCannotCreate(full, EISDIR);
    // A read-only playlist is not replaced behind its owner's back.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throwCannotCreate(full, errno);

    TemporaryFile temporary(target);
    if (!temporary.isOpen())
        throwCannotCreate(full, errno);
    if (exists) {
        // The replacement keeps the old file's owner and permissions; when the owner
        // cannot be kept (not root) the file simply becomes the saver's.
        [[maybe_unused]] const int owned = ::fchown(temporary.descriptor(), existing.st_uid, existing.st_gid);
        ::fchmod(temporary.descriptor(), existing.st_mode & 07777);
    }
    if (!writeAll(temporary.descriptor(), joinPlaylistLines(entries)) ||
        ::fsync(temporary.descriptor()) != 0 || !temporary.close())
        throwWriteError();
    if (!temporary.renameTo(target))
        throwCannotCreate(full, errno);
    // Make the rename itself durable; the save has already succeeded if this fails.
    const FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

} // namespace orvik::formats
