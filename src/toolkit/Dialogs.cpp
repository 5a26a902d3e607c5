// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include "FileDialog.h"
#include "device/FileName.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <utility>
#include <sys/stat.h>

namespace orvik {

// Translates between the player's dialog requests and Qt's file dialogs. A request's filter string
// becomes a list of Qt name filters, and that same list later turns the filter the user picked
// back into an index. Cancelling either dialog yields an empty optional.
QStringList qtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Steps over description and pattern pairs; a last description with no patterns is dropped, so
    // "A|*.a;*.b|B" gives just "A (*.a *.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Qt reads the patterns from the last parentheses, space-separated; the dialog
        // hides that group, so the user reads the description exactly as written.
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

namespace {

// The extension of a Qt name filter of one pattern, "M3U плейлист (*.m3u)": "m3u"; empty
// for a filter of several patterns or one that is not "*.ext".
QString typeSuffix(const QString &nameFilter)
{
    static const QRegularExpression onePattern(QStringLiteral("\\(\\*\\.([^ ()*?]+)\\)$"));
    const QRegularExpressionMatch match = onePattern.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Which of filters is chosen in the dialog. With their patterns hidden, Qt names the
// chosen one by its caption alone.
int chosenType(const QFileDialog &dialog, const QStringList &filters)
{
    const QString chosen = dialog.selectedNameFilter();
    if (const qsizetype exact = filters.indexOf(chosen); exact >= 0)
        return int(exact);
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters[i].startsWith(chosen + QStringLiteral(" (")))
            return int(i);
    return 0;
}

// The dialog of kept for parent, made at the first call.
template <class Dialog> Dialog &keptDialog(QHash<QWidget *, QPointer<QFileDialog>> &kept, QWidget *parent)
{
    QPointer<QFileDialog> &dialog = kept[parent];
    if (!dialog)
        dialog = new Dialog(parent);
    return static_cast<Dialog &>(*dialog);
}

// Runs a kept dialog. Enter on a name that its completion list still shows ends the
// dialog with the list open, and a list left open would take the keys and the pointer
// from every window.
int runKept(QFileDialog &dialog)
{
    const int result = dialog.exec();
    for (QCompleter *completer : dialog.findChildren<QCompleter *>())
        if (completer->popup())
            completer->popup()->hide();
    return result;
}

} // namespace

QtDialogs::~QtDialogs()
{
    // Those over a window went with it.
    for (const QPointer<QFileDialog> &dialog : std::as_const(fileDialogs))
        delete dialog.data();
    for (const QPointer<QFileDialog> &dialog : std::as_const(folderDialogs))
        delete dialog.data();
}

std::optional<FileDialogAnswer> QtDialogs::fileDialog(QWidget *parent, const FileDialogRequest &request)
{
    QFileDialog &dialog = keptDialog<QFileDialog>(fileDialogs, parent);
    // What this request does not set is set back, from the last request's.
    dialog.setDefaultSuffix(QString());
    if (auto *typed = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        typed->clear();
    const QObject thisRequest; // ends the connections made for this request
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The name need not exist, and a save replaces an existing file without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = qtNameFilters(request.filter);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters[request.filterIndex]);
    if (!request.defaultSuffix.isEmpty()) {
        // A name typed without an extension gets the chosen type's, as the desktop's own
        // dialogs give it: "M3U плейлист" and "list" save list.m3u.
        const auto chooseSuffix = [&dialog, &request, &filters] {
            const QString suffix = typeSuffix(filters.value(chosenType(dialog, filters)));
            dialog.setDefaultSuffix(suffix.isEmpty() ? request.defaultSuffix : suffix);
        };
        chooseSuffix();
        QObject::connect(&dialog, &QFileDialog::filterSelected, &thisRequest, chooseSuffix);
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (runKept(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileDialogAnswer{dialog.selectedFiles().constFirst(), chosenType(dialog, filters)};
}

namespace {

bool isFolder(const QString &path)
{
    struct stat info {};
    return ::stat(encodeFileName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Qt's folder dialog, which also takes a folder whose name is not UTF-8. Its view does
// not list one (it reads the name lossily, which names nothing), and the name typed as
// the desktop shows such names (U+FFFD for each byte) fails its check for a folder: such
// a name is looked for by its own bytes, as the file dialogs look for theirs.
class FolderDialog final : public QFileDialog {
public:
    explicit FolderDialog(QWidget *parent) : QFileDialog(parent)
    {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
        // Qt's dialog turns its button off for a name it cannot find, after each change
        // of the name; this comes after its own check and turns it on for such a folder.
        if (auto *typed = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            connect(typed, &QLineEdit::textChanged, this, &FolderDialog::allowFolderOnDisk);
    }

    // Before each use: the caption, and nothing chosen yet.
    void prepare(const QString &caption)
    {
        setWindowTitle(caption);
        onDisk.clear();
        if (auto *typed = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            typed->clear();
    }

    QString chosenFolder() const { return onDisk.isEmpty() ? selectedFiles().value(0) : onDisk; }

    void accept() override
    {
        if (const QString found = folderOnDisk(); !found.isEmpty()) {
            onDisk = found;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    // The folder the typed name stands for by its own bytes; empty when it is not one
    // of those, or when Qt finds it as it is.
    QString folderOnDisk() const
    {
        const QString typed = selectedFiles().value(0);
        const ChosenFileName found = fileNameOnDisk(typed);
        return !found.ambiguous && found.path != typed && isFolder(found.path) ? found.path : QString();
    }

    void allowFolderOnDisk()
    {
        auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (buttons && buttons->button(QDialogButtonBox::Open) && !folderOnDisk().isEmpty())
            buttons->button(QDialogButtonBox::Open)->setEnabled(true);
    }

    QString onDisk;
};

} // namespace

std::optional<QString> QtDialogs::selectDirectory(QWidget *parent, const QString &caption)
{
    FolderDialog &dialog = keptDialog<FolderDialog>(folderDialogs, parent);
    dialog.prepare(caption);
    if (runKept(dialog) != QDialog::Accepted)
        return std::nullopt;
    const QString folder = dialog.chosenFolder();
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace orvik
