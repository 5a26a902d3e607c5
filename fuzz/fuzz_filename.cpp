// SPDX-License-Identifier: GPL-3.0-or-later
// The file-name codec: any bytes come back from decodeFileName and encodeFileName as they
// were, and a decoded name decodes the same once more.
#include "device/FileName.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = orvik::decodeFileName(bytes);
    const QByteArray back = orvik::encodeFileName(name);
    if (back != bytes)
        std::abort();
    if (orvik::decodeFileName(back) != name)
        std::abort();
    return 0;
}
