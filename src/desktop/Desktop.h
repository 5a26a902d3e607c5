// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringList>
#include <functional>

class QWidget;

namespace orvik {
class PlayerControl;
}

namespace orvik::desktop {

// Joins the player to the Linux desktop once its windows exist (after PlayerWindows made them,
// before the main window is first shown):
//  - the windows are known to the desktop by the desktop entry's name;
//  - files dropped onto the windows go into the playlist;
//  - the player answers media keys and desktop widgets as an MPRIS media player on the
//    session bus. Without a session bus it runs on without, and says nothing.
// A later start of the player reaches this one through SingleInstance.h.
// Everything lives as children of player and goes with it. Main thread only.
void install(PlayerControl *player, const QList<QWidget *> &windows);

// Files the desktop hands over ("Open with", an MPRIS OpenUri), as paths (relative ones
// to the current folder) or file:// URIs: added at the end of the playlist as a drop adds
// them, and the first of them started by the list's play command. Errors are shown in the
// default error box. Main thread only.
void playFiles(PlayerControl &player, const QStringList &arguments);

// Runs command on player from the event loop, once the caller of the desktop's request
// (a D-Bus call) has its answer: a command may show a box that waits for the user. The
// desktop's commands run one at a time and never while a modal box or dialog is up; they
// wait meanwhile, the latest few of them (the older are dropped, with a log line). Errors
// go to the default error box; nothing runs when player is gone by then. Main thread only.
void runSoon(PlayerControl *player, std::function<void(PlayerControl &)> command);
// The same for a command that shows no box of its own (Raise, Quit): it runs from the
// event loop without waiting for the others, inside a box's loop too, so that the program
// can be brought to the front or ended while a box waits for the user.
void runBesideBoxes(PlayerControl *player, std::function<void(PlayerControl &)> command);

// The program's own arguments, at its start or handed over by a later start: a folder
// given alone is played as the folder command plays the folder chosen in its dialog;
// anything else as playFiles() plays it. Main thread only.
void playCommandLine(PlayerControl &player, const QStringList &arguments);

// The local path a command-line argument names: a file:// URI percent-decoded, a path
// made absolute; empty for an empty argument and for a URI of another machine or scheme.
QString pathOfArgument(const QString &argument);

// The argument as a later start hands it to the running player: a file:// URI that keeps
// the name's bytes, for which pathOfArgument() gives the path the argument names here; the
// argument as it is when it names no local path.
QString handOverUri(const QString &argument);

// The local path an MPRIS OpenUri names when it is a file the player takes (a media or
// playlist file by its name); empty for any other.
QString openablePath(const QString &uri);

} // namespace orvik::desktop
