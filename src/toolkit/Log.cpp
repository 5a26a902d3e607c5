// SPDX-License-Identifier: GPL-3.0-or-later
#include "Log.h"

namespace orvik {
// Like every category of the player: info and above on standard error, debug lines only
// when QT_LOGGING_RULES asks for them ("orvik.*.debug=true").
Q_LOGGING_CATEGORY(lcPlaylist, "orvik.playlist", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlayer, "orvik.player", QtInfoMsg)
} // namespace orvik
