// SPDX-License-Identifier: GPL-3.0-or-later
#include "Log.h"

namespace orvik {
Q_LOGGING_CATEGORY(lcPlaylist, "orvik.playlist")
Q_LOGGING_CATEGORY(lcPlayer, "orvik.player")
} // namespace orvik
