// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialog.h"

#include "device/FileName.h"
#include "Log.h"

#include <dirent.h>
#include <sys/stat.h>

namespace orvik {

namespace {

bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(encodeFileName(path).constData(), &info) == 0;
}

// The entries of folder whose names read as shown when decoded as Qt's dialogs decode them.
QStringList entriesShownAs(const QString &folder, const QString &shown)
{
    QStringList found;
    DIR *dir = ::opendir(encodeFileName(folder).constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != ".." && QString::fromUtf8(name) == shown)
            found << decodeFileName(name);
    }
    ::closedir(dir);
    return found;
}

} // namespace

ChosenFileName fileNameOnDisk(const QString &shown)
{
    if (!shown.contains(QChar::ReplacementCharacter) || exists(shown))
        return {shown};
    ChosenFileName chosen;
    const QStringList parts = shown.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // chosen.path is the folder resolved so far: empty at the root or, for a relative
        // name, at the current folder.
        const QString folder = i == 0 ? QStringLiteral(".") : chosen.path.isEmpty() ? QStringLiteral("/") : chosen.path;
        const auto inFolder = [&](const QString &part) { return i == 0 ? part : chosen.path + QLatin1Char('/') + part; };
        QString part = parts[i];
        if (part.contains(QChar::ReplacementCharacter) && !exists(inFolder(part))) {
            const QStringList found = entriesShownAs(folder, part);
            if (found.size() == 1)
                part = found.first();
            else if (found.size() > 1)
                chosen.ambiguous = true;
        }
        chosen.path = inFolder(part);
    }
    if (chosen.ambiguous) {
        qCInfo(lcPlayer) << "the dialog's name could be any of several files, none is taken:" << shown;
        chosen.path = shown;
    } else {
        qCDebug(lcPlayer) << "the dialog's name" << shown << "is the file" << chosen.path;
    }
    return chosen;
}

} // namespace orvik
