// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's commands to the player's windows, one table for every test that checks the
// same thing for each way in. For tests that link the windows (orvik_forms).

#include "RecordingDevice.h"
#include "ScriptedDialogs.h"

#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ErrorHandler.h"

#include <QList>
#include <QTest>

namespace orvik::test {

enum class Command {
    Open,       // the eject button's Open dialog, choosing a path
    Toggle,     // the play/stop button
    Play,       // the menu's Play (Enter)
    Stop,       // the menu's Stop (X)
    Pause,      // the pause button
    Next,       // the next-track button
    Previous,   // the previous-track button
    ListPlay,   // the playlist window's play command (a double click on the selected entry)
    TrackEnd,   // the playing track runs to its end and Timer1 ticks
    VolumeDown, // the "-" beside the volume slider
    Clear,      // the playlist window's Clear button
};

// A click on a button or label, through the same path as the user's.
inline void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Gives command as the user would, to the windows over device and dialogs; Open chooses
// path in the dialog.
inline void give(Command command, const PlayerWindows &windows, RecordingDevice &device, ScriptedDialogs &dialogs,
                 const QString &path = {})
{
    switch (command) {
    case Command::Open:
        dialogs.answerFile(path);
        windows.Form1()->OpenBClick();
        break;
    case Command::Toggle:
        click(windows.Form1()->SpeedButton2);
        break;
    case Command::Play:
        windows.Form1()->N7->trigger();
        break;
    case Command::Stop:
        windows.Form1()->N8->trigger();
        break;
    case Command::Pause:
        click(windows.Form1()->SpeedButton6);
        break;
    case Command::Next:
        click(windows.Form1()->SpeedButton3);
        break;
    case Command::Previous:
        click(windows.Form1()->SpeedButton1);
        break;
    case Command::ListPlay:
        windows.PlaylistF()->N3->trigger();
        break;
    case Command::TrackEnd:
        device.finish();
        ErrorHandler::run([&] { windows.Form1()->Timer1Timer(); });
        break;
    case Command::VolumeDown:
        click(windows.Form1()->Label4);
        break;
    case Command::Clear:
        click(windows.PlaylistF()->SpeedButton1);
        break;
    }
}

} // namespace orvik::test

Q_DECLARE_METATYPE(orvik::test::Command)
