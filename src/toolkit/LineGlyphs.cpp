// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineGlyphs.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace orvik {

namespace {

int fixed(qreal pixels) { return qRound(pixels * 64); }

// One line of text as the font shapes it: its glyphs, their pen positions (x, in 1/64 px)
// and the line's advance.
struct Shaped {
    QRawFont font;
    QList<quint32> glyphs;
    QList<int> x;
    int advance = 0;
};

// `text` shaped on one line as QPainter::drawText shapes it; with `piece` > 0, every `piece`
// characters on their own: a format boundary ends the run that harfbuzz shapes, so a
// piece is shaped as if it stood alone. Nothing when the glyphs do not all come from one
// font, or stand off the baseline.
std::optional<Shaped> shape(const QFont &font, const QString &text, int piece = 0)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    if (piece > 0) {
        QList<QTextLayout::FormatRange> pieces;
        for (int i = 0; i < text.size(); i += piece)
            pieces.append({i, piece, QTextCharFormat()});
        layout.setFormats(pieces);
    }
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return std::nullopt;
    Shaped shaped;
    shaped.font = runs.front().rawFont();
    shaped.glyphs = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    for (const QPointF &p : positions) {
        if (fixed(p.y()) != fixed(positions.front().y()))
            return std::nullopt;
        shaped.x.append(fixed(p.x()));
    }
    shaped.advance = fixed(line.horizontalAdvance());
    return shaped;
}

} // namespace

LineGlyphs::LineGlyphs(const QFont &resolved) : font(resolved), fontAscent(QFontMetricsF(resolved).ascent()) {}

template <typename Each>
bool LineGlyphs::walk(QStringView caption, Each &&each) const
{
    if (caption.isEmpty())
        return false;
    int previous = -1;
    for (const QChar c : caption) {
        const int at = c.unicode() - kFirst;
        if (at < 0 || at >= kCount || !learned[at] || (previous >= 0 && !plain[previous * kCount + at]))
            return false;
        each(at);
        previous = at;
    }
    return true;
}

std::optional<QGlyphRun> LineGlyphs::run(QStringView caption) const
{
    // A caption that is not known is not built.
    if (!walk(caption, [](int) {}))
        return std::nullopt;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(caption.size());
    positions.reserve(caption.size());
    int x = 0;
    walk(caption, [&](int at) {
        glyphs.append(glyph[at]);
        positions.append(QPointF(x / 64.0, 0));
        x += width[at];
    });
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}

std::optional<qreal> LineGlyphs::advance(QStringView caption) const
{
    int x = 0;
    if (!walk(caption, [&](int at) { x += width[at]; }))
        return std::nullopt;
    return x / 64.0;
}

void LineGlyphs::learn(QStringView caption)
{
    std::bitset<kCount> fresh;
    for (const QChar c : caption) {
        const int at = c.unicode() - kFirst;
        if (at < 0 || at >= kCount)
            return;
        fresh.set(at);
        if (c.isDigit())
            for (char16_t digit = u'0'; digit <= u'9'; ++digit)
                fresh.set(digit - kFirst);
    }
    fresh &= ~(learned | refused);
    if (fresh.none())
        return;

    QString alone;
    for (int at = 0; at < kCount; ++at)
        if (fresh[at])
            alone += QChar(char16_t(kFirst + at));
    const std::optional<Shaped> shaped = shape(font, alone, 1);
    if (!shaped || shaped->glyphs.size() != alone.size() || (raw.isValid() && shaped->font != raw)) {
        refused |= fresh;
        return;
    }
    raw = shaped->font;
    for (qsizetype i = 0; i < alone.size(); ++i) {
        const int at = alone[i].unicode() - kFirst;
        glyph[at] = shaped->glyphs[i];
        width[at] = (i + 1 < alone.size() ? shaped->x[i + 1] : shaped->advance) - shaped->x[i];
    }
    learned |= fresh;

    QList<Pair> pairs;
    for (int first = 0; first < kCount; ++first)
        for (int second = 0; learned[first] && second < kCount; ++second)
            if (learned[second] && !checked[first * kCount + second])
                pairs.append({first, second});
    check(pairs);
}

// The pairs side by side in one string. Where it comes back glyph for glyph, a pair whose
// glyphs and advances are the learned ones is plain; one that is not may owe it to its
// neighbours (a pair kerned across the junction), and is checked on its own. Where a
// ligature or a substitution changes the count of glyphs, either half is checked apart.
void LineGlyphs::check(const QList<Pair> &pairs)
{
    if (pairs.isEmpty())
        return;
    QString text;
    text.reserve(2 * pairs.size());
    for (const auto &[first, second] : pairs) {
        text.append(QChar(char16_t(kFirst + first)));
        text.append(QChar(char16_t(kFirst + second)));
    }
    const std::optional<Shaped> shaped = shape(font, text);
    if (!shaped || shaped->font != raw || shaped->glyphs.size() != text.size()) {
        if (pairs.size() == 1) {
            setPlain(pairs.front(), false);
        } else {
            check(pairs.first(pairs.size() / 2));
            check(pairs.sliced(pairs.size() / 2));
        }
        return;
    }
    QList<Pair> suspects;
    for (qsizetype k = 0; k < pairs.size(); ++k) {
        const auto [first, second] = pairs[k];
        const qsizetype i = 2 * k;
        const int end = i + 2 < text.size() ? shaped->x[i + 2] : shaped->advance;
        const bool isPlain = shaped->glyphs[i] == glyph[first] && shaped->glyphs[i + 1] == glyph[second]
                             && shaped->x[i + 1] - shaped->x[i] == width[first]
                             && end - shaped->x[i + 1] == width[second];
        if (isPlain || pairs.size() == 1)
            setPlain(pairs[k], isPlain);
        else
            suspects.append(pairs[k]);
    }
    for (const Pair &pair : suspects)
        check({pair});
}

void LineGlyphs::setPlain(Pair pair, bool isPlain)
{
    const int at = pair.first * kCount + pair.second;
    checked.set(at);
    plain.set(at, isPlain);
}

} // namespace orvik
