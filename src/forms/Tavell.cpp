// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's playback: track start, transport commands, position tracking, end
// of track, seeking, volume and mute, the title marquee and the track counter. The
// control tree is built in TavellLayout.cpp, the frame's handlers are in TavellFrame.cpp.
#include "Tavell.h"

#include "InfoForm.h"
#include "OptionsForm.h"
#include "PlayerWindows.h"
#include "PlaylistForm.h"
#include "formats/Product.h"
#include "toolkit/Application.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/FileSearch.h"
#include "toolkit/FileTypes.h"
#include "toolkit/ListReading.h"
#include "toolkit/Log.h"
#include "device/FileName.h"
#include "device/MediaDevice.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/MouseEvents.h"
#include "toolkit/TagReaders.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <climits>

using orvik::guarded;

namespace {
const QString kMediaFilter = orvik::dialogFilter(orvik::FileKind::Media, QStringLiteral("Все поддерживаемые форматы (%1)"));
const QString kHintPlay = QStringLiteral("Воспроизвести");
const QString kHintStop = QStringLiteral("Остановить");
// Label1 holds at most 313 pixels of text; a title that needs them all scrolls.
constexpr int kTitleWidth = 313;
const QString kMarqueeGap = QStringLiteral("   ");
constexpr int kVolumeStep = 6500;

QString minutesAndSeconds(qint64 totalSeconds)
{
    return QStringLiteral("%1:%2").arg(totalSeconds / 60).arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

TForm1::TForm1(const orvik::PlayerServices &services, const orvik::PlayerWindows &windowSet)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), MediaPlayer1(services.device),
      OpenDialog1(services.dialogs, orvik::FileDialogRequest::Mode::Open, kMediaFilter),
      JvID3v21(std::make_unique<orvik::Id3v2Reader>()), JvID3v11(std::make_unique<orvik::Id3v1Reader>()), windows(windowSet),
      volume(services.volume), boxes(services.boxes), dialogs(services.dialogs), lists(services.lists)
{
    setObjectName(QStringLiteral("Form1"));
    Timer1 = new orvik::MessageTimer(1000, this);
    TimerTimeShow = new orvik::MessageTimer(1000, this);
    Timer2 = new orvik::MessageTimer(200, this);
    TimerAlphaBlend = new orvik::MessageTimer(100, this);
    createControls();
    createMenu();
    connectHandlers();
    Control = createControl();
    orvik::ErrorHandler::run([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Ends any playback before the windows go.
    MediaPlayer1.close();
}

void TForm1::FormCreate()
{
    // A Wayland client cannot set its own opacity: there the window shows at once, opaque.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        AlphaBlendValue = 255;
        return;
    }
    setWindowOpacity(AlphaBlendValue / 255.0);
    TimerAlphaBlend->setEnabled(true);
}

void TForm1::connectHandlers()
{
    connect(OpenB, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::OpenBClick));
    connect(SpeedButton1, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::SpeedButton1Click));
    connect(SpeedButton2, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::SpeedButton2Click));
    connect(SpeedButton3, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::SpeedButton3Click));
    connect(SpeedButton4, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::SpeedButton4Click));
    connect(SpeedButton5, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::SpeedButton5Click));
    connect(SpeedButton6, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::SpeedButton6Click));
    connect(MuteB, &orvik::SpeedButton::clicked, this, guarded(this, &TForm1::MuteBClick));
    connect(Timer1, &QTimer::timeout, this, guarded(this, &TForm1::Timer1Timer));
    connect(TimerTimeShow, &QTimer::timeout, this, guarded(this, &TForm1::TimerTimeShowTimer));
    connect(Timer2, &QTimer::timeout, this, guarded(this, &TForm1::Timer2Timer));
    connect(TimerAlphaBlend, &QTimer::timeout, this, guarded(this, &TForm1::TimerAlphaBlendTimer));
    connect(JvSlider1, &orvik::Slider::changed, this, guarded(this, &TForm1::JvSlider1Changed));
    connect(JvSlider1, &orvik::Slider::pressed, this, [this] { SeekTrack = TrackHeard(); });
    connect(TrackBar1, &orvik::Slider::changed, this, guarded(this, &TForm1::TrackBar1Change));
    auto *label1 = orvik::MouseEvents::of(Label1);
    connect(label1, &orvik::MouseEvents::clicked, this, guarded(this, &TForm1::Label1Click));
    auto *minus = orvik::MouseEvents::of(Label4);
    connect(minus, &orvik::MouseEvents::clicked, this, guarded(this, &TForm1::Label4Click));
    connect(minus, &orvik::MouseEvents::doubleClicked, this, guarded(this, &TForm1::Label4DblClick));
    auto *plus = orvik::MouseEvents::of(Label5);
    connect(plus, &orvik::MouseEvents::clicked, this, guarded(this, &TForm1::Label5Click));
    connect(plus, &orvik::MouseEvents::doubleClicked, this, guarded(this, &TForm1::Label5DblClick));
    connectFrame();
}

// ---------------------------------------------------------------------------------------
// Track start and the transport commands

QString TForm1::PathOf(const QString &entry) const
{
    // Entries from the Open and Add commands and from playlist files are full paths and
    // open as they stand; the bare names of a folder scan sit in FolderPath.
    if (QDir::isAbsolutePath(entry))
        return entry;
    return FolderPath + entry;
}

QString TForm1::NextEntryPath() const
{
    // The entry the end-of-track advance would start, or none.
    const auto *list = windows.PlaylistF()->ListBox1;
    if (windows.OptionsF()->repeatTrack() && list->itemIndex() >= 0)
        return PathOf(list->item(list->itemIndex()));
    if (list->itemIndex() < list->count() - 1)
        return PathOf(list->item(list->itemIndex() + 1));
    return {};
}

void TForm1::QueueNext()
{
    // The device plays it on from the end of the track, with no gap; any change of the
    // list, the selection or the repeat box replaces it before it is heard.
    const orvik::MediaMode mode = MediaPlayer1.mode();
    if (mode != orvik::MediaMode::Playing && mode != orvik::MediaMode::Paused)
        return;
    const QString next = NextEntryPath();
    EntriesAdded({next});
    MediaPlayer1.setNextFileName(next);
}

void TForm1::EntriesAdded(const QStringList &added)
{
    if (MidiExpected)
        return;
    // The first MIDI file then starts as fast as any other: its synthesizer loads while
    // the list is filled, not when Enter is pressed.
    if (std::any_of(added.begin(), added.end(), [](const QString &entry) { return orvik::isMidiFileName(entry); })) {
        MidiExpected = true;
        MediaPlayer1.expectMidi();
    } else if (!added.isEmpty()) {
        // A MIDI file under another name (the start-up scan lists *.mp3) is known by its
        // content alone, which the device reads off this thread: the first entry that
        // came in is the one a play command after a scan or a load starts.
        MediaPlayer1.expectFile(PathOf(added.first()));
    }
}

bool TForm1::Play(bool runOn)
{
    Timer1->setEnabled(false);
    auto *list = windows.PlaylistF()->ListBox1;
    // With entries but nothing selected (after the start-up scan, an Add or a Delete)
    // the first entry is the one to start.
    if (list->itemIndex() < 0 && list->count() > 0)
        list->setItemIndex(0);
    const QString entry = list->item(list->itemIndex());
    // Shown as the list shows it (a Windows-1251 name read as such); the bytes open it.
    const QString shown = orvik::readableFileName(entry);
    TrackTitle = shown;
    Label1->setCaption(shown);
    // Every start decides on the marquee for the title it shows, whichever command ran it.
    MarqueeSetUp();
    const QString path = PathOf(entry);
    // At the end of a track the device may have run on into this one already: it is
    // taken as it plays, not opened again.
    const bool adopted = runOn && MediaPlayer1.filesStarted() != FilesStarted && MediaPlayer1.isOpen()
                         && MediaPlayer1.fileName() == path;
    if (!adopted) {
        MediaPlayer1.setFileName(path);
        try {
            MediaPlayer1.open();
        } catch (const orvik::DeviceError &e) {
            // The box names the entry only; the log keeps the device's reason.
            qCWarning(orvik::lcPlayer).noquote() << "cannot play" << path << "-" << e.text();
            ShowTrackLength();
            ShowPlaying(false);
            emit playbackChanged();
            boxes.message(QStringLiteral("Невозможно воспроизвести файл ") + shown);
            return false;
        }
        MediaPlayer1.play();
        ++FilesOpened;
    }
    FilesStarted = MediaPlayer1.filesStarted();
    if (adopted) {
        // The tick that found this file playing shows it where it is, as it is heard, not
        // the one before it a second on.
        ElapsedFromDevice();
        ShowElapsed();
        ShowPosition();
        JvSlider1->setPosition(int(std::min<qint64>(MediaPlayer1.position(), INT_MAX)));
    } else {
        ElapsedMinutes = 0;
        ElapsedSeconds = 0;
    }
    Timer1->setEnabled(true);
    // The bars follow every track that plays, however it was started.
    TimerTimeShow->setEnabled(true);
    // Whichever command started the track, the button says so and its next click stops it.
    ShowPlaying(true);
    ShowTrackLength();
    // Every track that starts is the one the information dialog describes.
    JvID3v21->setFileName(path);
    JvID3v21->setActive(true);
    JvID3v11->setFileName(path);
    QueueNext();
    emit playbackChanged();
    return true;
}

void TForm1::ShowPlaying(bool playing)
{
    SpeedButton2->setDown(playing);
    SpeedButton2->setHint(playing ? kHintStop : kHintPlay);
}

bool TForm1::PlaylistIsEmpty()
{
    if (windows.PlaylistF()->ListBox1->count() > 0)
        return false;
    boxes.errorBox(QStringLiteral("В списке воспроизведения нет треков"));
    ShowPlaying(false);
    return true;
}

void TForm1::StopPlayback()
{
    if (MediaPlayer1.isOpen())
        MediaPlayer1.stop();
    Timer1->setEnabled(false);
    ShowPlaying(false);
    // With nothing open there is nothing to stop and the position tick keeps running.
    if (MediaPlayer1.isOpen())
        TimerTimeShow->setEnabled(false);
    emit playbackChanged();
}

// Only the commands that would start a track need entries: Stop and Pause act on what
// plays even after the list was cleared under it.

void TForm1::SpeedButton2Click()
{
    // The click has already moved the button: down asks for a start, up for a stop.
    if (!SpeedButton2->isDown())
        StopPlayback();
    else if (!PlaylistIsEmpty())
        Play();
}

void TForm1::N7Click()
{
    if (PlaylistIsEmpty())
        return;
    Play();
}

void TForm1::N8Click() { StopPlayback(); }

void TForm1::SpeedButton6Click()
{
    if (!MediaPlayer1.isOpen()) {
        ShowPlaying(false);
        return;
    }
    const bool resuming = MediaPlayer1.mode() == orvik::MediaMode::Paused;
    MediaPlayer1.pause();
    // A resumed track counts its time and ends like any other.
    Timer1->setEnabled(resuming);
    if (resuming)
        TimerTimeShow->setEnabled(true);
    emit playbackChanged();
}

void TForm1::SpeedButton1Click()
{
    auto *list = windows.PlaylistF()->ListBox1;
    if (list->itemIndex() > 0)
        list->setItemIndex(list->itemIndex() - 1);
    Play();
}

void TForm1::SpeedButton3Click()
{
    auto *list = windows.PlaylistF()->ListBox1;
    if (list->itemIndex() < list->count() - 1)
        list->setItemIndex(list->itemIndex() + 1);
    Play();
}

void TForm1::OpenBClick()
{
    if (!OpenDialog1.execute(this))
        return;
    const QString chosen = OpenDialog1.fileName();
    auto *list = windows.PlaylistF()->ListBox1;
    list->clear();
    list->add(chosen);
    list->setItemIndex(0);
    Play();
}

void TForm1::SpeedButton5Click()
{
    // Also out of the taskbar: minimising the player iconifies the playlist window too.
    windows.PlaylistF()->showNormal();
    windows.PlaylistF()->raise();
    windows.PlaylistF()->activateWindow();
}

// ---------------------------------------------------------------------------------------
// Folder playback and the start-up scan

void TForm1::SpeedButton4Click()
{
    windows.PlaylistF()->ListBox1->clear();
    const auto folder = dialogs.selectDirectory(this, QStringLiteral("Выберите папку для воспроизведения"));
    // The whole path is kept, however long: a cut one would name another folder. It is
    // the folder's own bytes, which a dialog may have read lossily, as the file dialogs'
    // names are.
    ListFolder(folder ? orvik::fileNameOnDisk(*folder).path + QLatin1Char('/') : QString());
}

void TForm1::ListFolder(const QString &folderPath)
{
    FolderPath = folderPath;
    PlayList(FolderPath);
    windows.PlaylistF()->ListBox1->setItemIndex(0);
    TimerTimeShow->setEnabled(true);
}

void TForm1::PlayList(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QStringLiteral(".") : folder;
    windows.PlaylistF()->ListBox1->addMany(orvik::findFilesWithSuffix(dir, QStringLiteral(".mp3")));
}

// ---------------------------------------------------------------------------------------
// Position tracking, end of track and seeking

void TForm1::ShowElapsed()
{
    Label2->setCaption(QStringLiteral("%1:%2").arg(ElapsedMinutes).arg(ElapsedSeconds, 2, 10, QLatin1Char('0')));
}

void TForm1::ShowTrackLength()
{
    const qint64 ms = MediaPlayer1.isOpen() ? MediaPlayer1.length() : 0;
    FullTime->setCaption(QStringLiteral("Длительность: ") + minutesAndSeconds(ms / 1000));
}

quint64 TForm1::TrackHeard() const { return FilesOpened + MediaPlayer1.filesStarted(); }

void TForm1::ElapsedFromDevice()
{
    const qint64 seconds = MediaPlayer1.position() / 1000;
    ElapsedMinutes = int(seconds / 60);
    ElapsedSeconds = int(seconds % 60);
}

void TForm1::Timer1Timer()
{
    if (!MediaPlayer1.isOpen()) {
        Timer1->setEnabled(false);
        return;
    }
    // The device has run on from the track into the next one: this tick shows the next
    // one (Play), not a second more of the one that is over.
    const bool ranOn = MediaPlayer1.filesStarted() != FilesStarted;
    if (!ranOn) {
        // The time shown stops at the length, as "Длительность" reads it: the tick after
        // the last whole second of a track comes as it ends.
        if (qint64(ElapsedMinutes) * 60 + ElapsedSeconds < MediaPlayer1.length() / 1000) {
            if (ElapsedSeconds >= 59) {
                ElapsedSeconds = 0;
                ++ElapsedMinutes;
            } else {
                ++ElapsedSeconds;
            }
        }
        JvSlider1->setPosition(int(std::min<qint64>(MediaPlayer1.position(), INT_MAX)));
        ShowElapsed();
        if (MediaPlayer1.position() < MediaPlayer1.length())
            return;
    }
    Timer1->setEnabled(false);
    if (!ranOn)
        MediaPlayer1.stop();
    auto *list = windows.PlaylistF()->ListBox1;
    if (windows.OptionsF()->repeatTrack() && list->itemIndex() >= 0) {
        Play(true); // "Повтор трека": the same entry again
    } else if (list->itemIndex() < list->count() - 1) {
        list->setItemIndex(list->itemIndex() + 1);
        Play(true);
    } else {
        // The last entry has ended: nothing plays, so the button does not say it does.
        ShowPlaying(false);
        emit playbackChanged();
    }
}

void TForm1::TimerTimeShowTimer()
{
    ShowPosition();
    // Once the position stands still the bars have shown it: the tick sleeps until a
    // track plays again, so an idle player does not wake every second.
    if (MediaPlayer1.mode() != orvik::MediaMode::Playing)
        TimerTimeShow->setEnabled(false);
}

void TForm1::ShowPosition()
{
    // With no file open there is no length or position to show: the bars stay as they are.
    if (!MediaPlayer1.isOpen())
        return;
    windows.PlaylistF()->Progrtrack->setMaximum(MediaPlayer1.length());
    windows.PlaylistF()->Progrtrack->setPosition(MediaPlayer1.position());
    PRG->setMaximum(MediaPlayer1.length());
    PRG->setPosition(MediaPlayer1.position());
    JvSlider1->setMaximum(int(std::min<qint64>(MediaPlayer1.length(), INT_MAX)));
}

void TForm1::JvSlider1Changed()
{
    if (!MediaPlayer1.isOpen())
        return;
    // A drag still held when the next file began (a drag past the right end runs the
    // track out) was aimed at the one before: it does not seek this one, which would
    // send it to its end unheard. The thumb stays with what plays.
    if (JvSlider1->isDragging() && SeekTrack != TrackHeard()) {
        JvSlider1->setPosition(int(std::min<qint64>(MediaPlayer1.position(), INT_MAX)));
        return;
    }
    // A track that reached its end in the second before the tick noticed is still
    // playing for the user: a seek back into it plays on from there.
    const bool ranOut = Timer1->enabled() && MediaPlayer1.mode() == orvik::MediaMode::Stopped;
    MediaPlayer1.setPosition(JvSlider1->position());
    if (ranOut && MediaPlayer1.position() < MediaPlayer1.length())
        MediaPlayer1.play();
    // The time shown jumps with the position, so it stays true after a seek.
    ElapsedFromDevice();
    ShowElapsed();
    if (MediaPlayer1.mode() != orvik::MediaMode::Playing)
        ShowPosition();
    emit seeked(MediaPlayer1.position());
}

// ---------------------------------------------------------------------------------------
// Volume and mute

void TForm1::ApplyVolume(quint32 packedVolume)
{
    VolumeValue = packedVolume;
    volume.setVolume(packedVolume);
}

quint32 TForm1::SliderVolume() const
{
    // Both channels get the slider's level; the top step is 65000, not quite full.
    const quint32 level = quint32(TrackBar1->position()) * kVolumeStep;
    return level | (level << 16);
}

void TForm1::TrackBar1Change()
{
    const quint32 sliderVolume = SliderVolume();
    // While muted the slider still moves, and its level waits for the mute to end.
    if (MuteB->isDown())
        VolumeValue = sliderVolume;
    else
        ApplyVolume(sliderVolume);
    emit volumeChanged();
}

void TForm1::Label4Click()
{
    TrackBar1->setPosition(TrackBar1->position() - 1);
    TrackBar1Change();
}

void TForm1::Label4DblClick() { Label4Click(); }

void TForm1::Label5Click()
{
    TrackBar1->setPosition(TrackBar1->position() + 1);
    TrackBar1Change();
}

void TForm1::Label5DblClick() { Label5Click(); }

void TForm1::MuteBClick()
{
    if (MuteB->isDown()) {
        volume.setVolume(0);
    } else {
        ApplyVolume(SliderVolume());
    }
    emit volumeChanged();
}

// ---------------------------------------------------------------------------------------
// Title marquee and track counter

void TForm1::MarqueeSetUp()
{
    const bool tooWide = QFontMetrics(Label1->font()).horizontalAdvance(TrackTitle) >= kTitleWidth;
    if (tooWide) {
        Timer2->setEnabled(true);
        MarqueeText = TrackTitle + kMarqueeGap;
        return;
    }
    if (Timer2->enabled()) {
        Timer2->setEnabled(false);
        Label1->setCaption(TrackTitle);
        orvik::Application::setTitle(QString::fromUtf8(orvik::product::kApplicationTitle));
    }
}

void TForm1::Timer2Timer()
{
    orvik::Application::setTitle(MarqueeText);
    // The marquee text is a title too wide for the label and its gap, so each rotation of
    // it is too: a label already at its widest stays so, and only its text changes,
    // without measuring the text again five times a second.
    if (Label1->width() >= kTitleWidth)
        Label1->setText(MarqueeText);
    else
        Label1->setCaption(MarqueeText);
    if (MarqueeText.size() > 1) {
        const QChar first = MarqueeText.front();
        MarqueeText.remove(0, 1);
        MarqueeText.append(first);
    }
}

void TForm1::SYSTEMTimer()
{
    auto *list = windows.PlaylistF()->ListBox1;
    if (list->count() == 0) {
        CountTracks->setCaption(QStringLiteral("0/0"));
        return;
    }
    // Counted from 1 for the user; 0 while nothing is selected.
    CountTracks->setCaption(QString::asprintf("%3d/%3d", list->itemIndex() + 1, list->count()));
}

// ---------------------------------------------------------------------------------------
// Command menu handlers

void TForm1::Label1Click() { windows.InfoF()->exec(); }

void TForm1::Settings1Click() { windows.OptionsF()->exec(); }

void TForm1::N4Click()
{
    boxes.message(QString::fromUtf8(orvik::product::kProductLine)
                  + QStringLiteral(" / Автор: команда Orvik / Сделано на Qt для Linux"));
}

void TForm1::N3Click() { close(); }

void TForm1::closeEvent(QCloseEvent *event)
{
    // The program ends in its turn: once the list being read is in, and after the
    // commands from the desktop that came before.
    if (lists.busy()) {
        event->ignore();
        lists.inTurn(this, [this] { close(); });
        return;
    }
    MediaPlayer1.close();
    event->accept();
    emit closed();
}
