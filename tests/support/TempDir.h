// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace orvik::test {

// A temporary folder for one test's fixtures, removed with it.
class TempDir {
public:
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

    // Writes bytes to name (creating sub-folders) and returns the full path.
    QString write(const QString &name, const QByteArray &bytes = {}) const
    {
        const QString full = dir.filePath(name);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return full;
    }
    QString mkdir(const QString &name) const
    {
        QDir().mkpath(dir.filePath(name));
        return dir.filePath(name);
    }

private:
    QTemporaryDir dir;
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace orvik::test
