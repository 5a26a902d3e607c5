// SPDX-License-Identifier: GPL-3.0-or-later
// What a font makes of captions, learned from its shaping. A caption it calls known is drawn
// from the learned glyphs, so its glyphs, their positions and its advance must be the ones
// the font's own shaping of the whole caption gives; a caption with a pair that the font
// kerns or joins, or with a character not learned, is not known; and the elapsed time is
// known throughout after its first change.
#include "TestMain.h"

#include "toolkit/Fonts.h"
#include "toolkit/LineGlyphs.h"

#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTextLayout>

using namespace orvik;

namespace {

// The caption as QPainter::drawText lays it out: one line of the font's shaping, the pen
// positions from the origin on the baseline.
struct Shaped {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

Shaped shaped(const QFont &font, const QString &caption)
{
    QTextLayout layout(caption, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Shaped line;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        line.font = run.rawFont();
        line.glyphs += run.glyphIndexes();
        for (const QPointF &p : run.positions())
            line.positions.append(p - QPointF(0, layout.lineAt(0).ascent()));
    }
    return line;
}

QStringList elapsedTimes()
{
    QStringList times;
    for (int seconds = 0; seconds < 100 * 60; ++seconds)
        times.append(QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    return times;
}

QString printableAscii()
{
    QString ascii;
    for (char16_t c = 0x20; c <= 0x7e; ++c)
        ascii += QChar(c);
    return ascii;
}

// Liberation Sans stands in for Tahoma and Arial here. At 13 px it kerns "AV", "To", "VA"
// and " A", and not "Wa"; DejaVu Sans kerns "Wa" and joins "fi", "fl" and "ff".
QFont elapsedFont() { return fonts::pixelFont(QStringLiteral("Tahoma"), 13, true); }
QFont liberation() { return fonts::pixelFont(QStringLiteral("Liberation Sans"), 13); }
QFont dejaVu() { return fonts::pixelFont(QStringLiteral("DejaVu Sans"), 13); }

} // namespace

class LineGlyphsTest : public QObject {
    Q_OBJECT

    static void compareWithShaping(const LineGlyphs &glyphs, const QFont &font, const QString &caption)
    {
        const std::optional<QGlyphRun> run = glyphs.run(caption);
        QVERIFY2(run, qPrintable(caption));
        const Shaped expected = shaped(font, caption);
        QVERIFY2(run->rawFont() == expected.font, qPrintable(caption));
        QCOMPARE(run->glyphIndexes(), expected.glyphs);
        QCOMPARE(run->positions(), expected.positions);
        QCOMPARE(glyphs.advance(caption), std::optional<qreal>(QFontMetricsF(font).horizontalAdvance(caption)));
    }

private slots:
    void knownCaptionsAreTheFontsShaping_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QStringList>("learned");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("unknown");
        QTest::newRow("the elapsed time after its first change")
            << elapsedFont() << QStringList{"0:01"} << elapsedTimes() << QStringList{"0:0x", "-0:01", "", "0:01 "};
        QTest::newRow("kerned pairs, Liberation Sans")
            << liberation() << QStringList{"AVTo Wa"} << QStringList{"Wa", "aW", "oT", "VV", "W aT", "a  W"}
            << QStringList{"AV", "To", "VA", " A", "Wa To", "aVA"};
        QTest::newRow("ligatures and kerning, DejaVu Sans")
            << dejaVu() << QStringList{"fil Wa"} << QStringList{"if", "li", "lf", "aW", "a lif"}
            << QStringList{"fi", "fl", "ff", "Wa", "iffi"};
        QTest::newRow("a caption learned in two parts")
            << liberation() << QStringList{"ab", "yz"} << QStringList{"abyz", "zyba", "azby", "bb"}
            << QStringList{"abc"};
    }
    void knownCaptionsAreTheFontsShaping()
    {
        QFETCH(QFont, font);
        QFETCH(QStringList, learned);
        QFETCH(QStringList, known);
        QFETCH(QStringList, unknown);
        LineGlyphs glyphs(font);
        for (const QString &caption : learned)
            glyphs.learn(caption);
        for (const QString &caption : known) {
            compareWithShaping(glyphs, font, caption);
            if (QTest::currentTestFailed())
                return;
        }
        for (const QString &caption : unknown) {
            QVERIFY2(!glyphs.run(caption), qPrintable(caption));
            QVERIFY2(!glyphs.advance(caption), qPrintable(caption));
        }
    }

    // With all of printable ASCII learned, captions drawn at random: whatever is known is
    // what the font's shaping makes of it, kerning, ligatures and all.
    void anyKnownCaptionIsTheFontsShaping_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("Liberation Sans bold, the elapsed time's") << elapsedFont();
        QTest::newRow("Liberation Sans") << liberation();
        QTest::newRow("DejaVu Sans") << dejaVu();
    }
    void anyKnownCaptionIsTheFontsShaping()
    {
        QFETCH(QFont, font);
        const QString ascii = printableAscii();
        LineGlyphs glyphs(font);
        glyphs.learn(ascii);
        QRandomGenerator random(13);
        int known = 0;
        for (int i = 0; i < 2000; ++i) {
            QString caption;
            for (int length = random.bounded(1, 13); length > 0; --length)
                caption += ascii[random.bounded(int(ascii.size()))];
            if (!glyphs.run(caption))
                continue;
            ++known;
            compareWithShaping(glyphs, font, caption);
            if (QTest::currentTestFailed())
                return;
        }
        // Most pairs of a font are plain: most captions are known.
        QVERIFY2(known > 1000, qPrintable(QString::number(known)));
    }
};

ORVIK_TEST_MAIN(LineGlyphsTest)
#include "tst_lineglyphs.moc"
