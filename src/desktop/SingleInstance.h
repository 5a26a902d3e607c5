// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace orvik {
class PlayerControl;
}

namespace orvik::desktop {

// One player per user session. The first player to start owns the application id
// (product::kApplicationId) on the session bus and answers org.freedesktop.Application
// there; a later start hands its files to it, or asks it to come to the front, and ends.
//
// Call before the windows exist, with the program's arguments (paths or file:// URIs).
// Returns true when a running player of this session took them: this start should end
// at once with status 0 (it has ended its launcher's startup notification on X11). Returns false when this start is to be the player: it then owns
// the id if it could take it (install() joins the windows to it), and runs without when
// there is no session bus or when the holder of the id does not answer. Main thread only.
bool handedToRunningPlayer(const QStringList &arguments);

// The player that answers for the id from now on (install() calls it). Main thread only.
void answerForTheSession(PlayerControl *player);

} // namespace orvik::desktop
