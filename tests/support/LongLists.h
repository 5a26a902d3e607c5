// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ScriptedDialogs.h"

#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/PlaylistFiles.h"

#include <QByteArray>
#include <QStringList>

namespace orvik::test {

// A plain playlist of exactly `bytes` bytes: entries "/m/NNNNNNNN.mp3", CR LF after each,
// and what is left over as a last entry of letters with no line end.
inline QByteArray plainListOf(qint64 bytes)
{
    QByteArray text;
    text.reserve(bytes);
    for (int i = 0; text.size() + 17 <= bytes; ++i)
        text += QByteArray("/m/") + QByteArray::number(i).rightJustified(8, '0') + ".mp3\r\n";
    text += QByteArray(bytes - text.size(), 'x');
    return text;
}

// A list long enough to be read aside.
inline QByteArray longList() { return plainListOf(orvik::kReadOnTheSpot + 17 * 100); }

inline QStringList entriesOf(const QByteArray &plain)
{
    QStringList entries = QString::fromLatin1(plain).split(QStringLiteral("\r\n"));
    if (entries.last().isEmpty())
        entries.removeLast();
    return entries;
}

// The Load command choosing file, the way the playlist window's button runs it. For tests
// that link the windows.
inline void loadWithTheButton(const PlayerWindows &windows, ScriptedDialogs &dialogs, const QString &file)
{
    dialogs.answerFile(file);
    ErrorHandler::run([&] { windows.PlaylistF()->SpeedButton4Click(); });
}

} // namespace orvik::test
