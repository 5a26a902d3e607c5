// SPDX-License-Identifier: GPL-3.0-or-later
#include "Forms.h"

#include "InfoForm.h"
#include "OptionsForm.h"
#include "PlayerControl.h"
#include "PlaylistForm.h"
#include "Tavell.h"
#include "formats/Product.h"
#include "toolkit/Application.h"
#include "toolkit/ErrorHandler.h"

// All four are null before createForms() and again after destroyForms(), which deletes the
// windows.
TForm1 *Form1 = nullptr;
TPlaylistF *PlaylistF = nullptr;
TInfoF *InfoF = nullptr;
TOptionsF *OptionsF = nullptr;

// The windows come first because the connections need them, and the connections precede the scan
// so that changes it makes to the list reach the counter and the queue.
void createForms(const orvik::PlayerServices &services, bool listCurrentFolder)
{
    orvik::ErrorHandler::install(&services.boxes);
    orvik::Application::setTitle(QString::fromUtf8(orvik::product::kApplicationTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(orvik::product::kVersion));
    Form1 = new TForm1(services);
    orvik::Application::setMainWindow(Form1);
    PlaylistF = new TPlaylistF(services);
    InfoF = new TInfoF();
    OptionsF = new TOptionsF();
    // The counter follows every change of the playlist and its selection.
    QObject::connect(PlaylistF->ListBox1, &orvik::PlaylistBox::changed, Form1, [] { Form1->SYSTEMTimer(); });
    // What plays next follows the list, its selection and the repeat box.
    QObject::connect(PlaylistF->ListBox1, &orvik::PlaylistBox::changed, Form1, [] { Form1->QueueNext(); });
    // Uses the dialog's own signal because CheckBox1 is still null here, until the dialog's
    // controls are built.
    QObject::connect(OptionsF, &TOptionsF::repeatTrackChanged, Form1, [] { Form1->QueueNext(); });
    QObject::connect(PlaylistF->ListBox1, &orvik::PlaylistBox::entriesAdded, Form1,
                     [](const QStringList &added) { Form1->EntriesAdded(added); });
    QObject::connect(PlaylistF->ListBox1, &orvik::PlaylistBox::changed, &Form1->control(),
                     &orvik::PlayerControl::playlistChanged);
    // The start-up scan: bare names relative to the current directory, nothing selected.
    if (listCurrentFolder)
        orvik::ErrorHandler::run([] { Form1->PlayList(QString()); });
    // Brings the counter up to date even when no scan ran.
    Form1->SYSTEMTimer();
}

// Deletes in reverse order of creation, so Form1, which the connections target, goes last. Nulling
// each pointer makes a repeated call delete nothing.
void destroyForms()
{
    delete OptionsF;
    OptionsF = nullptr;
    delete InfoF;
    InfoF = nullptr;
    delete PlaylistF;
    PlaylistF = nullptr;
    // Cleared before the delete so that the application isn't left with a dangling main window.
    orvik::Application::setMainWindow(nullptr);
    delete Form1;
    Form1 = nullptr;
}
