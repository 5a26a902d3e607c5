// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builders for the small ID3 tags the tests write: each returns the bytes a tagger would
// put in a file, so a test reads like the tag it describes.

#include "formats/TextCodec.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <span>

namespace orvik::test {

inline QByteArray syncsafe32(quint32 value)
{
    QByteArray b(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 7)
        b[i] = char(value & 0x7F);
    return b;
}

inline QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        b[i] = char(value & 0xFF);
    return b;
}

// A text frame's content: the encoding byte followed by the encoded text.
inline QByteArray textContent(int encoding, const QByteArray &text) { return char(encoding) + text; }

inline QByteArray utf16(const QString &text, bool bigEndianOrder, bool withBom)
{
    QByteArray b;
    if (withBom)
        b += bigEndianOrder ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        b += bigEndianOrder ? hi : lo;
        b += bigEndianOrder ? lo : hi;
    }
    return b;
}

// Frames of each version: 2.2 has three-letter IDs and 3-byte sizes, 2.3 plain 32-bit
// sizes and two flag bytes, 2.4 syncsafe sizes.
inline QByteArray frame22(const char *id, const QByteArray &content)
{
    return QByteArray(id, 3) + bigEndian(quint32(content.size()), 3) + content;
}
inline QByteArray frame23(const char *id, const QByteArray &content, quint16 flags = 0)
{
    return QByteArray(id, 4) + bigEndian(quint32(content.size()), 4) + bigEndian(flags, 2) + content;
}
inline QByteArray frame24(const char *id, const QByteArray &content, quint16 flags = 0)
{
    return QByteArray(id, 4) + syncsafe32(quint32(content.size())) + bigEndian(flags, 2) + content;
}
inline QByteArray textFrame(int version, const char *id, const QByteArray &content)
{
    return version == 2 ? frame22(id, content) : version == 3 ? frame23(id, content) : frame24(id, content);
}

// The header and body of a tag; the header's size is the body's unless one is given.
inline QByteArray id3v2(int version, const QByteArray &body, quint8 flags = 0, qint64 claimedSize = -1)
{
    return QByteArray("ID3") + char(version) + char(0) + char(flags)
           + syncsafe32(quint32(claimedSize < 0 ? body.size() : claimedSize)) + body;
}

// A 0x00 after every 0xFF, and after a 0xFF at the very end.
inline QByteArray unsynchronised(const QByteArray &bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (uchar(bytes[i]) == 0xFF
            && (i + 1 == bytes.size() || uchar(bytes[i + 1]) == 0x00 || (uchar(bytes[i + 1]) & 0xE0) == 0xE0))
            out += '\0';
    }
    return out;
}

// A 128-byte ID3v1 block; fields shorter than their width are padded with pad.
inline QByteArray id3v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album, const QByteArray &year,
                        quint8 genre, char pad = '\0')
{
    const auto field = [pad](const QByteArray &text, int width) { return text.left(width).leftJustified(width, pad); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field({}, 30) + char(genre);
}

// Text as a tagger on a Russian (Windows-1251) or a Western (Windows-1252) system writes
// it: ASCII, the Russian letters, Latin-1's letters, and the punctuation both pages share.
inline QByteArray codePageBytes(const QString &text, orvik::formats::CodePage page)
{
    const bool russian = page == orvik::formats::CodePage::Windows1251;
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (russian && u >= u'А' && u <= u'я')
            out += char(0xC0 + (u - u'А'));
        else if (russian && (u == u'Ё' || u == u'ё'))
            out += u == u'Ё' ? '\xA8' : '\xB8';
        else if (!russian && u >= 0xA0 && u <= 0xFF)
            out += char(u);
        else if (!russian && (u == u'Œ' || u == u'œ'))
            out += u == u'Œ' ? '\x8C' : '\x9C';
        else if (u == u'–' || u == u'’')
            out += u == u'–' ? '\x96' : '\x92';
        else if (u == u'«' || u == u'»')
            out += u == u'«' ? '\xAB' : '\xBB';
        else
            qFatal("codePageBytes: no byte for U+%04X", unsigned(u));
    }
    return out;
}

inline std::span<const std::uint8_t> bytesOf(const QByteArray &b)
{
    return {reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size())};
}

} // namespace orvik::test
