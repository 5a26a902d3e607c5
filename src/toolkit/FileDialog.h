// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Dialogs.h"

class QWidget;

namespace orvik {

// A file dialog component: its settings, and the file name and type chosen last, which
// it offers again the next time it runs.
class FileDialog {
public:
    FileDialog(Dialogs &service, FileDialogRequest::Mode mode, QString filter, QString defaultSuffix = {})
        : dialogs(service)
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
        request.fileName = answer->fileName;
        request.filterIndex = answer->filterIndex;
        return true;
    }

    QString fileName() const { return request.fileName; }

private:
    Dialogs &dialogs;
    FileDialogRequest request;
};

} // namespace orvik
