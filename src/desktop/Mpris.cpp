#include "Mpris.h"

#include "Desktop.h"
#include "DesktopLog.h"
#include "FileDrop.h"
#include "MprisAdaptors.h"
#include "formats/Product.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/MediaDevice.h"
#include "toolkit/TagReaders.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>

namespace orvik::desktop {

namespace {
const QString kTrackPathPrefix = QStringLiteral("/org/orvik/MediaPlayer2/Track/");
// The volume slider's steps: 0..10 on the slider is 0.0..1.0 on the bus.
constexpr int kVolumeSteps = 10;
} // namespace

// ---------------------------------------------------------------------------------------
// The service

Mpris *Mpris::publish(TForm1 *main, TPlaylistF *playlist, QDBusConnection bus)
{
    if (!bus.isConnected()) {
        qCInfo(lcDesktop) << "no session bus: media keys and sound menus do not reach the player";
        return nullptr;
    }
    auto *mpris = new Mpris(main, playlist, bus);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), mpris, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcDesktop).noquote() << "cannot export" << kObjectPath << "on the session bus:" << bus.lastError().message();
        delete mpris;
        return nullptr;
    }
    QString name = QString::fromLatin1(kServiceName);
    if (!bus.registerService(name)) {
        // Another player holds the name: MPRIS gives each further instance its own.
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            qCWarning(lcDesktop).noquote() << "cannot own" << name << "on the session bus:" << bus.lastError().message();
            delete mpris;
            return nullptr;
        }
    }
    mpris->service = name;
    return mpris;
}

Mpris::Mpris(TForm1 *mainForm, TPlaylistF *playlistForm, const QDBusConnection &connection)
    : QObject(mainForm), main(mainForm), playlist(playlistForm), bus(connection)
{
    new MprisRootAdaptor(this);
    auto *player = new MprisPlayerAdaptor(this);
    connect(this, &Mpris::seeked, player, &MprisPlayerAdaptor::Seeked);
    connect(main, &TForm1::playbackChanged, this, &Mpris::announceSoon);
    connect(main, &TForm1::volumeChanged, this, &Mpris::announceSoon);
    connect(main, &TForm1::seeked, this, [this](qint64 ms) { emit seeked(ms * 1000); });
    connect(playlist->ListBox1, &PlaylistBox::changed, this, &Mpris::announceSoon);
    announced = announcedState();
}

Mpris::~Mpris()
{
    if (!service.isEmpty())
        bus.unregisterService(service);
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

void Mpris::request(std::function<void(TForm1 &, TPlaylistF &)> command)
{
    QMetaObject::invokeMethod(
        this,
        [this, command = std::move(command)] {
            if (main && playlist)
                ErrorHandler::run([&] { command(*main, *playlist); });
        },
        Qt::QueuedConnection);
}

void Mpris::announceSoon()
{
    if (announcing)
        return;
    announcing = true;
    QMetaObject::invokeMethod(this, &Mpris::announce, Qt::QueuedConnection);
}

void Mpris::announce()
{
    announcing = false;
    ErrorHandler::run([this] {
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
    request([](TForm1 &window, TPlaylistF &) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
}

void Mpris::quit()
{
    request([](TForm1 &window, TPlaylistF &) { window.N3Click(); });
}

// ---------------------------------------------------------------------------------------
// org.mpris.MediaPlayer2.Player: commands

void Mpris::next()
{
    request([](TForm1 &window, TPlaylistF &) { window.SpeedButton3Click(); });
}

void Mpris::previous()
{
    request([](TForm1 &window, TPlaylistF &) { window.SpeedButton1Click(); });
}

void Mpris::pause()
{
    request([](TForm1 &window, TPlaylistF &) {
        if (window.MediaPlayer1.mode() == MediaMode::Playing)
            window.SpeedButton6Click();
    });
}

void Mpris::playPause()
{
    request([](TForm1 &window, TPlaylistF &) {
        const MediaMode mode = window.MediaPlayer1.mode();
        if (mode == MediaMode::Playing || mode == MediaMode::Paused)
            window.SpeedButton6Click();
        else
            window.N7Click();
    });
}

void Mpris::stop()
{
    request([](TForm1 &window, TPlaylistF &) { window.N8Click(); });
}

void Mpris::play()
{
    request([](TForm1 &window, TPlaylistF &) {
        switch (window.MediaPlayer1.mode()) {
        case MediaMode::Playing:
            break; // menu Play would start the track again
        case MediaMode::Paused:
            window.SpeedButton6Click();
            break;
        case MediaMode::NotOpen:
        case MediaMode::Stopped:
            window.N7Click();
            break;
        }
    });
}

void Mpris::seek(qint64 offset)
{
    request([this, offset](TForm1 &window, TPlaylistF &) {
        if (!canSeek())
            return;
        const qint64 target = window.MediaPlayer1.position() + offset / 1000;
        // Past the end MPRIS asks for the next track.
        if (target >= lengthMs())
            window.SpeedButton3Click();
        else
            seekTo(window, std::max<qint64>(target, 0));
    });
}

void Mpris::setPosition(const QDBusObjectPath &track, qint64 position)
{
    request([this, track, position](TForm1 &window, TPlaylistF &) {
        // A position meant for a track that no longer plays, or outside this one, is
        // dropped, as MPRIS asks.
        if (!canSeek() || track != trackId() || position < 0 || position / 1000 > lengthMs())
            return;
        seekTo(window, position / 1000);
    });
}

void Mpris::seekTo(TForm1 &window, qint64 ms)
{
    // The slider gets its range from the position tick; before the first tick of a track
    // it may still have the last track's, which would cut the seek short.
    const qint64 length = window.MediaPlayer1.length();
    window.JvSlider1->setMaximum(int(std::min<qint64>(length, INT_MAX)));
    window.JvSlider1->setPosition(int(std::min<qint64>(ms, INT_MAX)));
    window.JvSlider1Changed();
}

void Mpris::openUri(const QString &uri)
{
    const QString path = localPathOf(QUrl(uri));
    if (path.isEmpty() || !isMediaFileName(path)) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::NotSupported,
                           QStringLiteral("Only local MP3, WAV and MIDI files (file://) can be opened"));
        return;
    }
    request([path](TForm1 &, TPlaylistF &list) { playFiles(&list, {path}); });
}

// ---------------------------------------------------------------------------------------
// org.mpris.MediaPlayer2.Player: properties

QString Mpris::playbackStatus() const
{
    switch (main->MediaPlayer1.mode()) {
    case MediaMode::Playing:
        return QStringLiteral("Playing");
    case MediaMode::Paused:
        return QStringLiteral("Paused");
    case MediaMode::NotOpen:
    case MediaMode::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

qint64 Mpris::lengthMs() const
{
    const MediaDevice &device = main->MediaPlayer1;
    return device.isOpen() ? device.length() : 0;
}

QDBusObjectPath Mpris::trackId()
{
    const MediaDevice &device = main->MediaPlayer1;
    if (device.isOpen() && device.fileName() != trackFile) {
        trackFile = device.fileName();
        ++trackNumber;
    }
    return QDBusObjectPath(kTrackPathPrefix + QString::number(trackNumber));
}

QVariantMap Mpris::metadata()
{
    // The track is the file open on the device, which stays open after a stop.
    const MediaDevice &device = main->MediaPlayer1;
    if (!device.isOpen())
        return {};
    const QString path = device.fileName();
    const QFileInfo file(path);
    QVariantMap data;
    data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    data.insert(QStringLiteral("mpris:length"), qlonglong(device.length() * 1000));
    data.insert(QStringLiteral("xesam:url"), QString::fromUtf8(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded()));
    // Play hands every file it starts to the tag readers.
    TrackTags tags;
    if (main->JvID3v21->fileName() == path && main->JvID3v11->fileName() == path)
        tags = mergedTags(*main->JvID3v21, *main->JvID3v11);
    data.insert(QStringLiteral("xesam:title"), tags.title.isEmpty() ? file.fileName() : tags.title);
    if (!tags.artist.isEmpty())
        data.insert(QStringLiteral("xesam:artist"), QStringList{tags.artist});
    if (!tags.album.isEmpty())
        data.insert(QStringLiteral("xesam:album"), tags.album);
    return data;
}

qint64 Mpris::position() const
{
    const MediaDevice &device = main->MediaPlayer1;
    return device.isOpen() ? device.position() * 1000 : 0;
}

double Mpris::volume() const { return double(main->TrackBar1->position()) / kVolumeSteps; }

void Mpris::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    // Between two steps the nearer one; below 0 is silence, as MPRIS asks, and the top
    // step is as loud as the player gets.
    const int step = int(std::lround(std::clamp(volume, 0.0, 1.0) * kVolumeSteps));
    request([step](TForm1 &window, TPlaylistF &) {
        window.TrackBar1->setPosition(step);
        window.TrackBar1Change();
    });
}

bool Mpris::canGoNext() const
{
    // Next at the last entry starts it again: no other track follows.
    const PlaylistBox *list = playlist->ListBox1;
    return list->itemIndex() < list->count() - 1;
}

bool Mpris::canGoPrevious() const { return playlist->ListBox1->itemIndex() > 0; }

bool Mpris::canPlay() const { return playlist->ListBox1->count() > 0; }

bool Mpris::canPause() const { return main->MediaPlayer1.isOpen(); }

bool Mpris::canSeek() const { return lengthMs() > 0; }

// ---------------------------------------------------------------------------------------
// The adaptors

MprisRootAdaptor::MprisRootAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), player(mpris) {}

QString MprisRootAdaptor::identity() const { return QString::fromUtf8(product::kApplicationTitle); }

QString MprisRootAdaptor::desktopEntry() const { return QString::fromUtf8(product::kExecutableName); }

QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"),
            QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")};
}

void MprisRootAdaptor::Raise() { player->raise(); }
void MprisRootAdaptor::Quit() { player->quit(); }

MprisPlayerAdaptor::MprisPlayerAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), player(mpris) {}

QString MprisPlayerAdaptor::playbackStatus() const { return player->playbackStatus(); }
void MprisPlayerAdaptor::setRate(double rate)
{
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
