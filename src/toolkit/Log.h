// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace orvik {
// Playlist files and entries: loads, saves, entries refused.
Q_DECLARE_LOGGING_CATEGORY(lcPlaylist)
// The windows and their handlers: failed opens and the reasons behind the boxes.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)
} // namespace orvik
