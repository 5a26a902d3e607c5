#pragma once

namespace orvik::product {

// The product line as the About box and the main window's caption carry it.
inline constexpr char kProductLine[] = "Orvik Media Player 1.0 beta 3";
// The application title: taskbar text and the caption of the player's boxes.
inline constexpr char kApplicationTitle[] = "Orvik Media Player";
// Identifies the player in file names and on the desktop bus.
inline constexpr char kExecutableName[] = "orvik-media-player";

const char *versionString();

} // namespace orvik::product
