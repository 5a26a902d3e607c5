#pragma once

namespace orvik::product {

// The product line the About box begins with.
inline constexpr char kProductLine[] = "Orvik Media Player 1.0 beta 3";
// The application title: taskbar text and the caption of the player's boxes.
inline constexpr char kApplicationTitle[] = "Orvik Media Player";
// Identifies the player in file names and on the desktop bus.
inline constexpr char kExecutableName[] = "orvik-media-player";

} // namespace orvik::product
