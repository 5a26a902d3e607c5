// SPDX-License-Identifier: GPL-3.0-or-later
#include "Desktop.h"

#include "FileDrop.h"
#include "Mpris.h"
#include "formats/Product.h"
#include "forms/PlayerControl.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/FileName.h"
#include "toolkit/ListReading.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QUrl>

namespace orvik::desktop {

void install(PlayerControl *player, const QList<QWidget *> &windows)
{
    // The desktop matches the windows with the desktop entry, and so with its icon, by
    // this name (the Wayland app id).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(product::kApplicationId));
    auto *drop = new FileDrop(player);
    for (QWidget *window : windows)
        drop->watch(window);
    Mpris::publish(player, QDBusConnection::sessionBus());
}

void runSoon(PlayerControl *player, std::function<void(PlayerControl &)> command)
{
    // Queued on the player itself, the call goes with it; behind a list being read, it
    // waits for it.
    QMetaObject::invokeMethod(
        player,
        [player, command = std::move(command)] {
            player->lists().inTurn(player, [player, command] { command(*player); });
        },
        Qt::QueuedConnection);
}

QString pathOfArgument(const QString &argument)
{
    // A file manager may hand over file:// URIs although the desktop entry asks for paths.
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return localPathOf(QUrl(argument));
    return absoluteFileName(argument);
}

void playFiles(PlayerControl &player, const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments) {
        const QString path = pathOfArgument(argument);
        if (!path.isEmpty())
            paths << path;
    }
    ErrorHandler::run([&] {
        readEntriesOf(player.lists(), &player, paths, [&player](const QStringList &entries) { player.playEntries(entries); });
    });
}

} // namespace orvik::desktop
