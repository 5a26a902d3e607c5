// SPDX-License-Identifier: GPL-3.0-or-later
// The arguments the desktop gives the player (the command line, a later start's hand-over,
// an MPRIS OpenUri), split from the input at NUL bytes as the program's arguments are.
// Each names the same path in the running player after its hand-over as it does here.
#include "desktop/Desktop.h"
#include "device/FileName.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &bytes : input.split('\0')) {
        const QString argument = orvik::decodeFileName(bytes);
        const QString path = orvik::desktop::pathOfArgument(argument);
        if (argument.isEmpty() && !path.isEmpty())
            std::abort(); // an empty argument names nothing
        if (!path.isEmpty()) {
            if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
                std::abort();
            if (orvik::desktop::pathOfArgument(orvik::desktop::handOverUri(argument)) != path)
                std::abort();
        }
        const QString openable = orvik::desktop::openablePath(argument);
        if (openable.contains(QChar(0)))
            std::abort();
    }
    return 0;
}
