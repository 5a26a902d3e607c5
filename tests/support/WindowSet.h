// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "forms/PlayerWindows.h"

#include <memory>

namespace orvik::test {

// A fixture's window set and its windows by their names. The fixture makes the set and
// drops it before the services it was given.
class WithWindows {
public:
    TForm1 *Form1() const { return windows->Form1(); }
    TPlaylistF *PlaylistF() const { return windows->PlaylistF(); }
    TInfoF *InfoF() const { return windows->InfoF(); }
    TOptionsF *OptionsF() const { return windows->OptionsF(); }

    std::unique_ptr<PlayerWindows> windows;
};

} // namespace orvik::test
