// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace orvik {

// The names (without folder) of the regular files in folder whose names end in suffix,
// in any letter case, hidden ones included, sorted by name without regard to case.
// Sub-folders are neither listed nor entered. A folder that cannot be read gives none.
QStringList findFilesWithSuffix(const QString &folder, const QString &suffix);

} // namespace orvik
