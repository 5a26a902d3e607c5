// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSearch.h"

#include "device/FileName.h"
#include "Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace orvik {

namespace {

bool endsWithIgnoringCase(std::string_view name, const QByteArray &suffix)
{
    return name.size() >= std::size_t(suffix.size())
           && ::strncasecmp(name.data() + name.size() - std::size_t(suffix.size()), suffix.constData(),
                            std::size_t(suffix.size()))
                  == 0;
}

// The key a name sorts by: its case-folded form in UTF-8, so that byte order is the order
// of the folded characters. ASCII names, nearly all of a music folder, fold byte by byte;
// others through QString.
void appendSortKey(std::string &key, std::string_view name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) {
        for (const char c : name)
            key += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        return;
    }
    const QByteArray folded = encodeFileName(decodeFileName(QByteArrayView(name.data(), qsizetype(name.size()))).toCaseFolded());
    key.append(folded.constData(), std::size_t(folded.size()));
}

} // namespace

QStringList findFilesWithSuffix(const QString &folder, const QString &suffix)
{
    // readdir with the entry's type, so a folder of 10,000 tracks costs no stat per name;
    // a suffix in plain ASCII (".mp3") is matched on the name's bytes, before decoding.
    const QByteArray path = encodeFileName(folder);
    const bool asciiSuffix = std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray byteSuffix = suffix.toLatin1();
    DIR *dir = opendir(path.constData());
    if (!dir) {
        // The folder command then finds nothing, as it would in an empty folder.
        qCWarning(lcPlaylist).noquote() << "cannot list" << folder << "-" << std::strerror(errno);
        return {};
    }
    // For every name found, its sort key, a NUL and the name itself (names equal but for
    // case keep a fixed order between them), all in one block: sorting compares bytes.
    struct Found {
        std::size_t at, length, name;
    };
    std::string block;
    block.reserve(64 * 1024);
    std::vector<Found> found;
    found.reserve(1024);
    while (const dirent *entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (asciiSuffix && !endsWithIgnoringCase(name, byteSuffix))
            continue;
        if (!asciiSuffix
            && !decodeFileName(QByteArrayView(name.data(), qsizetype(name.size()))).endsWith(suffix, Qt::CaseInsensitive))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            regular = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (!regular)
            continue;
        const std::size_t at = block.size();
        appendSortKey(block, name);
        block += '\0';
        const std::size_t nameAt = block.size();
        block += name;
        found.push_back({at, block.size() - at, nameAt});
    }
    closedir(dir);
    // Without regard to case, as the player's users know it from their file managers.
    const std::string_view keys(block);
    std::sort(found.begin(), found.end(),
              [&](const Found &a, const Found &b) { return keys.substr(a.at, a.length) < keys.substr(b.at, b.length); });
    QStringList names;
    names.reserve(qsizetype(found.size()));
    for (const Found &f : found)
        names << decodeFileName(QByteArrayView(block.data() + f.name, qsizetype(f.at + f.length - f.name)));
    return names;
}

} // namespace orvik
