// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/PlainDialog.h"

class QLineEdit;
class QPushButton;

namespace orvik {
class Id3v1Reader;
class Id3v2Reader;
class Label;
} // namespace orvik

// The track information dialog: the path and the tag values of the file the tag readers
// of the main window hold (the track last started). Created once at start-up, shown
// modally by the main window, hidden between uses. Its controls are built at its first
// show (or ensureControls()), so a run that never opens it never builds them; the
// pointers below are null until then. Main thread only.
class TInfoF : public orvik::PlainDialog {
    Q_OBJECT
public:
    // Shows the tags the main window's readers last read.
    TInfoF(const orvik::Id3v2Reader &v2, const orvik::Id3v1Reader &v1);

    // Takes a fresh snapshot of the main window's tag readers; runs on every show.
    void FormShow();
    // "Закрыть".
    void Button1Click();

    // Captions, top to bottom.
    orvik::Label *Label1 = nullptr; // Имя файла -
    orvik::Label *Label8 = nullptr; // Тип файла -
    orvik::Label *Label2 = nullptr; // Название -
    orvik::Label *Label3 = nullptr; // Исполнитель -
    orvik::Label *Label4 = nullptr; // Альбом -
    orvik::Label *Label5 = nullptr; // Год -
    orvik::Label *Label6 = nullptr; // Жанр -
    orvik::Label *Label7 = nullptr; // Размер - (never shown)
    // Values.
    QLineEdit *iName = nullptr;
    orvik::Label *iType = nullptr;
    orvik::Label *iTitle = nullptr;
    orvik::Label *iArtist = nullptr;
    orvik::Label *iAlbum = nullptr;
    orvik::Label *iYear = nullptr;
    orvik::Label *iGenre = nullptr;
    orvik::Label *iSize = nullptr; // never shown, though filled
    QPushButton *Button1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void createControls() override;

private:
    const orvik::Id3v2Reader &tagsV2;
    const orvik::Id3v1Reader &tagsV1;
};
