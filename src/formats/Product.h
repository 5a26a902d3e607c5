// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formats/Version.h" // kVersion, kProductLine

namespace orvik::product {

// The application title: taskbar text and the caption of the player's boxes.
inline constexpr char kApplicationTitle[] = "Orvik Media Player";
// The program's file name.
inline constexpr char kExecutableName[] = "orvik-media-player";
// The reverse-DNS id the desktop knows the player by: the desktop entry's and the icon's
// name, the AppStream id, the windows' app id and MPRIS's DesktopEntry.
inline constexpr char kApplicationId[] = "org.orvik.MediaPlayer";

} // namespace orvik::product
