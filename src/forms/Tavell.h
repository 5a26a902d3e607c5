// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Services.h"
#include "toolkit/FileDialog.h"
#include "toolkit/GradientPanel.h"
#include "toolkit/Label.h"
#include "toolkit/MessageTimer.h"
#include "toolkit/Picture.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/Slider.h"
#include "toolkit/SpeedButton.h"
#include "toolkit/WindowFrame.h"

#include <QWidget>
#include <memory>

class QAction;
class QMenu;

namespace orvik {
class Id3v2Reader;
class Id3v1Reader;
class PlayerControl;
class PlayerWindows;
} // namespace orvik

// The main window: the skinned frame with the transport buttons, the elapsed time, the
// position bar, the seek and volume sliders, the title marquee, the track counter and the
// command menu. It owns the playback state. Made first of the window set, it reaches the
// playlist, information and settings windows through the set (windows).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(const orvik::PlayerServices &services, const orvik::PlayerWindows &windows);
    ~TForm1() override;

    // The player's commands and state for its remote controls, through this window's
    // handlers. It lives as long as the window.
    orvik::PlayerControl &control() { return *Control; }

    // Starts the selected playlist entry; false when its file could not be opened.
    // runOn: the end-of-track advance, which takes the file the device has already run
    // on into (gapless) instead of opening it again.
    bool Play(bool runOn = false);
    // Tells the device the entry the end-of-track advance would start next; runs
    // whenever the list, its selection or the repeat box changes.
    void QueueNext();
    // Tells the device, once, that a MIDI file may play soon; runs for every entry that
    // comes into the list, until one is a MIDI file's.
    void EntriesAdded(const QStringList &added);
    // The path Play opens for a playlist entry: FolderPath before a bare name.
    QString PathOf(const QString &entry) const;
    QString NextEntryPath() const;
    // Adds the *.mp3 files of a folder prefix ("" for the current directory) to the playlist.
    void PlayList(const QString &folder);
    // The folder command's steps once its folder is known: FolderPath set to the folder
    // prefix, its *.mp3 files listed, the first selected.
    void ListFolder(const QString &folderPath);

    // Handlers of the transport buttons and the command menu.
    void OpenBClick();
    void SpeedButton2Click();
    void N7Click();
    void N8Click();
    void SpeedButton6Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void Label1Click();
    void Settings1Click();
    void N4Click();
    void N3Click();

    // Ticks and the seek slider.
    void Timer1Timer();
    void TimerTimeShowTimer();
    void JvSlider1Changed();
    void Timer2Timer();
    // Shows the selected index and the number of entries; runs whenever either changes.
    void SYSTEMTimer();

    // Volume and mute.
    void TrackBar1Change();
    void Label4Click();
    void Label4DblClick();
    void Label5Click();
    void Label5DblClick();
    void MuteBClick();

    // The frame: drag, maximise toggle, strip buttons, fade-in.
    void ImgbordureHMouseDown(Qt::MouseButton button, QPoint pos);
    void ImgbordureHMouseMove(QPoint pos);
    void ImgbordureHMouseUp(Qt::MouseButton button, QPoint pos);
    void ImgbordureHDblClick();
    void ImgBordureHG2Click();
    void MenuKeyPress(); // Shift+F10 or the Menu key: the command menu, on its first item
    void ImgBordureHD1Click();
    void ImgBordureHD3Click();
    void TimerAlphaBlendTimer();

    // Shared state of the player.
    QString FolderPath;  // prefix of every relative entry that is opened
    QString MarqueeText; // the text the marquee rotates
    int ElapsedMinutes = 0;
    int ElapsedSeconds = 0;
    quint64 FilesStarted = 0;  // the device's count of files run on into, at the last start
    quint64 FilesOpened = 0;   // files Play has opened on the device
    quint64 SeekTrack = 0;     // the file heard (TrackHeard) when the seek drag began
    quint32 VolumeValue = 0;   // the last volume word applied
    bool MidiExpected = false; // the device has been told that a MIDI file may play
    bool DragActive = false;
    int DragStartX = 0;
    int DragStartY = 0;
    int AlphaBlendValue = 50; // the window's opacity, 0..255

    // Title strip.
    QWidget *PanelHaut = nullptr;
    orvik::Picture *ImgbordureHG1 = nullptr;
    orvik::Picture *ImgBordureHG2 = nullptr;
    orvik::Picture *ImgBordureHG3 = nullptr;
    orvik::Picture *ImgBordureHG4 = nullptr;
    orvik::Picture *ImgBordureHD1 = nullptr;
    orvik::Picture *ImgBordureHD2 = nullptr;
    orvik::Picture *ImgBordureHD3 = nullptr;
    orvik::Picture *ImgbordureHD4 = nullptr;
    orvik::Picture *ImgbordureH = nullptr;
    orvik::Label *Label3 = nullptr;

    // Body.
    orvik::GradientPanel *JvNavPanelHeader1 = nullptr;
    orvik::Shape *Shape1 = nullptr;
    orvik::Shape *Shape2 = nullptr;
    orvik::Shape *Shape3 = nullptr;
    orvik::SpeedButton *SpeedButton4 = nullptr; // folder
    orvik::SpeedButton *SpeedButton1 = nullptr; // previous
    orvik::SpeedButton *SpeedButton2 = nullptr; // play / stop
    orvik::SpeedButton *SpeedButton3 = nullptr; // next
    orvik::SpeedButton *SpeedButton5 = nullptr; // playlist window
    orvik::SpeedButton *OpenB = nullptr;
    orvik::SpeedButton *SpeedButton6 = nullptr; // pause
    orvik::SpeedButton *MuteB = nullptr;
    orvik::Label *Label2 = nullptr; // elapsed time
    orvik::Label *Label1 = nullptr; // title and marquee
    orvik::Label *Label4 = nullptr; // "-"
    orvik::Label *Label5 = nullptr; // "+"
    orvik::Label *CountTracks = nullptr;
    orvik::Label *FullTime = nullptr;
    orvik::Picture *ImgBordureHD21 = nullptr; // holder of the maximise picture
    orvik::Picture *ImgbordureHD22 = nullptr; // holder of the restore picture
    orvik::Picture *ImgBordureG2 = nullptr;
    orvik::Picture *ImgBordureD = nullptr;
    orvik::ProgressBar *PRG = nullptr;
    orvik::Slider *TrackBar1 = nullptr; // volume, 0..10
    orvik::Slider *JvSlider1 = nullptr; // seek, in device time

    // Bottom edge.
    QWidget *Panel1 = nullptr;
    orvik::Picture *ImgBordureB = nullptr;
    orvik::Picture *ImgBordureBG = nullptr;
    orvik::Picture *ImgBordureBD = nullptr;

    // Components without a place on screen.
    orvik::MediaDevice &MediaPlayer1;
    orvik::MessageTimer *Timer1 = nullptr;          // elapsed time and end of track, 1 s
    orvik::MessageTimer *TimerTimeShow = nullptr;   // position bars, 1 s
    orvik::MessageTimer *Timer2 = nullptr;          // marquee, 200 ms
    orvik::MessageTimer *TimerAlphaBlend = nullptr; // fade-in, 100 ms
    orvik::FileDialog OpenDialog1;
    std::unique_ptr<orvik::Id3v2Reader> JvID3v21;
    std::unique_ptr<orvik::Id3v1Reader> JvID3v11;

    // The command menu and its items.
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;  // Плейлист
    QAction *N2 = nullptr;  // Информация трека
    QAction *N11 = nullptr; // Открыть файл...
    QAction *N12 = nullptr; // Воспроизвести папку
    QAction *N6 = nullptr;  // Управление (submenu)
    QAction *N7 = nullptr;  // Воспроизвести
    QAction *N13 = nullptr; // Пауза
    QAction *N8 = nullptr;  // Остановить
    QAction *N9 = nullptr;  // Следующий трек
    QAction *N10 = nullptr; // Предыдущий трек
    QAction *Settings1 = nullptr;
    QAction *N5 = nullptr; // separator
    QAction *N4 = nullptr; // О программе
    QAction *N3 = nullptr; // Выйти

signals:
    // The window was closed: the program ends.
    void closed();
    // A track started, failed to start, stopped, paused, resumed or ended: what the
    // device plays may have changed. Emitted after the handler's work is done.
    void playbackChanged();
    // The user moved the position of the playing track (milliseconds).
    void seeked(qint64 position);
    // The volume slider or the mute button changed the output level.
    void volumeChanged();

protected:
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    orvik::PlayerControl *createControl();
    void FormCreate();
    void createControls(); // the whole control tree, each control at its place
    void createMenu();
    void setUpKeyboard(); // the focus order and the keys' steps
    void connectHandlers();
    void connectFrame(); // the drag surfaces and the strip's buttons
    void layoutDocked(); // docked parts follow the window's size
    void loadSkin();

    // The play/stop button's down state and hint, which always agree: down with
    // "Остановить" once a track has started, up with "Воспроизвести" otherwise.
    void ShowPlaying(bool playing);
    bool PlaylistIsEmpty(); // the empty-list check of the commands that start a track
    void StopPlayback();    // the stop branch of the play/stop toggle
    void MarqueeSetUp();
    void ShowElapsed();
    void ShowTrackLength();
    void ShowPosition(); // the bars and the seek range from the device
    // Names the file the device plays: it changes with every open and every run-on into
    // the next file, also before the tick has noticed one.
    quint64 TrackHeard() const;
    void ElapsedFromDevice(); // the elapsed time is the device position, within the length
    void ApplyVolume(quint32 packedVolume);
    quint32 SliderVolume() const; // the volume word of the slider's step

    const orvik::PlayerWindows &windows;
    orvik::OutputVolume &volume;
    orvik::MessageBoxes &boxes;
    orvik::Dialogs &dialogs;
    orvik::ListReading &lists;
    orvik::PlayerControl *Control = nullptr;
    QString TrackTitle;          // the entry Play last wrote into Label1, as the user reads it
    QList<QWidget *> focusOrder; // the controls in the order Tab walks them
    bool placed = false;
    // Keeps Qt's idea of the window's place the X server's, which boxes are centred on.
    orvik::WindowFrame *frame = new orvik::WindowFrame(this);
};
