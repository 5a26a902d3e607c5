// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopFixture.h"

#include "desktop/Desktop.h"
#include "forms/PlayerWindows.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QTest>

namespace orvik::test {

namespace {
// Lets tests drive the player over D-Bus from the desktop's side. The bus is settled first, as a
// daemon of the test's own or an address where none listens, because it is passed on through the
// process environment. The player's windows then run over test services in a folder of their own,
// while a client on a separate connection calls the player, gathers its signals and turns packed
// D-Bus values into plain Qt ones.
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted())
        return;
    // The daemon prints its address once it listens.
    while (!daemon.canReadLine() && daemon.waitForReadyRead()) {
    }
    const QString line = QString::fromUtf8(daemon.readLine()).trimmed();
    // A daemon that ends or stays silent gives no line: address_ stays empty, isRunning() is false
    // and the environment is left as it was.
    if (line.isEmpty())
        return;
    address_ = line;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        if (!daemon.waitForFinished())
            daemon.kill();
    }
}

void useNoSessionBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(QDir::tempPath()) + "/orvik-no-bus-here");
}

DesktopPlayer::DesktopPlayer() : previousDir(QDir::currentPath())
{
    // The folder is entered before the windows are built, so a relative path used while they start
    // falls inside it.
    QDir::setCurrent(folder.path());
    windows = std::make_unique<orvik::PlayerWindows>(orvik::PlayerServices{device, device, boxes, dialogs, lists});
    orvik::desktop::install(&Form1()->control(), {Form1(), PlaylistF()});
}

DesktopPlayer::~DesktopPlayer()
{
    // The windows are held by the base class, which is destroyed after this class's members;
    // without the reset they would outlive the device, boxes, dialogs and lists they were given.
    windows.reset();
    QDir::setCurrent(previousDir);
}

void DesktopPlayer::setEntries(const QStringList &list, int index)
{
    PlaylistF()->ListBox1->clear();
    PlaylistF()->ListBox1->addMany(list);
    // The index counts in the new list, so it is set after the entries.
    PlaylistF()->ListBox1->setItemIndex(index);
}

void DesktopPlayer::playSelected(qint64 ms)
{
    Form1()->N7Click();
    device.advance(ms);
}

MprisClient::MprisClient(const QString &name)
    : service(name), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("orvik-test-desktop")))
{
    bus.connect(service, kObjectPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QDBusMessage)));
    bus.connect(service, kObjectPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    // The bus takes the subscriptions before anything the test does next.
    sync();
    // sync() waits in an event loop, so signals may have come in already; the test starts from
    // empty lists.
    changes.clear();
    seeks.clear();
}

MprisClient::~MprisClient()
{
    bus.disconnect(service, kObjectPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                   SLOT(propertiesChanged(QDBusMessage)));
    bus.disconnect(service, kObjectPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    // Qt keeps a named connection until it is dropped by name; after this the next client connects
    // afresh, to the bus the environment names by then.
    QDBusConnection::disconnectFromBus(bus.name());
}

QDBusMessage MprisClient::call(const QString &method, const QVariantList &args, const QString &interface)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, kObjectPath, interface, method);
    message.setArguments(args);
    // The player answers from this thread's event loop: wait in one.
    return bus.call(message, QDBus::BlockWithGui);
}

QVariant MprisClient::get(const QString &name, const QString &interface)
{
    const QDBusMessage reply = call(QStringLiteral("Get"), {interface, name}, kProperties);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return unwrapped(reply.arguments().constFirst());
}

QVariantMap MprisClient::getAll(const QString &interface)
{
    const QDBusMessage reply = call(QStringLiteral("GetAll"), {interface}, kProperties);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return unwrapped(reply.arguments().constFirst()).toMap();
}

QDBusMessage MprisClient::set(const QString &name, const QVariant &value, const QString &interface)
{
    // Set takes its value as a D-Bus variant. Without the QDBusVariant a double would travel as a
    // plain d, and the call's signature would be ssd where ssv is due.
    return call(QStringLiteral("Set"), {interface, name, QVariant::fromValue(QDBusVariant(value))}, kProperties);
}

QVariantMap MprisClient::metadata() { return get(QStringLiteral("Metadata")).toMap(); }

// The value is thrown away; only the reply's place matters, since the bus keeps the order of one
// sender's messages and signals sent before the reply arrive ahead of it.
void MprisClient::sync() { get(QStringLiteral("Identity"), kRoot); }

QList<QVariantMap> MprisClient::takeChanges()
{
    // The swap leaves the member empty, so the next take returns only what came after this one.
    QList<QVariantMap> taken;
    taken.swap(changes);
    return taken;
}

QList<qlonglong> MprisClient::takeSeeks()
{
    QList<qlonglong> taken;
    taken.swap(seeks);
    return taken;
}

void MprisClient::propertiesChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() != 3 || args[0].toString() != kPlayer || !unwrapped(args[2]).toStringList().isEmpty()) {
        // Such a signal is kept as its signature and interface name, and its changes are not
        // recorded. value(0) gives an empty text where a message has no arguments.
        oddSignals << message.signature() + QLatin1Char(' ') + args.value(0).toString();
        return;
    }
    changes << unwrapped(args[1]).toMap();
}

void MprisClient::seeked(qlonglong position) { seeks << position; }

QVariant unwrapped(const QVariant &value)
{
    // A variant may hold another variant or a packed container, so its content goes through the
    // same steps again.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return unwrapped(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    // The const matters: it picks the overloads of beginMapEntry and endMapEntry that read, where
    // the others build an argument.
    const auto argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString key;
            QVariant item;
            argument.beginMapEntry();
            argument >> key >> item;
            argument.endMapEntry();
            // Values inside a map are opened too, so a map within a map comes out as a QVariantMap
            // at each level.
            map.insert(key, unwrapped(item));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        // Arrays are read as lists of strings, the form in which the invalidated names of
        // PropertiesChanged come.
        QStringList list;
        argument >> list;
        return list;
    }
    default:
        // Other packed types, such as structures, are returned still packed.
        return value;
    }
}

} // namespace orvik::test
