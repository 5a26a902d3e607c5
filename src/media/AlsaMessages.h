// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace orvik {

// Sends libasound's own messages to the media log's debug lines instead of standard error.
// Without a sound device libasound writes eight lines at every try to open one, once a
// second while a track plays; the player says once that it plays in silence. SDL loads
// libasound when its audio starts, and drops it when it ends: call after every start of
// SDL's audio, on the thread that starts it. Does nothing where libasound is not loaded.
void routeAlsaMessagesToLog();

} // namespace orvik
