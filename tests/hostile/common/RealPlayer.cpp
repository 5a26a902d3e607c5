// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealPlayer.h"

#include "forms/Forms.h"
#include "forms/PlaylistForm.h"

#include <QDir>

namespace orvik::test {

RealPlayer::RealPlayer() : device(createAudioDevice()), previousDir(QDir::currentPath())
{
    QDir::setCurrent(startup.path());
    createForms({*device, *device, recordingBoxes, dialogs, lists});
}

RealPlayer::~RealPlayer()
{
    destroyForms();
    device.reset();
    QDir::setCurrent(previousDir);
}

void RealPlayer::setEntries(const QStringList &list, int selected)
{
    PlaylistF->ListBox1->clear();
    PlaylistF->ListBox1->addMany(list);
    PlaylistF->ListBox1->setItemIndex(selected);
}

QStringList RealPlayer::entries() const { return PlaylistF->ListBox1->items(); }

QString cannotPlay(const QString &entry) { return QStringLiteral("Невозможно воспроизвести файл ") + entry; }

} // namespace orvik::test
