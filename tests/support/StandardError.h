// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/FileName.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orvik::test {

// Captures what the process writes to standard error (libraries that write there
// themselves, as FluidSynth does) into a file, until text() or the end of its life.
class StandardError {
public:
    explicit StandardError(const QString &file) : path(file)
    {
        std::fflush(stderr);
        saved = ::dup(2);
        const int fd = ::open(encodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardError() { restore(); }
    StandardError(const StandardError &) = delete;
    StandardError &operator=(const StandardError &) = delete;

    // What was written, once standard error is back where it was.
    QString text()
    {
        restore();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        saved = -1;
    }
    QString path;
    int saved = -1;
};

} // namespace orvik::test
