// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/Dialogs.h"

#include <QList>
#include <QQueue>

namespace orvik::test {

// Answers the file and folder dialogs from a queue the test fills; an empty queue
// answers "cancel". Every request is kept for the test to inspect.
class ScriptedDialogs final : public Dialogs {
public:
    std::optional<FileDialogAnswer> fileDialog(QWidget *, const FileDialogRequest &request) override
    {
        fileRequests << request;
        if (fileAnswers.isEmpty())
            return std::nullopt;
        return fileAnswers.dequeue();
    }
    std::optional<QString> selectDirectory(QWidget *, const QString &caption) override
    {
        folderCaptions << caption;
        if (folderAnswers.isEmpty())
            return std::nullopt;
        return folderAnswers.dequeue();
    }

    void answerFile(const QString &path, int filterIndex = 0) { fileAnswers.enqueue(FileDialogAnswer{path, filterIndex}); }
    void answerFolder(const QString &path) { folderAnswers.enqueue(path); }

    QQueue<std::optional<FileDialogAnswer>> fileAnswers;
    QQueue<std::optional<QString>> folderAnswers;
    QList<FileDialogRequest> fileRequests;
    QStringList folderCaptions;
};

} // namespace orvik::test
