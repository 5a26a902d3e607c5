#include "FileSearch.h"

#include "Log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace orvik {

namespace {
bool endsWithIgnoringCase(const char *name, const QByteArray &suffix)
{
    const std::size_t length = std::strlen(name);
    return length >= std::size_t(suffix.size())
           && ::strcasecmp(name + length - std::size_t(suffix.size()), suffix.constData()) == 0;
}
} // namespace

QStringList findFilesWithSuffix(const QString &folder, const QString &suffix)
{
    // readdir with the entry's type, so a folder of 10,000 tracks costs no stat per name;
    // a suffix in plain ASCII (".mp3") is matched on the name's bytes, before decoding.
    const QByteArray path = QFile::encodeName(folder);
    const bool asciiSuffix = std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray byteSuffix = suffix.toLatin1();
    DIR *dir = opendir(path.constData());
    if (!dir) {
        // The folder command then finds nothing, as it would in an empty folder.
        qCWarning(lcPlaylist).noquote() << "cannot list" << folder << "-" << std::strerror(errno);
        return {};
    }
    // Each name beside its case-folded form, the key it is sorted by.
    std::vector<std::pair<QString, QString>> found;
    while (const dirent *entry = readdir(dir)) {
        if (asciiSuffix && !endsWithIgnoringCase(entry->d_name, byteSuffix))
            continue;
        QString name = QFile::decodeName(entry->d_name);
        if (!asciiSuffix && !name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            const QByteArray full = path + '/' + entry->d_name;
            regular = ::stat(full.constData(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (regular) {
            QString key = name.toCaseFolded();
            found.emplace_back(std::move(key), std::move(name));
        }
    }
    closedir(dir);
    // Without regard to case, as the player's users know it from their file managers;
    // names equal but for case keep a fixed order between them.
    std::sort(found.begin(), found.end());
    QStringList names;
    names.reserve(qsizetype(found.size()));
    for (auto &[key, name] : found)
        names << std::move(name);
    return names;
}

} // namespace orvik
