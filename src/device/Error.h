// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

namespace orvik {

// Every failure the player reports to the user is an Error: it carries the text the
// default error box shows (see ErrorHandler).
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// Raised by the playlist box when an index names no entry.
class ListIndexError : public Error {
public:
    explicit ListIndexError(int index) : Error(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

} // namespace orvik
