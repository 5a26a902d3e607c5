#include "Desktop.h"

#include "FileDrop.h"
#include "Mpris.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"

#include <QDBusConnection>

namespace orvik::desktop {

void install(TForm1 *main, TPlaylistF *playlist)
{
    auto *drop = new FileDrop(playlist->ListBox1, main);
    drop->watch(main);
    drop->watch(playlist);
    Mpris::publish(main, playlist, QDBusConnection::sessionBus());
}

} // namespace orvik::desktop
