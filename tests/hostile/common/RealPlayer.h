// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingBoxes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowSet.h"

#include "toolkit/ListReading.h"
#include "media/AudioDevice.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace orvik::test {

// The player's four windows over the real audio device, with recorded boxes and scripted
// dialogs, started in an empty folder of its own so that the start-up scan lists nothing.
// The SDL driver is whatever SDL_AUDIODRIVER says when it is made. One per test case.
class RealPlayer : public WithWindows {
public:
    RealPlayer();
    ~RealPlayer();
    RealPlayer(const RealPlayer &) = delete;
    RealPlayer &operator=(const RealPlayer &) = delete;

    // Makes entries the playlist, selecting selected.
    void setEntries(const QStringList &entries, int selected = 0);
    QStringList entries() const;
    QList<RecordingBoxes::Box> boxes() { return recordingBoxes.take(); }

    TempDir startup;
    std::unique_ptr<AudioDevice> device;
    RecordingBoxes recordingBoxes;
    ScriptedDialogs dialogs;
    ListReading lists;

private:
    QString previousDir;
};

// The failed-open message of the main window for a playlist entry.
QString cannotPlay(const QString &entry);

} // namespace orvik::test
