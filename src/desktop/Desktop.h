#pragma once

#include <QStringList>

class TForm1;
class TPlaylistF;

namespace orvik::desktop {

// Joins the player to the Linux desktop once its windows exist (after createForms(),
// before the main window is first shown):
//  - the windows are known to the desktop by the desktop entry's name;
//  - files dropped onto the main window or the playlist window go into the playlist;
//  - the player answers media keys and desktop widgets as an MPRIS media player on the
//    session bus. Without a session bus it runs on without, and says nothing.
// Everything lives as children of the main window and goes with it. Main thread only.
void install(TForm1 *main, TPlaylistF *playlist);

// Files the desktop hands over ("Open with", an MPRIS OpenUri): added at the end of the
// playlist as a drop adds them, and the first of them started by the list's play
// command. Errors are shown in the default error box. Main thread only.
void playFiles(TPlaylistF *playlist, const QStringList &paths);

} // namespace orvik::desktop
