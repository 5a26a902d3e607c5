// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

namespace orvik {

// What a file dialog is asked to show. The filter is in the "Description|patterns|..."
// form the player's dialogs are declared with; patterns of one type are joined by ";".
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString filter;
    int filterIndex = 0;   // 0-based index of the preselected file type
    QString fileName;      // preset file name (the one chosen last time)
    QString defaultSuffix; // appended by a save dialog to a name typed without one
};

struct FileDialogAnswer {
    QString fileName;    // full path
    int filterIndex = 0; // the file type chosen
};

// The file and folder dialogs. Tests answer them from a script; the player shows
// the desktop's own dialogs. Main thread only; each call is modal.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // No answer when the user cancels.
    virtual std::optional<FileDialogAnswer> fileDialog(QWidget *parent, const FileDialogRequest &request) = 0;
    // A folder chosen with caption as the dialog's instruction; no answer on cancel.
    virtual std::optional<QString> selectDirectory(QWidget *parent, const QString &caption) = 0;
};

// Qt's dialogs, each made at its first use over a window and kept, hidden, for the next,
// as the player's dialog components are: taking one down writes Qt's settings file
// (~/.config/QtProject.conf, with fdatasync: tens of milliseconds on the main thread),
// which then happens once, when its window goes at the end, and never between a dialog's
// answer and the command it answered (a track that starts).
class QtDialogs final : public Dialogs {
public:
    QtDialogs() = default;
    ~QtDialogs() override;
    QtDialogs(const QtDialogs &) = delete;
    QtDialogs &operator=(const QtDialogs &) = delete;

    std::optional<FileDialogAnswer> fileDialog(QWidget *parent, const FileDialogRequest &request) override;
    std::optional<QString> selectDirectory(QWidget *parent, const QString &caption) override;

private:
    // By the window they open over; a dialog over no window is deleted with this.
    QHash<QWidget *, QPointer<QFileDialog>> fileDialogs;
    QHash<QWidget *, QPointer<QFileDialog>> folderDialogs;
};

// "MP3 файлы|*.mp3|WAV файлы|*.wav" as Qt name filters: "MP3 файлы (*.mp3)", ...; the
// dialog shows each description without the group Qt reads its patterns from.
QStringList qtNameFilters(const QString &filter);

} // namespace orvik
