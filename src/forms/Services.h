// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace orvik {
class MediaDevice;
class OutputVolume;
class MessageBoxes;
class Dialogs;
class ListReading;

// What the windows need from outside: the one media device, the output volume, the
// message boxes, the file dialogs, and the reading of long lists that the commands wait
// for. The program passes the real ones; tests pass recorders (and a ListReading).
struct PlayerServices {
    MediaDevice &device;
    OutputVolume &volume;
    MessageBoxes &boxes;
    Dialogs &dialogs;
    ListReading &lists;
};
} // namespace orvik
