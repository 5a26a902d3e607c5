// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Services.h"

#include <memory>

class TForm1;
class TPlaylistF;
class TInfoF;
class TOptionsF;

namespace orvik {

// The player's window set, and its start-up: sets the application title, creates Form1,
// PlaylistF, InfoF and OptionsF once, in that order, and lists the *.mp3 files of the
// current directory in the playlist, before the main window is first shown. A start with
// files to open skips the scan (listCurrentFolder false): the list holds what the user
// opened. Each window is handed what it needs as it is made; the main window, made first,
// reaches the others through this set. The windows live as long as the set, and go in the
// reverse order.
class PlayerWindows {
public:
    explicit PlayerWindows(const PlayerServices &services, bool listCurrentFolder = true);
    ~PlayerWindows();
    PlayerWindows(const PlayerWindows &) = delete;
    PlayerWindows &operator=(const PlayerWindows &) = delete;

    TForm1 *Form1() const { return form1.get(); }
    TPlaylistF *PlaylistF() const { return playlistF.get(); }
    TInfoF *InfoF() const { return infoF.get(); }
    TOptionsF *OptionsF() const { return optionsF.get(); }

private:
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TPlaylistF> playlistF;
    std::unique_ptr<TInfoF> infoF;
    std::unique_ptr<TOptionsF> optionsF;
};

} // namespace orvik
