// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealPlayer.h"

#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"

#include <QDir>

namespace orvik::test {

// Runs the player's windows on the device from createAudioDevice(), with the startup directory as
// the current one while they are built and used; previousDir is read before the switch so that the
// destructor can go back.
RealPlayer::RealPlayer() : device(createAudioDevice()), previousDir(QDir::currentPath())
{
    QDir::setCurrent(startup.path());
    windows = std::make_unique<orvik::PlayerWindows>(orvik::PlayerServices{*device, *device, recordingBoxes, dialogs, lists});
}

RealPlayer::~RealPlayer()
{
    // The windows were built on *device, so they must go before it.
    windows.reset();
    device.reset();
    QDir::setCurrent(previousDir);
}

void RealPlayer::setEntries(const QStringList &list, int selected)
{
    PlaylistF()->ListBox1->clear();
    PlaylistF()->ListBox1->addMany(list);
    // Selected last, since the index refers to the new entries.
    PlaylistF()->ListBox1->setItemIndex(selected);
}

QStringList RealPlayer::entries() const { return PlaylistF()->ListBox1->items(); }

QString cannotPlay(const QString &entry) { return QStringLiteral("Невозможно воспроизвести файл ") + entry; }

} // namespace orvik::test
