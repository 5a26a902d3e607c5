// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Services.h"
#include "toolkit/FileDialog.h"
#include "toolkit/PlaylistBox.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/SpeedButton.h"
#include "toolkit/WindowFrame.h"

#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class TForm1;

// The playlist window: the one playlist of the player in ListBox1, with the commands to
// add, delete, clear, load and save entries and to play the selected one.
class TPlaylistF : public QWidget {
    Q_OBJECT
public:
    TPlaylistF(const orvik::PlayerServices &services, TForm1 &mainWindow);

    void ListBox1DblClick();  // the list's play command
    void SpeedButton3Click(); // Add
    void SpeedButton2Click(); // Delete
    void SpeedButton1Click(); // Clear
    void SpeedButton4Click(); // Load a playlist file
    void SpeedButton5Click(); // Save a playlist file
    void Button1Click();      // Close

    orvik::PlaylistBox *ListBox1 = nullptr;
    orvik::ProgressBar *Progrtrack = nullptr;
    orvik::SpeedButton *SpeedButton3 = nullptr;
    orvik::SpeedButton *SpeedButton2 = nullptr;
    orvik::SpeedButton *SpeedButton1 = nullptr;
    orvik::SpeedButton *SpeedButton4 = nullptr;
    orvik::SpeedButton *SpeedButton5 = nullptr;
    QPushButton *Button1 = nullptr;
    orvik::FileDialog JvOpenDialog1;
    orvik::FileDialog JvSaveDialog1;
    QMenu *JvPopupMenu1 = nullptr;
    QAction *N3 = nullptr; // Воспроизвести
    QAction *N1 = nullptr; // Добавить (Ins)
    QAction *N2 = nullptr; // Удалить (Del)

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void centreOverMain();
    void followFrame();

    TForm1 &mainWindow; // plays the entries, opens the files to add, places this window
    orvik::ListReading &lists;
    orvik::WindowFrame *frame;
    bool centred = false;  // the first show has placed the window
    bool placing = false;  // and it has not been hidden since: it follows its frame
    QRect mainAt;          // the main window's outer rectangle at the first show
    QMargins centredFrame; // the frame the last centring used
    QPoint centredCorner;  // where it put the frame's corner
    QPoint centredAt;      // and the window itself
};
