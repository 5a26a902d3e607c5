// SPDX-License-Identifier: GPL-3.0-or-later
#include "Modules.h"

#include "MediaLog.h"
#include "device/FileName.h"
#include "device/MediaDevice.h"
#include "formats/Version.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace orvik {
namespace {

// What every module's table begins with.
struct TableHead {
    const char *version;
};

// The result of one attempt: a table, or a null table with the reason in failure. Both outcomes
// are kept.
struct Opened {
    const void *table = nullptr;
    QString failure;
};

// Reports failure in its result instead of throwing, so that moduleTable() can store it. For "mp3"
// it opens orvik-mp3.so and calls orvik_mp3_module.
Opened open(const char *name)
{
    const QString file = moduleFolder() + QStringLiteral("/orvik-%1.so").arg(QLatin1String(name));
    // Local: each module's library stays its own; the module finds what it needs through it.
    void *handle = dlopen(encodeFileName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, QStringLiteral("Cannot load the module %1: %2").arg(file, QString::fromLocal8Bit(dlerror()))};
    const std::string function = std::string("orvik_") + name + "_module";
    using Entry = const void *(*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, function.c_str()));
    const void *table = entry ? entry() : nullptr;
    if (!table)
        return {nullptr, QStringLiteral("The module %1 has no %2").arg(file, QLatin1String(function.c_str()))};
    // Only the leading version is read until it matches: a table from another version may be laid
    // out differently after that member.
    const char *version = static_cast<const TableHead *>(table)->version;
    if (std::strcmp(version, product::kVersion) != 0)
        return {nullptr, QStringLiteral("The module %1 is of version %2, not %3")
                             .arg(file, QLatin1String(version), QLatin1String(product::kVersion))};
    qCDebug(lcMedia, "module %s loaded", qPrintable(file));
    return {table, {}};
}

} // namespace

QString moduleFolder()
{
    const QString given = qEnvironmentVariable("ORVIK_MODULE_DIR");
    // Set but empty counts as not set.
    if (!given.isEmpty())
        return given;
    // The program's own file, whatever link or folder it was started through.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Folds the ".." away: a program in /usr/bin with a relative folder starting ../lib gives a
    // path under /usr/lib.
    return QDir::cleanPath(QFileInfo(program).path() + QStringLiteral("/" ORVIK_MODULE_RELATIVE_DIR));
}

const void *moduleTable(const char *name)
{
    static std::mutex mutex;
    static std::map<std::string, Opened> modules;
    // Held while the module is opened too, so a second thread asking for it waits and then finds
    // the entry instead of opening it again.
    std::lock_guard lock(mutex);
    auto found = modules.find(name);
    if (found == modules.end()) {
        // A failure is stored like a success: it is not tried again in this run, and the warning
        // below appears once for each name.
        found = modules.emplace(name, open(name)).first;
        if (!found->second.table)
            qCWarning(lcMedia, "%s", qPrintable(found->second.failure));
    }
    // Outside the block above, so later calls throw the stored reason as well.
    if (!found->second.table)
        throw DeviceError(found->second.failure);
    return found->second.table;
}

} // namespace orvik
