// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the player's remote controls see it: every command runs the handler
// of its button or menu item, every state is read where the window keeps it.
#include "PlayerControl.h"
#include "PlayerWindows.h"
#include "PlaylistForm.h"
#include "Tavell.h"

#include <algorithm>
#include <climits>

namespace {

// Gives remote controls the window's own commands and state. Commands put the widget in the state
// the handler expects, then call that handler directly, so remote and on-screen use share one
// path. Queries read the device, the sliders, the buttons and the playlist at each call, as the
// object keeps only two references and no copy of the state.
class MainWindowControl final : public orvik::PlayerControl {
public:
    MainWindowControl(TForm1 *form, orvik::ListReading &lists, const orvik::PlayerWindows &windowSet)
        : PlayerControl(form, lists), window(*form), windows(windowSet)
    {
        // Signal to signal: what the window emits is passed on unchanged, so a change made with
        // the mouse is reported just like a remote one.
        connect(form, &TForm1::playbackChanged, this, &PlayerControl::playbackChanged);
        connect(form, &TForm1::seeked, this, &PlayerControl::seeked);
        connect(form, &TForm1::volumeChanged, this, &PlayerControl::volumeChanged);
    }

    void playStop() override
    {
        // Calling the handler is not a press of the button, so the down state is flipped first.
        window.SpeedButton2->setDown(!window.SpeedButton2->isDown());
        window.SpeedButton2Click();
    }
    void play() override { window.N7Click(); }
    void stop() override { window.N8Click(); }
    void pause() override { window.SpeedButton6Click(); }
    void previous() override { window.SpeedButton1Click(); }
    void next() override { window.SpeedButton3Click(); }

    void seekTo(qint64 ms) override
    {
        // The slider gets its range from the position tick; before the first tick of a
        // track it may still have the last track's, which would cut the seek short.
        window.JvSlider1->setMaximum(int(std::min<qint64>(trackLength(), INT_MAX)));
        // Clamped in 64 bits before narrowing: -500 becomes 0, and 5000000000 becomes INT_MAX
        // instead of wrapping in the cast.
        window.JvSlider1->setPosition(int(std::clamp<qint64>(ms, 0, INT_MAX)));
        window.JvSlider1Changed();
    }

    void setVolumeStep(int step) override
    {
        window.TrackBar1->setPosition(step);
        window.TrackBar1Change();
    }

    void stepVolume(int steps) override
    {
        // At most one loop runs: -3 gives three clicks on "-" and ends at 0, which the second loop
        // skips; 0 does nothing.
        for (; steps < 0; ++steps)
            window.Label4Click();
        for (; steps > 0; --steps)
            window.Label5Click();
    }

    void toggleMute() override
    {
        window.MuteB->setDown(!window.MuteB->isDown());
        window.MuteBClick();
    }

    void addEntries(const QStringList &entries) override { windows.PlaylistF()->ListBox1->addMany(entries); }

    void playEntries(const QStringList &entries) override
    {
        // With nothing added, the index taken below would lie one past the last entry.
        if (entries.isEmpty())
            return;
        orvik::PlaylistBox *list = windows.PlaylistF()->ListBox1;
        // Read before adding: with 5 entries listed, the first new one gets index 5.
        const int first = list->count();
        list->addMany(entries);
        list->setItemIndex(first);
        windows.PlaylistF()->ListBox1DblClick();
    }

    void playFolder(const QString &folder) override
    {
        windows.PlaylistF()->ListBox1->clear();
        // FolderPath is put directly before bare names, so the prefix must end in a slash: "music"
        // becomes "music/".
        window.ListFolder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
        windows.PlaylistF()->ListBox1DblClick();
    }

    void raise() override
    {
        // Clears only the minimised bit, so a maximised window stays maximised.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.QWidget::raise();
        window.activateWindow();
    }

    void quit() override { window.N3Click(); }

    orvik::MediaMode mode() const override { return window.MediaPlayer1.mode(); }
    QString trackFile() const override { return window.MediaPlayer1.isOpen() ? window.MediaPlayer1.fileName() : QString(); }

    orvik::TrackTags trackTags() const override
    {
        // Play hands every file it starts to the tag readers.
        const QString path = trackFile();
        // Both readers must hold the device's current file, or the merged tags could describe
        // another track.
        if (path.isEmpty() || window.JvID3v21->fileName() != path || window.JvID3v11->fileName() != path)
            return {};
        return orvik::mergedTags(*window.JvID3v21, *window.JvID3v11);
    }

    qint64 trackLength() const override { return window.MediaPlayer1.isOpen() ? window.MediaPlayer1.length() : 0; }
    qint64 trackPosition() const override { return window.MediaPlayer1.isOpen() ? window.MediaPlayer1.position() : 0; }
    int volumeStep() const override { return window.TrackBar1->position(); }
    int volumeSteps() const override { return window.TrackBar1->maximum(); }
    bool isMuted() const override { return window.MuteB->isDown(); }
    // The window is made before the playlist, so a query may find none yet: 0 entries, selection
    // -1.
    int entryCount() const override { return windows.PlaylistF() ? windows.PlaylistF()->ListBox1->count() : 0; }
    int selectedEntry() const override { return windows.PlaylistF() ? windows.PlaylistF()->ListBox1->itemIndex() : -1; }

private:
    TForm1 &window;
    const orvik::PlayerWindows &windows;
};

} // namespace

orvik::PlayerControl *TForm1::createControl() { return new MainWindowControl(this, lists, windows); }
