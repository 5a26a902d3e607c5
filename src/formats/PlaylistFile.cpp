// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaylistFile.h"

#include "ReadFile.h"
#include "TextCodec.h"
#include "Utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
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
constexpr std::string_view kBlanks = " \t";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmedRight(std::string_view text)
{
    const std::size_t last = text.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : trimmedRight(text.substr(first));
}

// "http://host/x.mp3" and the like name no file in the playlist's folder.
bool isUrl(std::string_view entry)
{
    const std::size_t colon = entry.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    return std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// "C:\Music\a.mp3", "d:/x.mp3": a Windows drive, which names nothing here.
bool hasDrivePrefix(std::string_view entry)
{
    return entry.size() >= 3 && ((entry[0] >= 'A' && entry[0] <= 'Z') || (entry[0] >= 'a' && entry[0] <= 'z')) && entry[1] == ':'
           && (entry[2] == '\\' || entry[2] == '/');
}

bool isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        // Paths are nearly all ASCII: eight bytes at a time while they are.
        std::uint64_t eightBytes;
        if (i + 8 <= text.size() && (std::memcpy(&eightBytes, p + i, 8), (eightBytes & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        const std::size_t length = p[i] < 0x80 ? 1 : utf8SequenceLength(p + i, text.size() - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

enum class FileUri { Local, Remote, Unusable };

// The local path a "file:" URI names, percent-decoded into out; Remote for a file on
// another host, Unusable for a name that would hold a NUL byte. A "%" without two hex
// digits after it is taken as itself, as players do with hand-written URIs.
FileUri localPathOfFileUri(std::string_view uri, std::string &out)
{
    std::string_view rest = uri.substr(5); // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            return FileUri::Remote;
        if (slash == std::string_view::npos)
            return FileUri::Remote;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/'))
        return FileUri::Remote;
    // A query or fragment names no part of a file.
    rest = rest.substr(0, rest.find_first_of("?#"));
    out.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        int high = -1, low = -1;
        if (rest[i] == '%' && i + 2 < rest.size() && (high = hexValue(rest[i + 1])) >= 0 && (low = hexValue(rest[i + 2])) >= 0) {
            const char byte = static_cast<char>(high << 4 | low);
            if (byte == '\0')
                return FileUri::Unusable;
            out += byte;
            i += 2;
        } else {
            out += rest[i];
        }
    }
    return FileUri::Local;
}

// base + "/" + relative with "." and ".." resolved and doubled slashes made one, on the
// bytes alone (as std::filesystem's lexically_normal, without its allocations).
void appendResolved(std::string &out, std::string_view base, std::string_view relative)
{
    const bool absolute = base.starts_with('/');
    out.clear();
    std::vector<std::size_t> &starts = *[] {
        thread_local std::vector<std::size_t> reused;
        return &reused;
    }();
    starts.clear();
    const auto add = [&](std::string_view path) {
        while (!path.empty()) {
            const std::size_t slash = path.find('/');
            const std::string_view part = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (!starts.empty() && std::string_view(out).substr(starts.back()) != "..") {
                    out.resize(starts.back() == 0 ? 0 : starts.back() - 1);
                    starts.pop_back();
                    continue;
                }
                if (absolute)
                    continue; // ".." above the root is the root
            }
            if (!out.empty() || absolute)
                out += '/';
            starts.push_back(out.size());
            out += part;
        }
    };
    add(base);
    add(relative);
    if (out.empty())
        out = absolute ? "/" : ".";
}

// Makes a line of an M3U or PLS file into the entry it names; false when it names
// nothing that could be opened or kept.
bool entryOfLine(std::string_view line, std::string_view baseFolder, std::string &entry, std::string &scratch)
{
    if (startsWithIgnoringCase(line, "file:")) {
        switch (localPathOfFileUri(line, entry)) {
        case FileUri::Local:
            return true;
        case FileUri::Remote:
            entry.assign(line); // kept, and not playable when started
            return true;
        case FileUri::Unusable:
            return false;
        }
    }
    if (isUrl(line) || hasDrivePrefix(line)) {
        entry.assign(line);
        return true;
    }
    std::string_view name = line;
    if (name.find('/') == std::string_view::npos && name.find('\\') != std::string_view::npos) {
        scratch.assign(name);
        std::replace(scratch.begin(), scratch.end(), '\\', '/');
        name = scratch;
    }
    const auto resolve = [&](std::string_view path) {
        if (baseFolder.empty() || path.starts_with('/'))
            entry.assign(path);
        else
            appendResolved(entry, baseFolder, path);
    };
    resolve(name);
    if (isValidUtf8(entry) || ::access(entry.c_str(), F_OK) == 0)
        return true;
    // Not UTF-8 and no file of those bytes: Windows-1251, as Russian Windows programs write.
    resolve(windows1251ToUtf8(name));
    return true;
}

// The text of an M3U or PLS file as UTF-8, ended at its first NUL.
std::string_view decodedText(std::string_view bytes, std::string &storage)
{
    const auto utf16 = [&](ByteOrder order) {
        const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data()) + 2;
        storage = utf16ToUtf8(std::span(data, bytes.size() - 2), order);
        return std::string_view(storage);
    };
    std::string_view text = bytes;
    if (bytes.starts_with("\xFF\xFE"))
        text = utf16(ByteOrder::LittleEndian);
    else if (bytes.starts_with("\xFE\xFF"))
        text = utf16(ByteOrder::BigEndian);
    else if (bytes.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    return text.substr(0, text.find('\0'));
}

// Calls take(line) for each line of text, as the format reads lines; lines longer than
// kLongestLine are passed over.
template <typename Take> void forEachLine(std::string_view bytes, Take take)
{
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    const char *p = text.data();
    const char *const end = p + text.size();
    // The next CR and LF, each looked for again only once passed: memchr runs at memory
    // speed, and a file without CR is searched for one once, not once a line.
    const auto next = [end](const char *from, char c) {
        const void *found = std::memchr(from, c, std::size_t(end - from));
        return found ? static_cast<const char *>(found) : end;
    };
    const char *cr = next(p, '\r'), *lf = next(p, '\n');
    while (p < end) {
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
        const char *stop = std::min(cr, lf);
        if (std::size_t(stop - p) <= kLongestLine)
            take(std::string_view(p, std::size_t(stop - p)));
        if (stop == end)
            break;
        p = stop + 1;
        if (*stop == '\r' && p < end && *p == '\n')
            ++p;
    }
}

PlaylistEntries m3uEntries(std::string_view text, std::string_view baseFolder)
{
    PlaylistEntries entries;
    // Full paths take what their lines take; relative ones gain the folder.
    entries.reserve(0, text.size() + text.size() / 4);
    std::string entry, scratch;
    forEachLine(text, [&](std::string_view line) {
        line = trimmedRight(line);
        // A full path in UTF-8, as most players write, is the entry as it stands.
        if (line.starts_with('/') && isValidUtf8(line))
            entries.push_back(line);
        else if (!line.empty() && !line.starts_with('#') && entryOfLine(line, baseFolder, entry, scratch))
            entries.push_back(entry);
    });
    return entries;
}

PlaylistEntries plsEntries(std::string_view text, std::string_view baseFolder)
{
    // Keyed by N; a number given twice keeps its first value.
    std::map<std::uint64_t, std::string> files;
    std::string entry, scratch;
    forEachLine(text, [&](std::string_view line) {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.size() < 5 || !equalsIgnoringCase(key.substr(0, 4), "file"))
            return;
        const std::string_view number = key.substr(4);
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
        if (ec != std::errc() || end != number.data() + number.size())
            return;
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (!value.empty() && !files.contains(n) && entryOfLine(value, baseFolder, entry, scratch))
            files.emplace(n, entry);
    });
    PlaylistEntries entries;
    for (const auto &[n, file] : files)
        entries.push_back(file);
    return entries;
}

// The system's text for an error code, without the blanks, line ends and full stops
// some texts end with: the message adds its own punctuation.
std::string systemText(int error)
{
    std::string text = std::system_category().message(error);
    while (!text.empty()
           && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == '\t'))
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

[[noreturn]] void throwCannotCreate(const std::string &shownPath, int error) { throw cannotCreate(shownPath, error); }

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

// The name of a save's new file for target: "." + the target's name + "." + 8 of these.
constexpr std::string_view kTemporaryLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporarySuffix = 8;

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
        std::string suffix(kTemporarySuffix, 'x');
        for (char &c : suffix)
            c = kTemporaryLetters[random() % kTemporaryLetters.size()];
        return suffix;
    }

    FileDescriptor fd;
    std::string name;
};

bool isTemporaryOf(std::string_view name, std::string_view targetName)
{
    if (name.size() != targetName.size() + 2 + kTemporarySuffix || !name.starts_with('.')
        || name.substr(1, targetName.size()) != targetName || name[targetName.size() + 1] != '.')
        return false;
    const std::string_view suffix = name.substr(targetName.size() + 2);
    return suffix.find_first_not_of(kTemporaryLetters) == std::string_view::npos;
}

// A save killed before its rename leaves its new file behind; the next save of the same
// target removes those last written before it began (a save running beside it writes its
// own at this moment and keeps it).
void removeStaleTemporaries(const fs::path &target, const struct timespec &before)
{
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const std::string targetName = target.filename().string();
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryOf(entry->d_name, targetName))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const bool older = info.st_mtim.tv_sec < before.tv_sec
                           || (info.st_mtim.tv_sec == before.tv_sec && info.st_mtim.tv_nsec < before.tv_nsec);
        if (older)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Whether a line can stand on its own in a playlist file.
bool isWritable(std::string_view entry)
{
    // memchr for each: find_first_of would look every byte of the entry up in the set.
    for (const char c : {'\0', '\r', '\n'})
        if (std::memchr(entry.data(), c, entry.size()))
            return false;
    return true;
}

// The bytes a playlist of the given kind holds for entries; the positions of the entries
// that no line can hold go to leftOut.
std::string playlistText(const PlaylistEntries &entries, PlaylistKind kind, std::string_view playlistPath,
                         std::vector<std::size_t> &leftOut)
{
    std::string text;
    std::size_t number = 0;
    if (kind == PlaylistKind::Pls)
        text += "[playlist]\r\n";
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const std::string_view entry = entries[at];
        if (kind != PlaylistKind::Plain && entry.empty())
            continue;
        // A NUL names no file, in any kind of list; M3U and PLS write line ends in a name
        // percent-encoded, the own format cannot.
        const std::string line = kind == PlaylistKind::Plain || entry.find('\0') != entry.npos
                                     ? std::string(entry)
                                     : playlistLineOf(entry, kind, playlistPath);
        if (!isWritable(line)) {
            leftOut.push_back(at);
            continue;
        }
        if (kind == PlaylistKind::Pls)
            text += "File" + std::to_string(++number) + "=";
        text += line;
        text += "\r\n";
    }
    if (kind == PlaylistKind::Pls)
        text += "NumberOfEntries=" + std::to_string(number) + "\r\nVersion=2\r\n";
    return text;
}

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

PlaylistEntries::PlaylistEntries(std::initializer_list<std::string_view> entries)
{
    for (std::string_view entry : entries)
        push_back(entry);
}

PlaylistEntries::PlaylistEntries(std::size_t count, std::string_view entry)
{
    reserve(count, count * entry.size());
    for (std::size_t i = 0; i < count; ++i)
        push_back(entry);
}

void PlaylistEntries::reserve(std::size_t count, std::size_t byteCount)
{
    ends.reserve(count);
    bytes.reserve(byteCount);
}

void PlaylistEntries::push_back(std::string_view entry)
{
    bytes += entry;
    ends.push_back(bytes.size());
}

PlaylistEntries splitPlaylistLines(std::string_view bytes)
{
    PlaylistEntries lines;
    // One entry per line end, roughly: a guess that spares most regrowing of the block.
    lines.reserve(0, std::min<std::size_t>(bytes.size(), kLargestPlaylist));
    forEachLine(bytes, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

std::string joinPlaylistLines(const PlaylistEntries &entries)
{
    std::string bytes;
    for (std::string_view entry : entries) {
        bytes += entry;
        bytes += "\r\n";
    }
    return bytes;
}

PlaylistEntries parsePlaylist(std::string_view bytes, PlaylistKind kind, std::string_view baseFolder)
{
    if (kind == PlaylistKind::Plain)
        return splitPlaylistLines(bytes);
    std::string storage;
    const std::string_view text = decodedText(bytes, storage);
    return kind == PlaylistKind::M3u ? m3uEntries(text, baseFolder) : plsEntries(text, baseFolder);
}

std::string playlistLineOf(std::string_view entry, PlaylistKind kind, std::string_view playlistPath)
{
    if (kind == PlaylistKind::Plain || isUrl(entry))
        return std::string(entry);
    std::string_view line = entry;
    const std::size_t slash = playlistPath.rfind('/');
    const std::string_view folder = playlistPath.substr(0, slash == std::string_view::npos ? 0 : slash + 1);
    if (!folder.empty() && entry.size() > folder.size() && entry.starts_with(folder))
        line.remove_prefix(folder.size());
    // A name that is not UTF-8 reads back only while its file exists; as a URI, always.
    const bool readsBack = !line.empty() && isValidUtf8(line) && line.find_first_of("\r\n") == line.npos && !line.starts_with('#')
                           && trimmedRight(line).size() == line.size() && line.find_first_not_of(kBlanks) == 0
                           && !startsWithIgnoringCase(line, "file:") && !hasDrivePrefix(line)
                           && (line.find('\\') == std::string_view::npos || line.find('/') != std::string_view::npos);
    if (readsBack || !entry.starts_with('/'))
        return std::string(line);
    // As a URI every byte reads back: the reserved ones and anything not plain ASCII
    // percent-encoded.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : entry) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
            || std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri;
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
    // The size is checked before the read and again by it: the file may grow meanwhile.
    if (file.size() > kLargestPlaylist)
        throwCannotOpen(full, EFBIG);
    // A text ends at its first NUL, so the rest of a file of NULs is not read; only UTF-16
    // (told by its mark) holds NULs within.
    const PlaylistKind kind = playlistKindOf(full);
    std::uint8_t head[2] = {};
    const bool utf16 = kind != PlaylistKind::Plain && file.readAt(0, head).count == 2
                       && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    std::vector<std::uint8_t> read;
    const ReadResult result = file.readWhole(read, kLargestPlaylist + 1, utf16 ? -1 : 0);
    if (result.error != 0)
        throwCannotOpen(full, result.error);
    if (read.size() > kLargestPlaylist)
        throwCannotOpen(full, EFBIG);
    const std::string_view bytes(reinterpret_cast<const char *>(read.data()), read.size());
    return parsePlaylist(bytes, kind, fs::path(full).parent_path().string());
}

PlaylistFileError cannotCreate(const std::string &path, int error)
{
    return PlaylistFileError("Cannot create file \"" + fullPath(path) + "\". " + systemText(error));
}

std::vector<std::size_t> savePlaylist(const std::string &path, const PlaylistEntries &entries)
{
    struct timespec started {};
    ::clock_gettime(CLOCK_REALTIME, &started);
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

    removeStaleTemporaries(target, started);
    TemporaryFile temporary(target);
    if (!temporary.isOpen())
        throwCannotCreate(full, errno);
    if (exists) {
        // The replacement keeps the old file's owner and permissions; when the owner
        // cannot be kept (not root) the file simply becomes the saver's.
        [[maybe_unused]] const int owned = ::fchown(temporary.descriptor(), existing.st_uid, existing.st_gid);
        ::fchmod(temporary.descriptor(), existing.st_mode & 07777);
    }
    std::vector<std::size_t> leftOut;
    if (!writeAll(temporary.descriptor(), playlistText(entries, playlistKindOf(full), full, leftOut))
        || ::fsync(temporary.descriptor()) != 0 || !temporary.close())
        throwWriteError();
    if (!temporary.renameTo(target))
        throwCannotCreate(full, errno);
    // Make the rename itself durable; the save has already succeeded if this fails.
    const FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return leftOut;
}

} // namespace orvik::formats
