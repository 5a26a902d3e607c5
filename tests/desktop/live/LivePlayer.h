// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RealPlayer.h"

#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"

#include <QProcessEnvironment>
#include <memory>

namespace orvik::test {

// The player over the real audio device, joined to the desktop as the program joins it,
// with its main window shown. One per test function.
class LivePlayer : public RealPlayer {
public:
    LivePlayer();

    int selected() const { return PlaylistF()->ListBox1->itemIndex(); }

    bool exposed = false; // the main window is on the screen
};

// What a program run to its end printed and how it ended.
struct ClientRun {
    bool finished = false; // false: it did not start, crashed or ran past the time-out
    int exitCode = -1;
    QString output; // standard output, trimmed
    QString errors; // standard error
};

// Runs a client program while this process's event loop goes on, so that the player in
// it answers the client's calls.
ClientRun runClient(const QString &program, const QStringList &arguments, const QString &folder = {},
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Points this process and what it starts at XDG data, config, cache and state folders
// inside home, so that no client of the test reads or writes the user's own.
void usePrivateXdgFolders(const TempDir &home);

// Makes a sine tone of seconds with sox (a WAV file, or an MP3 through lame with the
// title and artist as ID3v2 tags when title is not empty); false when a tool fails.
bool makeTone(const QString &path, int seconds, const QString &title = {});

} // namespace orvik::test
