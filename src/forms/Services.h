// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace orvik {
class MediaDevice;
class OutputVolume;
class MessageBoxes;
class Dialogs;

// What the windows need from outside: the one media device, the output volume, the
// message boxes and the file dialogs. The program passes the real ones; tests pass
// recorders.
struct PlayerServices {
    MediaDevice &device;
    OutputVolume &volume;
    MessageBoxes &boxes;
    Dialogs &dialogs;
};
} // namespace orvik
