// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <functional>

class QObject;

namespace orvik {
class PlayerControl;
}

namespace orvik::desktop {

// Runs command on player from context's event loop, through the default error handler:
// a remote's call returns to its caller first, since a command may show a box that waits
// for the user. Nothing runs once the player or context is gone. Main thread only.
void requestLater(QObject *context, QPointer<PlayerControl> player, std::function<void(PlayerControl &)> command);

} // namespace orvik::desktop
