// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Services.h"

// Start-up of the window set: sets the application title, creates Form1, PlaylistF,
// InfoF and OptionsF once, in that order, and lists the *.mp3 files of the current
// directory in the playlist, before the main window is first shown. The windows live
// until destroyForms().
// A start with files to open skips the scan (listCurrentFolder false): the list holds
// what the user opened.
void createForms(const orvik::PlayerServices &services, bool listCurrentFolder = true);
void destroyForms();
