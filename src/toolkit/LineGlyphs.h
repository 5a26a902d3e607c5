// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QStringView>

#include <array>
#include <bitset>
#include <optional>
#include <utility>

namespace orvik {

// What one font makes of one-line captions of printable ASCII, learned from its shaping, so
// that a new caption of characters already seen is drawn and measured without shaping it
// again (harfbuzz, and FreeType's hinting interpreter for the hinted advances: most of what
// the elapsed time's tick cost before).
//
// A caption is known when each of its characters is learned (its glyph and its advance, as
// the character shaped on its own gives them) and each pair of adjacent characters is known
// to be plain: shaped together, the pair gives exactly the two glyphs at the two advances,
// with no kerning, ligature or substitution. The font's shaping of a known caption gives its
// characters' glyphs, each at the sum of the advances before it: the glyph run drawn here.
// Any other caption is the font's to shape, and teaches what it can (learn()).
//
// Main thread only: the font engines behind it are the GUI thread's.
class LineGlyphs {
public:
    // The font as resolved for the widget it draws on (QFont(font, widget)).
    explicit LineGlyphs(const QFont &resolved);

    // The font's ascent, QLabel's baseline below the top of its line.
    qreal ascent() const { return fontAscent; }

    // The glyphs of a known caption, the first at the origin on the baseline; nothing for a
    // caption that is not known.
    std::optional<QGlyphRun> run(QStringView caption) const;
    // The advance of a known caption, which QFontMetricsF gives it; nothing for one that is
    // not known.
    std::optional<qreal> advance(QStringView caption) const;

    // Learns the new characters of a printable ASCII caption, and with them every digit when
    // it has one (a number that changes brings the other digits soon), and checks each
    // ordered pair of learned characters not checked yet: most in one shaping of a string in
    // which each such pair stands side by side, the rest pair by pair. A character that the
    // font does not shape into one glyph of its own is never learned and never asked again.
    void learn(QStringView caption);

private:
    static constexpr char16_t kFirst = 0x20;
    static constexpr int kCount = 0x7f - kFirst;
    using Pair = std::pair<int, int>;

    template <typename Each>
    bool walk(QStringView caption, Each &&each) const;
    void check(const QList<Pair> &pairs);
    void setPlain(Pair pair, bool isPlain);

    QFont font;
    qreal fontAscent;
    // The font engine that shaped what was learned (the font's own, never a fallback).
    QRawFont raw;
    std::array<quint32, kCount> glyph{};
    // In 1/64 pixel, the unit of the font engine's advances, so that sums are exact.
    std::array<int, kCount> width{};
    std::bitset<kCount> learned;
    std::bitset<kCount> refused;
    // By first * kCount + second.
    std::bitset<kCount * kCount> checked;
    std::bitset<kCount * kCount> plain;
};

} // namespace orvik
