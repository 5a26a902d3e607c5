// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include <QFileDialog>
#include <QRegularExpression>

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

std::optional<FileDialogAnswer> QtDialogs::fileDialog(QWidget *parent, const FileDialogRequest &request)
{
    QFileDialog dialog(parent);
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The name need not exist, and a save replaces an existing file without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = qtNameFilters(request.filter);
    dialog.setNameFilters(filters);
    // An index outside the list is ignored, which leaves the dialog's own initial choice. The
    // filters must already be set for the selection to find its entry.
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters[request.filterIndex]);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // indexOf() gives -1 for a filter not in the list, which becomes 0; of two identical filters
    // the first one's index is reported.
    return FileDialogAnswer{dialog.selectedFiles().constFirst(),
                            int(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
}

std::optional<QString> QtDialogs::selectDirectory(QWidget *parent, const QString &caption)
{
    const QString dir = QFileDialog::getExistingDirectory(parent, caption, QString(),
                                                          QFileDialog::ShowDirsOnly);
    // Qt returns an empty string on cancel.
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

} // namespace orvik
