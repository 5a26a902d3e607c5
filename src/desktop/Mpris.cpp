// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mpris.h"

#include "Desktop.h"
#include "DesktopLog.h"
#include "FileDrop.h"
#include "MprisAdaptors.h"
#include "formats/Product.h"
#include "forms/PlayerControl.h"
#include "toolkit/ErrorHandler.h"
#include "device/FileName.h"
#include "toolkit/FileTypes.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMetaProperty>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace orvik::desktop {

namespace {
// Puts the player on the session bus as an MPRIS media player. The adaptors are thin: they pass
// bus calls to one Mpris object, which holds the logic. Commands are queued and reach the player
// from the event loop after the bus call, while property reads are answered at once from the
// player's present state. In the other direction, the player's change signals are gathered into
// one queued announcement, which compares the state with the one last announced and sends the
// differences. Times are milliseconds in the player and microseconds on the bus.
const QString kTrackPathPrefix = QStringLiteral("/org/orvik/MediaPlayer2/Track/");
} // namespace

// ---------------------------------------------------------------------------------------
// The service

Mpris *Mpris::registerOnBus(PlayerControl *player, QDBusConnection bus)
{
    if (!bus.isConnected()) {
        qCInfo(lcDesktop) << "no session bus: media keys and sound menus do not reach the player";
        return nullptr;
    }
    // The object is a child of the player, which owns it from here on; the caller has nothing to
    // delete. It is exported before the name is taken, so a client that sees the name appear finds
    // the object there.
    auto *mpris = new Mpris(player, bus);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), mpris, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcDesktop).noquote() << "cannot export" << kObjectPath << "on the session bus:" << bus.lastError().message();
        delete mpris;
        return nullptr;
    }
    QString name = QString::fromLatin1(kServiceName);
    // For process 4711 the second try asks for the plain name followed by .instance4711.
    if (!bus.registerService(name)) {
        // Another player holds the name: MPRIS gives each further instance its own.
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            qCWarning(lcDesktop).noquote() << "cannot own" << name << "on the session bus:" << bus.lastError().message();
            delete mpris;
            return nullptr;
        }
    }
    // Set only once the name is owned: on the failing paths above it is still empty, and the
    // destructor then gives back no name.
    mpris->service = name;
    return mpris;
}

Mpris::Mpris(PlayerControl *control, const QDBusConnection &connection) : QObject(control), player(control), bus(connection)
{
    // No pointer to the adaptors is kept here. As children of this object they are exported with
    // it, found again by adaptorOf() and deleted with it, so they have to exist before
    // registerObject() is called.
    new MprisRootAdaptor(this);
    auto *adaptor = new MprisPlayerAdaptor(this);
    new MprisPropertiesAdaptor(this);
    // Signal to signal: Qt relays a signal of an adaptor to the bus.
    connect(this, &Mpris::seeked, adaptor, &MprisPlayerAdaptor::Seeked);
    connect(control, &PlayerControl::playbackChanged, this, &Mpris::announceSoon);
    connect(control, &PlayerControl::volumeChanged, this, &Mpris::announceSoon);
    connect(control, &PlayerControl::playlistChanged, this, &Mpris::announceSoon);
    // A jump to 1500 ms goes out as 1500000 microseconds.
    connect(control, &PlayerControl::seeked, this, [this](qint64 ms) { emit seeked(ms * 1000); });
    // The starting point for the first comparison. Without it the first announcement would send
    // every property, changed or not.
    announced = announcedState();
}

Mpris::~Mpris()
{
    if (!service.isEmpty())
        bus.unregisterService(service);
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

void Mpris::request(std::function<void(PlayerControl &)> command)
{
    if (player)
        runSoon(player, std::move(command));
}

void Mpris::announceSoon()
{
    // One user action may raise several of the player's signals; while an announcement is queued,
    // further ones add nothing, and the bus gets one message for them together.
    if (announcing)
        return;
    announcing = true;
    QMetaObject::invokeMethod(this, &Mpris::announce, Qt::QueuedConnection);
}

void Mpris::announce()
{
    // Cleared before the state is read, so a change signalled from now on queues a new
    // announcement instead of being lost.
    announcing = false;
    ErrorHandler::run([this] {
        // Both maps have the same fixed keys, so comparing values is enough and no key can go
        // missing. Metadata is one value here: a change in the title alone sends the whole map.
        const QVariantMap now = announcedState();
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (announced.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
        }
        announced = now;
        if (changed.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The last argument lists properties that changed without their value being sent. It is
        // empty, as the new values travel in the message.
        signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
        bus.send(signal);
    });
}

QVariantMap Mpris::announcedState()
{
    // Position is left out, as MPRIS asks: it changes all the time, and Seeked tells of
    // the jumps.
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

// ---------------------------------------------------------------------------------------
// org.mpris.MediaPlayer2

void Mpris::raise()
{
    // Not through request(), where it would wait behind an open box.
    if (player)
        runBesideBoxes(player, [](PlayerControl &p) { p.raise(); });
}

void Mpris::quit()
{
    if (player)
        runBesideBoxes(player, [](PlayerControl &p) { p.quit(); });
}

// ---------------------------------------------------------------------------------------
// org.mpris.MediaPlayer2.Player: commands

void Mpris::next()
{
    request([](PlayerControl &p) { p.next(); });
}

void Mpris::previous()
{
    request([](PlayerControl &p) { p.previous(); });
}

void Mpris::pause()
{
    request([](PlayerControl &p) {
        // PlayerControl::pause() toggles, so without this test a Pause sent to a paused track
        // would set it playing. The mode is read when the command runs, not when the call came in,
        // because earlier requests may have changed it by then.
        if (p.mode() == MediaMode::Playing)
            p.pause();
    });
}

void Mpris::playPause()
{
    request([](PlayerControl &p) {
        const MediaMode mode = p.mode();
        if (mode == MediaMode::Playing || mode == MediaMode::Paused)
            p.pause();
        else
            p.play();
    });
}

void Mpris::stop()
{
    request([](PlayerControl &p) { p.stop(); });
}

void Mpris::play()
{
    request([](PlayerControl &p) {
        switch (p.mode()) {
        case MediaMode::Playing:
            break; // menu Play would start the track again
        case MediaMode::Paused:
            // The toggle again: on a paused track it goes on playing.
            p.pause();
            break;
        case MediaMode::NotOpen:
        case MediaMode::Stopped:
            p.play();
            break;
        }
    });
}

void Mpris::seek(qint64 offset)
{
    request([this, offset](PlayerControl &p) {
        // With a length of 0 any target from 0 up would count as past the end and skip to the next
        // track.
        if (!canSeek())
            return;
        // At 170000 ms of a 180000 ms track, an offset of 15000000 gives 185000 and so the next
        // track; an offset of -200000000 gives -30000, which becomes 0.
        const qint64 target = p.trackPosition() + offset / 1000;
        // Past the end MPRIS asks for the next track.
        if (target >= p.trackLength())
            p.next();
        else
            p.seekTo(std::max<qint64>(target, 0));
    });
}

// The track is compared when the command runs, so a request that waited while another file was
// opened no longer matches. The sign is tested before the division, since -999 / 1000 is 0 and
// would pass. A position exactly at the track's end is still accepted.
void Mpris::setPosition(const QDBusObjectPath &track, qint64 position)
{
    request([this, track, position](PlayerControl &p) {
        // A position meant for a track that no longer plays, or outside this one, is
        // dropped, as MPRIS asks.
        if (!canSeek() || track != trackId() || position < 0 || position / 1000 > p.trackLength())
            return;
        p.seekTo(position / 1000);
    });
}

void Mpris::openUri(const QString &uri)
{
    // Checked during the bus call and not in the queued command, because an error reply can be
    // sent only while the caller still waits for its answer.
    const QString path = openablePath(uri);
    if (path.isEmpty()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::NotSupported,
                           QStringLiteral("Only local media and playlist files (file://) of the supported types can be opened"));
        return;
    }
    request([path](PlayerControl &p) { playFiles(p, {path}); });
}

// ---------------------------------------------------------------------------------------
// org.mpris.MediaPlayer2.Player: properties

QString Mpris::playbackStatus() const
{
    switch (player->mode()) {
    case MediaMode::Playing:
        return QStringLiteral("Playing");
    case MediaMode::Paused:
        return QStringLiteral("Paused");
    // MPRIS knows three states, so a player with nothing open reports Stopped as well.
    case MediaMode::NotOpen:
    case MediaMode::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// The number moves on when the open file differs from the one last seen here. If a.mp3 has number
// 4, opening b.mp3 gives 5 and going back to a.mp3 gives 6, while asking again about the same file
// changes nothing. With no file open the last id stands. Reading the metadata can therefore change
// this object's state.
QDBusObjectPath Mpris::trackId()
{
    const QString file = player->trackFile();
    if (!file.isEmpty() && file != trackFile) {
        trackFile = file;
        ++trackNumber;
    }
    return QDBusObjectPath(kTrackPathPrefix + QString::number(trackNumber));
}

QVariantMap Mpris::metadata()
{
    // The track is the file open on the device, which stays open after a stop.
    const QString path = player->trackFile();
    if (path.isEmpty())
        return {};
    // The name's own bytes, percent-encoded: a name that is not UTF-8 stays the file's.
    const QString full = absoluteFileName(path);
    QVariantMap data;
    // Wrapped as an object path, the bus type MPRIS gives the id; a plain string would go out with
    // another type.
    data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    // 180000 ms become 180000000 microseconds, sent as the 64-bit integer MPRIS asks for.
    data.insert(QStringLiteral("mpris:length"), qlonglong(player->trackLength() * 1000));
    // The slash is exempt from the encoding so that the path keeps its parts: /m/a b.mp3 ends as
    // /m/a%20b.mp3.
    data.insert(QStringLiteral("xesam:url"), QString::fromLatin1("file://" + encodeFileName(full).toPercentEncoding("/")));
    const TrackTags tags = player->trackTags();
    // A bus string is UTF-8, which the name's escaped bytes are not: sent as they are they
    // would reach the client as '?', which reads as a name of question marks. The title is
    // the name as the windows show it, its bytes read in their code page.
    const QString name = readableFileName(full.mid(full.lastIndexOf(QLatin1Char('/')) + 1));
    data.insert(QStringLiteral("xesam:title"), tags.title.isEmpty() ? name : tags.title);
    // MPRIS takes a list of artists, so the single tag becomes a list of one. An empty tag leaves
    // its key out rather than sending an empty text.
    if (!tags.artist.isEmpty())
        data.insert(QStringLiteral("xesam:artist"), QStringList{tags.artist});
    if (!tags.album.isEmpty())
        data.insert(QStringLiteral("xesam:album"), tags.album);
    return data;
}

qint64 Mpris::position() const { return player->trackPosition() * 1000; }

// The volume slider's steps, 0..volumeSteps(), are 0.0..1.0 on the bus.
double Mpris::volume() const { return double(player->volumeStep()) / player->volumeSteps(); }

// With 20 steps, 0.33 gives 6.6 and so step 7, which volume() then reports as 0.35; 1.7 is cut to
// 1.0 and gives step 20.
void Mpris::setVolume(double volume)
{
    // std::clamp lets a NaN through, and std::lround has no defined result for it. Infinities are
    // dropped here too, not cut to the nearest end.
    if (!std::isfinite(volume))
        return;
    // Between two steps the nearer one; below 0 is silence, as MPRIS asks, and the top
    // step is as loud as the player gets.
    request([volume](PlayerControl &p) { p.setVolumeStep(int(std::lround(std::clamp(volume, 0.0, 1.0) * p.volumeSteps()))); });
}

// With five entries this is true for a selection of 0 to 3 and false for 4. It is just what
// clients are told: next() passes the command on whatever the answer is.
bool Mpris::canGoNext() const
{
    // Next at the last entry starts it again: no other track follows.
    return player->selectedEntry() < player->entryCount() - 1;
}

bool Mpris::canGoPrevious() const { return player->selectedEntry() > 0; }

bool Mpris::canPlay() const
{
    // Play starts an entry of the list, or goes on with the track that plays or is paused,
    // which the list may no longer hold (Stop and Pause act on it after a Clear too).
    const MediaMode mode = player->mode();
    return player->entryCount() > 0 || mode == MediaMode::Playing || mode == MediaMode::Paused;
}

bool Mpris::canPause() const { return player->mode() != MediaMode::NotOpen; }

bool Mpris::canSeek() const { return player->trackLength() > 0; }

// ---------------------------------------------------------------------------------------
// org.freedesktop.DBus.Properties

QObject *Mpris::adaptorOf(const QString &interface)
{
    // Only these two interfaces have properties to give. For another name the error reply is sent
    // here, so a caller that gets null just returns.
    if (interface == QLatin1String("org.mpris.MediaPlayer2"))
        return findChild<MprisRootAdaptor *>(QString(), Qt::FindDirectChildrenOnly);
    if (interface == QLatin1String(kPlayerInterface))
        return findChild<MprisPlayerAdaptor *>(QString(), Qt::FindDirectChildrenOnly);
    if (calledFromDBus())
        sendErrorReply(QDBusError::UnknownInterface, QStringLiteral("No interface %1 here").arg(interface));
    return nullptr;
}

QDBusVariant Mpris::getProperty(const QString &interface, const QString &name)
{
    QObject *adaptor = adaptorOf(interface);
    if (!adaptor)
        return {};
    const QMetaObject *meta = adaptor->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // indexOfProperty() also searches the base classes: an unknown name gives -1, and QObject's
    // own objectName an index below the offset. This one test refuses both.
    if (index < meta->propertyOffset()) {
        sendErrorReply(QDBusError::UnknownProperty, QStringLiteral("No property %1 in %2").arg(name, interface));
        return {};
    }
    return QDBusVariant(meta->property(index).read(adaptor));
}

QVariantMap Mpris::getAllProperties(const QString &interface)
{
    QObject *adaptor = adaptorOf(interface);
    if (!adaptor)
        return {};
    QVariantMap all;
    const QMetaObject *meta = adaptor->metaObject();
    // Starting at the offset leaves out objectName, which is no MPRIS property.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        all.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(adaptor));
    return all;
}

void Mpris::setProperty(const QString &interface, const QString &name, const QDBusVariant &value)
{
    QObject *adaptor = adaptorOf(interface);
    if (!adaptor)
        return;
    const QMetaObject *meta = adaptor->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    if (index < meta->propertyOffset()) {
        sendErrorReply(QDBusError::UnknownProperty, QStringLiteral("No property %1 in %2").arg(name, interface));
        return;
    }
    const QMetaProperty property = meta->property(index);
    // The name, the right to write and the type are tested in this order, each with its own D-Bus
    // error, so a client learns which one failed.
    if (!property.isWritable()) {
        sendErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("%1 cannot be set").arg(name));
        return;
    }
    // Exactly the type MPRIS gives the property: a string or an integer for Volume is no
    // volume.
    if (value.variant().metaType() != property.metaType()) {
        // The types are named by their D-Bus signatures: a string sent for a double is reported as
        // s where d is wanted.
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("%1 takes a value of type %2, not %3")
                           .arg(name, QLatin1String(QDBusMetaType::typeToSignature(property.metaType())),
                                QLatin1String(QDBusMetaType::typeToSignature(value.variant().metaType()))));
        return;
    }
    // Runs the adaptor's setter. For the volume that queues a request, so the reply may go out
    // before the player's volume has changed.
    property.write(adaptor, value.variant());
}

// ---------------------------------------------------------------------------------------
// The adaptors

MprisRootAdaptor::MprisRootAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), player(mpris) {}

QString MprisRootAdaptor::identity() const { return QString::fromUtf8(product::kApplicationTitle); }

QString MprisRootAdaptor::desktopEntry() const { return QString::fromUtf8(product::kApplicationId); }

QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }

QStringList MprisRootAdaptor::supportedMimeTypes() const { return openedMimeTypes(); }

void MprisRootAdaptor::Raise() { player->raise(); }
void MprisRootAdaptor::Quit() { player->quit(); }

MprisPlayerAdaptor::MprisPlayerAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), player(mpris) {}

// Qt notes the current bus call on an adaptor's parent, which is why Mpris can send the error
// replies for calls that arrive here.
MprisPropertiesAdaptor::MprisPropertiesAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), player(mpris) {}

QDBusVariant MprisPropertiesAdaptor::Get(const QString &interface_name, const QString &property_name)
{
    return player->getProperty(interface_name, property_name);
}
QVariantMap MprisPropertiesAdaptor::GetAll(const QString &interface_name) { return player->getAllProperties(interface_name); }
void MprisPropertiesAdaptor::Set(const QString &interface_name, const QString &property_name, const QDBusVariant &value)
{
    player->setProperty(interface_name, property_name, value);
}

QString MprisPlayerAdaptor::playbackStatus() const { return player->playbackStatus(); }
void MprisPlayerAdaptor::setRate(double rate)
{
    // MPRIS has a client's rate of 0 act as Pause. Other rates are ignored.
    if (rate == 0.0)
        player->pause();
}
QVariantMap MprisPlayerAdaptor::metadata() const { return player->metadata(); }
double MprisPlayerAdaptor::volume() const { return player->volume(); }
void MprisPlayerAdaptor::setVolume(double volume) { player->setVolume(volume); }
qlonglong MprisPlayerAdaptor::position() const { return player->position(); }
bool MprisPlayerAdaptor::canGoNext() const { return player->canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return player->canGoPrevious(); }
bool MprisPlayerAdaptor::canPlay() const { return player->canPlay(); }
bool MprisPlayerAdaptor::canPause() const { return player->canPause(); }
bool MprisPlayerAdaptor::canSeek() const { return player->canSeek(); }

// These calls return as soon as the command is queued, so a client has its reply before the track
// changes and learns the outcome from PropertiesChanged.
void MprisPlayerAdaptor::Next() { player->next(); }
void MprisPlayerAdaptor::Previous() { player->previous(); }
void MprisPlayerAdaptor::Pause() { player->pause(); }
void MprisPlayerAdaptor::PlayPause() { player->playPause(); }
void MprisPlayerAdaptor::Stop() { player->stop(); }
void MprisPlayerAdaptor::Play() { player->play(); }
void MprisPlayerAdaptor::Seek(qlonglong Offset) { player->seek(Offset); }
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    player->setPosition(TrackId, Position);
}
void MprisPlayerAdaptor::OpenUri(const QString &Uri) { player->openUri(Uri); }

} // namespace orvik::desktop
