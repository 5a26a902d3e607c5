// SPDX-License-Identifier: GPL-3.0-or-later
#include "Desktop.h"

#include "DesktopLog.h"
#include "FileDrop.h"
#include "Mpris.h"
#include "formats/Product.h"
#include "forms/PlayerControl.h"
#include "toolkit/ErrorHandler.h"
#include "device/FileName.h"
#include "toolkit/FileTypes.h"
#include "toolkit/ListReading.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>

namespace orvik::desktop {

void install(PlayerControl *player, const QList<QWidget *> &windows)
{
    // The desktop matches the windows with the desktop entry, and so with its icon, by
    // this name (the Wayland app id).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(product::kApplicationId));
    auto *drop = new FileDrop(player);
    for (QWidget *window : windows)
        drop->watch(window);
    Mpris::registerOnBus(player, QDBusConnection::sessionBus());
}

namespace {

// The desktop's requests to one player, run one at a time from the event loop. A request
// may show a modal box, whose event loop takes the next calls from the bus: those wait
// here until the box is closed and the request is done, instead of running inside the
// box's loop (a flood of failing requests would stack a box on a box until the stack ran
// out). They also wait while any other modal box or dialog is up. What waits is bounded:
// past kMostWaiting the oldest waiting request is dropped.
class DesktopRequests : public QObject {
public:
    static DesktopRequests &of(PlayerControl *player)
    {
        // One player a process; a test makes one after another.
        static QPointer<DesktopRequests> requests;
        if (!requests || requests->player != player)
            requests = new DesktopRequests(player);
        return *requests;
    }

    void add(std::function<void(PlayerControl &)> command)
    {
        if (waiting.size() >= kMostWaiting) {
            if (dropped == 0)
                qCWarning(lcDesktop) << "requests of the desktop wait for a box to close; beyond" << kMostWaiting
                                     << "the oldest of them are dropped";
            waiting.removeFirst();
            ++dropped;
        }
        waiting.append(std::move(command));
        runSoon();
    }

private:
    static constexpr qsizetype kMostWaiting = 4;
    // How often a request waiting for a box that is not the desktop's looks again.
    static constexpr int kBoxPollMs = 100;

    explicit DesktopRequests(PlayerControl *control) : QObject(control), player(control)
    {
        poll.setSingleShot(true);
        poll.setInterval(kBoxPollMs);
        connect(&poll, &QTimer::timeout, this, &DesktopRequests::runNext);
    }

    void runSoon()
    {
        if (!scheduled && !running) {
            scheduled = true;
            QMetaObject::invokeMethod(this, &DesktopRequests::runNext, Qt::QueuedConnection);
        }
    }

    void runNext()
    {
        scheduled = false;
        if (running || waiting.isEmpty())
            return;
        if (QApplication::activeModalWidget()) {
            poll.start();
            return;
        }
        if (dropped > 0) {
            qCWarning(lcDesktop) << "dropped" << dropped << "requests of the desktop that came while a box was up";
            dropped = 0;
        }
        running = true;
        // Behind a list being read, the request waits for it.
        player->lists().inTurn(this, [this, command = waiting.takeFirst()] {
            const QPointer<DesktopRequests> self(this);
            ErrorHandler::run([&] { command(*player); });
            if (!self)
                return; // the command ended the player
            running = false;
            runSoon();
        });
    }

    PlayerControl *player;
    QList<std::function<void(PlayerControl &)>> waiting;
    QTimer poll;
    bool running = false;
    bool scheduled = false;
    int dropped = 0;
};

} // namespace

void runSoon(PlayerControl *player, std::function<void(PlayerControl &)> command)
{
    DesktopRequests::of(player).add(std::move(command));
}

void runBesideBoxes(PlayerControl *player, std::function<void(PlayerControl &)> command)
{
    // Queued on the player itself, the call goes with it; behind a list being read, it
    // waits for it.
    QMetaObject::invokeMethod(
        player,
        [player, command = std::move(command)] { player->lists().inTurn(player, [player, command] { command(*player); }); },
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

void playCommandLine(PlayerControl &player, const QStringList &arguments)
{
    const QString path = arguments.size() == 1 ? pathOfArgument(arguments.constFirst()) : QString();
    struct stat info {};
    if (!path.isEmpty() && ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        ErrorHandler::run([&] { player.playFolder(path); });
        return;
    }
    playFiles(player, arguments);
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
