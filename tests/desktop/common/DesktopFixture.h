// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingBoxes.h"
#include "RecordingDevice.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowSet.h"

#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ListReading.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>

namespace orvik::test {

// A session bus of the test program's own: a dbus-daemon it starts, made the session
// bus of the process. Make it before anything connects to a session bus; the daemon
// ends with the object.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }

private:
    QProcess daemon;
    QString address_;
};

// Points the process at a session bus that is not there, as on a machine without one.
void useNoSessionBus();

// The player's windows over recording services, joined to the desktop as the program
// joins them, started in a folder of their own. One per test function.
class DesktopPlayer : public WithWindows {
public:
    DesktopPlayer();
    ~DesktopPlayer();

    QStringList entries() const { return PlaylistF()->ListBox1->items(); }
    int selected() const { return PlaylistF()->ListBox1->itemIndex(); }
    void setEntries(const QStringList &entries, int selected = -1);
    // Starts the selected entry with menu Play and lets it play for ms.
    void playSelected(qint64 ms = 0);

    TempDir folder;
    RecordingDevice device;
    RecordingBoxes boxes;
    ScriptedDialogs dialogs;
    ListReading lists;

private:
    QString previousDir;
};

// The desktop's side of the bus: a connection of its own, as a sound menu has, that calls
// the player and keeps what it announces. Every call waits for its answer while the
// player's side goes on running in the same event loop.
class MprisClient : public QObject {
    Q_OBJECT
public:
    static inline const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
    static inline const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

    explicit MprisClient(const QString &service = QStringLiteral("org.mpris.MediaPlayer2.orvik"));
    ~MprisClient() override;

    QDBusMessage call(const QString &method, const QVariantList &args = {}, const QString &interface = kPlayer);
    // The property's value as the bus carries it; invalid when the Get fails.
    QVariant get(const QString &name, const QString &interface = kPlayer);
    QVariantMap getAll(const QString &interface = kPlayer);
    QDBusMessage set(const QString &name, const QVariant &value, const QString &interface = kPlayer);
    QVariantMap metadata();

    // Returns once all the player has done and sent for the calls before has arrived:
    // a round trip to the player behind everything it still had to do.
    void sync();

    // The changed properties of each PropertiesChanged of the Player interface since the
    // last take, oldest first; and the positions of the Seeked signals.
    QList<QVariantMap> takeChanges();
    QList<qlonglong> takeSeeks();
    // Any PropertiesChanged that named another interface or invalidated properties.
    QStringList oddSignals;

private slots:
    void propertiesChanged(const QDBusMessage &message);
    void seeked(qlonglong position);

private:
    QString service;
    QDBusConnection bus;
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
};

// A D-Bus value as Qt hands it over, unwrapped: variants opened, a{sv} as a QVariantMap.
QVariant unwrapped(const QVariant &value);

} // namespace orvik::test
