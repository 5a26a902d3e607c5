// SPDX-License-Identifier: GPL-3.0-or-later
// The test support library: doubles of the player's services and small fixtures.
#include "RecordingBoxes.h"
#include "RecordingDevice.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
