// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerCommands.h"
#include "RecordingBoxes.h"
#include "RecordingDevice.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowSet.h"

#include "forms/InfoForm.h"
#include "forms/OptionsForm.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/Application.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/ListReading.h"
#include "toolkit/MessageBoxes.h"

#include <QDir>
#include <memory>

namespace orvik::test {

// The player's four windows over recording services, started in a folder of its own
// (the start-up scan lists that folder). One per test function: make it in init(), drop
// it in cleanup().
class Player : public WithWindows {
public:
    // Files to create in the start-up folder before the windows are made.
    explicit Player(const QStringList &startupFiles = {});
    ~Player();

    // The playlist as the user sees it.
    QStringList entries() const { return PlaylistF()->ListBox1->items(); }
    int selected() const { return PlaylistF()->ListBox1->itemIndex(); }
    void setEntries(const QStringList &entries, int selected = -1);

    // Shows the main window and waits until the window system has it on the screen, or is
    // the active window too (keys go to it); false if it did not come within 5 s.
    bool showMainWindow();
    bool showMainWindowActive();

    // Opens path with the Open command, as if chosen in its dialog.
    void open(const QString &path);
    // Runs one tick of a timer's handler, as the timer would.
    void tick(void (TForm1::*handler)(), int times = 1);
    // The device runs the open file to its end, then Timer1 ticks once.
    void finishTrack();
    // Gives a command as the user would (PlayerCommands.h); Open chooses path in the dialog.
    void give(Command command, const QString &path = {}) { test::give(command, *windows, device, dialogs, path); }
    void give(const QList<Command> &commands);

    // What a click on a button or label would run, through the same path as the user.
    static void click(QWidget *widget);
    static void doubleClick(QWidget *widget, QPoint at = {});

    QList<RecordingBoxes::Box> boxes() { return recordingBoxes.take(); }

    TempDir folder;
    RecordingDevice device;
    RecordingBoxes recordingBoxes;
    ScriptedDialogs dialogs;
    ListReading lists;

private:
    QString previousDir;
};

} // namespace orvik::test
