// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Dialogs.h"

class QWidget;

namespace orvik {

// A name a file dialog gave, as the file system spells it. Qt's own dialogs read a name
// that is not UTF-8 lossily (every byte that is not becomes U+FFFD), and what they give
// back then names nothing. Each part of such a path that holds U+FFFD and names nothing
// is matched against the entries of its folder, read as bytes: the one entry whose name
// reads the same way lossily takes its place, with its own bytes (decodeFileName). With
// no such entry the part stays as it is; with more than one the name is ambiguous and
// stays too, so that it names nothing and fails as a missing file does.
struct ChosenFileName {
    QString path;
    bool ambiguous = false;
};
ChosenFileName fileNameOnDisk(const QString &shown);

// A file dialog component: its settings, and the file name and type chosen last, which
// it offers again the next time it runs.
class FileDialog {
public:
    FileDialog(Dialogs &service, FileDialogRequest::Mode mode, QString filter, QString defaultSuffix = {}) : dialogs(service)
    {
        request.mode = mode;
        request.filter = std::move(filter);
        request.defaultSuffix = std::move(defaultSuffix);
    }

    // Shows the dialog; true when the user chose a file, which fileName() then holds.
    bool execute(QWidget *parent)
    {
        const auto answer = dialogs.fileDialog(parent, request);
        if (!answer)
            return false;
        // The dialog is offered its own spelling again; the player works on the file's.
        request.fileName = answer->fileName;
        request.filterIndex = answer->filterIndex;
        chosen = fileNameOnDisk(answer->fileName);
        return true;
    }

    QString fileName() const { return chosen.path; }
    // Whether the chosen name could be any of several files (see fileNameOnDisk).
    bool isAmbiguous() const { return chosen.ambiguous; }

private:
    Dialogs &dialogs;
    FileDialogRequest request;
    ChosenFileName chosen;
};

} // namespace orvik
