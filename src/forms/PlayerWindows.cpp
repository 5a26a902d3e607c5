// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerWindows.h"

#include "InfoForm.h"
#include "OptionsForm.h"
#include "PlayerControl.h"
#include "PlaylistForm.h"
#include "Tavell.h"
#include "formats/Product.h"
#include "toolkit/Application.h"
#include "toolkit/ErrorHandler.h"

namespace orvik {

PlayerWindows::PlayerWindows(const PlayerServices &services, bool listCurrentFolder)
{
    ErrorHandler::install(&services.boxes);
    Application::setTitle(QString::fromUtf8(product::kApplicationTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(product::kVersion));
    form1 = std::make_unique<TForm1>(services, *this);
    Application::setMainWindow(form1.get());
    playlistF = std::make_unique<TPlaylistF>(services, *form1);
    infoF = std::make_unique<TInfoF>(*form1->JvID3v21, *form1->JvID3v11);
    optionsF = std::make_unique<TOptionsF>();
    TForm1 *mainWindow = form1.get();
    PlaylistBox *list = playlistF->ListBox1;
    // The counter follows every change of the playlist and its selection.
    QObject::connect(list, &PlaylistBox::changed, mainWindow, [mainWindow] { mainWindow->SYSTEMTimer(); });
    // What plays next follows the list, its selection and the repeat box.
    QObject::connect(list, &PlaylistBox::changed, mainWindow, [mainWindow] { mainWindow->QueueNext(); });
    QObject::connect(optionsF.get(), &TOptionsF::repeatTrackChanged, mainWindow, [mainWindow] { mainWindow->QueueNext(); });
    QObject::connect(list, &PlaylistBox::entriesAdded, mainWindow,
                     [mainWindow](const QStringList &added) { mainWindow->EntriesAdded(added); });
    QObject::connect(list, &PlaylistBox::changed, &mainWindow->control(), &PlayerControl::playlistChanged);
    // The start-up scan: bare names relative to the current directory, nothing selected.
    if (listCurrentFolder)
        ErrorHandler::run([mainWindow] { mainWindow->PlayList(QString()); });
    mainWindow->SYSTEMTimer();
}

PlayerWindows::~PlayerWindows()
{
    optionsF.reset();
    infoF.reset();
    playlistF.reset();
    Application::setMainWindow(nullptr);
    form1.reset();
}

} // namespace orvik
