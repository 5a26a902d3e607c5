#include "FileSearch.h"

#include <QCollator>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace orvik {

QStringList findFilesWithSuffix(const QString &folder, const QString &suffix)
{
    // readdir with the entry's type, so a folder of 10,000 tracks costs no stat per name.
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = opendir(path.constData());
    if (!dir)
        return {};
    QStringList names;
    while (const dirent *entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            const QByteArray full = path + '/' + entry->d_name;
            regular = ::stat(full.constData(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (regular)
            names << name;
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

} // namespace orvik
