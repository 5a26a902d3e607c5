// SPDX-License-Identifier: GPL-3.0-or-later
// The skin's pictures as the widgets get them, at a device pixel ratio of 1 and of 2: their
// sizes, sharpness and the keyed glyphs' clean edges, and a picture drawn pixel for pixel.
#include "TestMain.h"
#include "WidgetPainting.h"

#include "toolkit/Picture.h"
#include "toolkit/Skin.h"

#include <algorithm>

using namespace orvik;
using namespace orvik::test;

namespace {

// Tinted towards the magenta key: what anti-aliasing leaves on a keyed glyph's edge.
bool pinkish(QRgb c) { return std::min(qRed(c), qBlue(c)) - qGreen(c) > 25; }

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    // ---- The skin's pictures ----------------------------------------------------------

    void picturesHaveTheSkinsSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        const QList<std::pair<const char *, QSize>> pictures{
            {"strip-left-cap", {6, 19}},    {"strip-menu", {20, 19}},       {"strip-band", {1, 19}},
            {"strip-transition", {18, 19}}, {"strip-middle", {2, 19}},      {"strip-minimise", {19, 19}},
            {"strip-maximise", {17, 19}},   {"strip-restore", {17, 19}},    {"strip-close", {18, 19}},
            {"strip-right-cap", {6, 19}},   {"edge-left", {6, 1}},          {"edge-right", {6, 1}},
            {"edge-bottom", {1, 6}},        {"corner-bottom-left", {6, 6}}, {"corner-bottom-right", {6, 6}},
            {"button-previous", {84, 21}},  {"button-play", {84, 21}},      {"button-next", {84, 21}},
            {"button-eject", {84, 21}},     {"button-folder", {16, 16}},    {"button-playlist", {16, 16}},
            {"button-pause", {16, 16}},     {"button-mute", {68, 17}},      {"slider-ruler", {230, 12}},
            {"slider-thumbs", {36, 10}},    {"playlist-add", {16, 16}},     {"playlist-delete", {16, 16}},
            {"playlist-clear", {20, 23}},   {"playlist-load", {16, 16}},    {"playlist-save", {16, 15}},
            {"icon", {256, 256}},
        };
        for (const auto &[name, size] : pictures)
            QTest::newRow(name) << QString::fromLatin1(name) << size;
    }
    void picturesHaveTheSkinsSizes()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        for (qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = skin::picture(name, ratio);
            QVERIFY(!pixmap.isNull());
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
            QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(size));
            QCOMPARE(pixmap.size(), size * ratio);
        }
    }

    void aMissingPictureIsNull()
    {
        QVERIFY(skin::picture(QStringLiteral("no-such-picture"), 1).isNull());
        QVERIFY(skin::picture(QStringLiteral("no-such-picture"), QSize(10, 10), 1).isNull());
        QVERIFY(skin::keyedGlyph(QStringLiteral("no-such-picture"), 1).isNull());
    }

    // A picture drawn for a larger size is drawn anew, not scaled up: at a ratio of 2 the
    // ruler's outline is still one device pixel, and a size of its own keeps it so.
    void largerDrawingsKeepThinLines()
    {
        const auto darkRows = [](const QImage &image, int column) {
            int rows = 0;
            for (int y = 0; y < image.height(); ++y)
                rows += qBlue(image.pixel(column, y)) < 90 && qAlpha(image.pixel(column, y)) > 200;
            return rows;
        };
        const QImage one = skin::picture(QStringLiteral("slider-ruler"), 1).toImage();
        const QImage two = skin::picture(QStringLiteral("slider-ruler"), 2).toImage();
        const QImage sized = skin::picture(QStringLiteral("slider-ruler"), QSize(121, 11), 2).toImage();
        QCOMPARE(sized.size(), QSize(242, 22));
        // Top outline plus the dark top of the groove: the same number of device pixels
        // whatever the scale, where a scaled-up picture would double them.
        const int atOne = darkRows(one, 115);
        QVERIFY(atOne > 0);
        QVERIFY(darkRows(two, 230) < 2 * atOne + 1);
        QVERIFY(darkRows(two, 230) > atOne);
        QVERIFY(std::abs(darkRows(sized, 121) - darkRows(two, 230)) <= 2);
    }

    void keyedGlyphsLeaveNoFringe_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("curved"); // not only whole-pixel straight edges
        QTest::newRow("plus") << "playlist-add" << false;
        QTest::newRow("minus") << "playlist-delete" << false;
        QTest::newRow("broom") << "playlist-clear" << true;
        QTest::newRow("opened folder") << "playlist-load" << true;
        QTest::newRow("floppy disk") << "playlist-save" << true;
    }
    void keyedGlyphsLeaveNoFringe()
    {
        QFETCH(QString, name);
        QFETCH(bool, curved);
        for (qreal ratio : {1.0, 2.0}) {
            const QImage keyed = skin::keyedGlyph(name, ratio).toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(keyed.devicePixelRatio(), ratio);
            const QRgb key = keyed.pixel(0, keyed.height() - 1);
            QCOMPARE(QColor(key), QColor(255, 0, 255));
            int drawn = 0;
            int fringe = 0;
            for (int y = 0; y < keyed.height(); ++y)
                for (int x = 0; x < keyed.width(); ++x) {
                    const QRgb c = keyed.pixel(x, y);
                    drawn += c != key;
                    fringe += c != key && pinkish(c);
                }
            QCOMPARE(fringe, 0);
            QVERIFY(drawn > keyed.width() * keyed.height() / 5);
            if (!curved)
                continue;
            // Drawn plainly, the same source does blend into its background.
            const QImage plain = skin::picture(name, ratio).toImage();
            int blended = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    blended += plain.pixel(x, y) != key && pinkish(plain.pixel(x, y));
            QVERIFY(blended > 0);
        }
    }

    void iconComesInEveryUsualSize()
    {
        const QIcon icon = skin::icon();
        for (int side : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY(icon.availableSizes().contains(QSize(side, side)));
            const QImage image = icon.pixmap(QSize(side, side)).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            // The yellow play triangle sits in the middle at every size.
            const QColor middle = image.pixelColor(side / 2, side / 2);
            QVERIFY2(middle.red() > 200 && middle.green() > 150 && middle.blue() < 100, qPrintable(middle.name()));
        }
    }

    // ---- Picture ------------------------------------------------------------------------

    void pictureIsDrawnPixelForPixel_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 2") << 2.0;
    }
    void pictureIsDrawnPixelForPixel()
    {
        QFETCH(qreal, ratio);
        auto panel = parentPanel();
        auto *picture = new Picture(panel.get());
        picture->resize(20, 19);
        const QPixmap menu = skin::picture(QStringLiteral("strip-menu"), ratio);
        picture->setPicture(menu);
        QCOMPARE(render(picture, ratio), menu.toImage().convertToFormat(QImage::Format_RGB32));
        // A picture smaller than its control leaves the rest to what is under it.
        picture->resize(30, 19);
        const QImage wider = render(picture, ratio);
        QCOMPARE(wider.pixelColor(int(25 * ratio), int(9 * ratio)), kParent);
    }

    void stretchedPictureRepeatsItsSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("band sideways") << "strip-band" << QSize(105, 19) << 1.0;
        QTest::newRow("band sideways, ratio 2") << "strip-band" << QSize(105, 19) << 2.0;
        QTest::newRow("middle sideways") << "strip-middle" << QSize(207, 19) << 1.0;
        QTest::newRow("edge downwards") << "edge-left" << QSize(6, 110) << 1.0;
        QTest::newRow("edge downwards, ratio 2") << "edge-right" << QSize(6, 775) << 2.0;
        QTest::newRow("bottom sideways, ratio 2") << "edge-bottom" << QSize(404, 6) << 2.0;
    }
    void stretchedPictureRepeatsItsSource()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(qreal, ratio);
        auto panel = parentPanel();
        auto *picture = new Picture(panel.get());
        picture->resize(size);
        picture->setStretch(true);
        const QImage source = skin::picture(name, ratio).toImage().convertToFormat(QImage::Format_RGB32);
        picture->setPicture(QPixmap::fromImage(source));
        const QImage shown = render(picture, ratio);
        QCOMPARE(shown.size(), size * ratio);
        // Every device pixel is one of the source's, in its own row (stretched sideways) or
        // column (stretched downwards): nothing is smoothed into a new colour.
        const bool sideways = source.width() <= 2 * ratio;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y);
                const QRgb expected = sideways
                                          ? source.pixel(std::min(source.width() - 1, x * source.width() / shown.width()), y)
                                          : source.pixel(x, std::min(source.height() - 1, y * source.height() / shown.height()));
                if (c != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(QColor(c).name(), QColor(expected).name())));
            }
    }
};

ORVIK_TEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
