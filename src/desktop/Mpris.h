// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

namespace orvik {
class PlayerControl;
}

namespace orvik::desktop {

// The player as an MPRIS media player: org.mpris.MediaPlayer2 and its Player interface
// at /org/mpris/MediaPlayer2, for media keys and the desktop's sound menu.
//  - Every command from the bus runs the player's command it stands for (PlayerControl),
//    from the event loop just after the call has been answered: a handler may show
//    a modal box, and no caller should wait for the user to close it. Errors of those
//    handlers reach the default error box, as the buttons' errors do.
//  - Where MPRIS asks for a command that is not a toggle (Play, Pause), the toggle's
//    handler runs only when it would do what was asked.
//  - PropertiesChanged names the properties whose values changed, once the handler that
//    changed them is done. A handler's passing states (the stop between two tracks) are
//    not sent.
// Main thread only.
class Mpris : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.orvik";
    static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
    static constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

    // Puts the player on bus under kServiceName, or, while another player holds that
    // name, under kServiceName + ".instance<pid>". Without a connected bus, or when the
    // bus refuses, returns nullptr and says nothing. The object is a child of player.
    static Mpris *registerOnBus(PlayerControl *player, QDBusConnection bus);
    ~Mpris() override;

    QString serviceName() const { return service; }

    // org.mpris.MediaPlayer2
    void raise();
    void quit();

    // org.mpris.MediaPlayer2.Player; times are in microseconds, as on the bus.
    void next();
    void previous();
    void pause();
    void playPause();
    void stop();
    void play();
    void seek(qint64 offset);
    void setPosition(const QDBusObjectPath &track, qint64 position);
    void openUri(const QString &uri);

    QString playbackStatus() const;
    QVariantMap metadata();
    qint64 position() const;
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;

    // org.freedesktop.DBus.Properties of the two interfaces (MprisPropertiesAdaptor).
    QDBusVariant getProperty(const QString &interface, const QString &name);
    QVariantMap getAllProperties(const QString &interface);
    void setProperty(const QString &interface, const QString &name, const QDBusVariant &value);

signals:
    void seeked(qint64 position);

private:
    Mpris(PlayerControl *control, const QDBusConnection &connection);

    // Runs command from the event loop, through the default error handler.
    void request(std::function<void(PlayerControl &)> command);
    // Sends PropertiesChanged with the Player properties that differ from those last sent,
    // from the event loop, once for all the changes a handler makes.
    void announceSoon();
    void announce();
    QVariantMap announcedState();
    QDBusObjectPath trackId();
    // The adaptor of the interface, or nullptr after an error reply saying there is none.
    QObject *adaptorOf(const QString &interface);

    QPointer<PlayerControl> player;
    QDBusConnection bus;
    QString service;
    QVariantMap announced;
    bool announcing = false;
    // A new file on the device is a new track; the same file started again is not.
    QString trackFile;
    int trackNumber = 0;
};

} // namespace orvik::desktop
