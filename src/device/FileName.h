// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QString>
#include <QStringDecoder>

#include "formats/TextCodec.h"
#include "formats/Utf8.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

namespace orvik {

// A file name as the file system holds it is a string of bytes; the player carries it as a
// QString. Names in valid UTF-8 decode as usual. A byte that is not part of valid UTF-8
// (a Windows-1251 name copied from an old disk, say) becomes the lone surrogate
// U+DC00 + byte: it shows as a replacement character, and encodeFileName() gives the very
// byte back, so such a file can still be opened, tagged and saved into a playlist.
//
// Every path that reaches the file system goes through encodeFileName(); every name read
// from it (a directory listing, a playlist line) through decodeFileName(). Thread-safe.
inline QString decodeFileName(QByteArrayView bytes)
{
    // Most names are ASCII: each byte is its character, widened without a UTF-8 check or
    // decode (a third of the work of a 100,000-line playlist). The bytes are OR-ed a word
    // at a time and tested once.
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t size = std::size_t(bytes.size());
    std::uint64_t high = 0;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t eightBytes;
        std::memcpy(&eightBytes, data + at, 8);
        high |= eightBytes;
    }
    for (; at < size; ++at)
        high |= data[at];
    if ((high & 0x8080808080808080u) == 0)
        return QString::fromLatin1(bytes);
    // Nearly every other name is valid UTF-8, where Qt's own decoder gives the same and is
    // many times faster than the loop below. A name may begin with U+FEFF (EF BB BF), which
    // QString::fromUtf8 takes for a byte-order mark and drops: it is kept as a character.
    if (bytes.isValidUtf8()) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(bytes);
    }
    QString name;
    name.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            name.append(QChar(char16_t(b)));
            ++i;
            continue;
        }
        const int length = int(formats::utf8SequenceLength(p + i, std::size_t(n - i)));
        if (length == 0) {
            name.append(QChar(char16_t(0xDC00 + b)));
            ++i;
            continue;
        }
        char32_t code = b & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (p[i + k] & 0x3F);
        // Not QString::fromUcs4, which drops a U+FEFF as it would a byte-order mark.
        if (QChar::requiresSurrogates(code)) {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        } else {
            name.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return name;
}

inline QByteArray encodeFileName(const QString &name)
{
    // Without escaped bytes (and so without any lone surrogate) this is plain UTF-8.
    const bool escapes = std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
    if (!escapes)
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name.at(i).unicode();
        if (u < 0x80) {
            bytes.append(char(u));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            const char32_t code = QChar::surrogateToUcs4(u, name.at(i + 1).unicode());
            bytes.append(char(0xF0 | (code >> 18)));
            bytes.append(char(0x80 | ((code >> 12) & 0x3F)));
            bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
            bytes.append(char(0x80 | (code & 0x3F)));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            bytes.append(char(u - 0xDC00)); // an escaped byte: give it back as it was
        } else if (u < 0x800) {
            bytes.append(char(0xC0 | (u >> 6)));
            bytes.append(char(0x80 | (u & 0x3F)));
        } else {
            bytes.append(char(0xE0 | (u >> 12)));
            bytes.append(char(0x80 | ((u >> 6) & 0x3F)));
            bytes.append(char(0x80 | (u & 0x3F)));
        }
    }
    return bytes;
}

// A file name as the user reads it, for the windows to show: each part of the path that
// holds bytes that are not UTF-8 has them read in the code page they read in, by the rule
// tags are read by (formats::guessCodePage): "\xcf\xe5\xf1\xed\xff.mp3" shows as
// "Песня.mp3". Never a name to open: the bytes are what names the file.
inline QString readableFileName(const QString &name)
{
    const auto escaped = [](char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; };
    // A low surrogate after a high one is half of a character, not an escaped byte.
    const auto escapeAt = [&](const QString &text, qsizetype i) {
        return escaped(text.at(i).unicode()) && (i == 0 || !text.at(i - 1).isHighSurrogate());
    };
    bool any = false;
    for (qsizetype i = 0; i < name.size() && !any; ++i)
        any = escapeAt(name, i);
    if (!any)
        return name;
    QStringList parts = name.split(QLatin1Char('/'));
    for (QString &part : parts) {
        // The page is guessed from the part's escaped bytes among its ASCII; its other
        // characters (valid UTF-8 on the disk) stand aside as blanks and stay as they are.
        std::string bytes;
        bool escapes = false;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const char16_t u = part.at(i).unicode();
            const bool byte = escapeAt(part, i);
            escapes = escapes || byte;
            bytes += byte ? char(u - 0xDC00) : u < 0x80 ? char(u) : ' ';
        }
        if (!escapes)
            continue;
        const formats::CodePage page = formats::guessCodePage(bytes);
        QString readable;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (escapeAt(part, i))
                readable += QString::fromStdString(formats::singleByteToUtf8(std::string(1, bytes[std::size_t(i)]), page));
            else
                readable += part.at(i);
        }
        part = readable;
    }
    return parts.join(QLatin1Char('/'));
}

// name made absolute against the current folder, with "." and ".." resolved; both keep
// their own bytes (QFileInfo::absoluteFilePath turns escaped bytes into others, and
// QDir::currentPath reads a folder's name lossily).
inline QString absoluteFileName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here))
        return name;
    return QDir::cleanPath(decodeFileName(here) + QLatin1Char('/') + name);
}

} // namespace orvik
