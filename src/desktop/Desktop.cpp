// SPDX-License-Identifier: GPL-3.0-or-later
#include "Desktop.h"

#include "FileDrop.h"
#include "Mpris.h"
#include "SingleInstance.h"
#include "formats/Product.h"
#include "forms/PlayerControl.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/FileName.h"
#include "toolkit/FileTypes.h"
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
    answerForTheSession(player);
}

void runSoon(PlayerControl *player, std::function<void(PlayerControl &)> command)
{
    // Queued on the player itself, the call goes with it; behind a list being read, it
    // waits for it.
    QMetaObject::invokeMethod(
        player,
        [player, command = std::move(command)] { ListReading::inTurn(player, [player, command] { command(*player); }); },
        Qt::QueuedConnection);
}

QString pathOfArgument(const QString &argument)
{
    // An empty argument names no file (made absolute it would name the current folder).
    if (argument.isEmpty())
        return {};
    // A file manager may hand over file:// URIs although the desktop entry asks for paths;
    // "file:x.mp3" names x.mp3 of the current folder.
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString path = localPathOf(QUrl(argument));
        return path.isEmpty() ? path : absoluteFileName(path);
    }
    return absoluteFileName(argument);
}

QString handOverUri(const QString &argument)
{
    const QString path = pathOfArgument(argument);
    if (path.isEmpty())
        return argument;
    return QStringLiteral("file://") + QString::fromLatin1(encodeFileName(path).toPercentEncoding("/"));
}

QString openablePath(const QString &uri)
{
    const QString path = localPathOf(QUrl(uri));
    return !path.isEmpty() && fileTypeOf(path) ? path : QString();
}

void playFiles(PlayerControl &player, const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments) {
        const QString path = pathOfArgument(argument);
        if (!path.isEmpty())
            paths << path;
    }
    ErrorHandler::run([&] { player.playEntries(entriesOf(paths)); });
}

} // namespace orvik::desktop
