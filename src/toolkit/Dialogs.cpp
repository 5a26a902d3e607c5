// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace orvik {

QStringList qtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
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

} // namespace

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
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, chooseSuffix);
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileDialogAnswer{dialog.selectedFiles().constFirst(), chosenType(dialog, filters)};
}

std::optional<QString> QtDialogs::selectDirectory(QWidget *parent, const QString &caption)
{
    const QString dir = QFileDialog::getExistingDirectory(parent, caption, QString(),
                                                          QFileDialog::ShowDirsOnly);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

} // namespace orvik
