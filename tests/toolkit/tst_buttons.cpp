// SPDX-License-Identifier: GPL-3.0-or-later
// How the skin's buttons paint, at a device pixel ratio of 1 and of 2: the glyph of each
// state on whole pixels, the flat bevel, and the outlines of the shaped controls.
#include "TestMain.h"
#include "WidgetPainting.h"

#include "toolkit/Picture.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/SpeedButton.h"

#include <QPainter>

using namespace orvik;
using namespace orvik::test;

namespace {

// One device pixel black, the next white: any resampling of it shows as grey.
QPixmap checker(QSize size, qreal ratio)
{
    // The size is in device pixels: a 21x21 glyph at ratio 2 gives a 42x42 image. The loops below
    // run over that full size, so the squares stay one device pixel wide at ratio 2 instead of
    // doubling.
    QImage image(size * ratio, QImage::Format_RGB32);
    // Pixel (0, 0) is black, and neighbours always differ. A glyph drawn one device pixel off to
    // one side or up or down therefore mismatches wherever it is compared, not just at its edges.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xffffffff : 0xff000000);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

} // namespace

// Each test puts a control on a fresh parent panel, brings it into a state, paints it with
// render() and compares single pixels of the image, so no window is ever shown. The panel's green
// is laid under the control first. Where a control paints nothing that green remains, which is how
// the tests recognise a keyed-out glyph or a missing frame. The _data functions supply the rows
// for the test of the same name, and their state strings are matched by prefix and suffix.
class ButtonsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- SpeedButton --------------------------------------------------------------------

    void buttonShowsTheGlyphOfItsState_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("shown");
        // The colours follow the order of the frames in the strip the test builds: up, disabled,
        // pressed, down. The two lists have to change together.
        const QColor up(Qt::red), disabled(Qt::gray), pressed(Qt::blue), down(Qt::yellow);
        QTest::newRow("up") << 4 << "up" << up;
        QTest::newRow("disabled") << 4 << "disabled" << disabled;
        QTest::newRow("pressed") << 4 << "pressed" << pressed;
        // The mouse button is still held here, but with the pointer outside the up glyph has to
        // come back.
        QTest::newRow("pressed, pointer gone off") << 4 << "pressed off" << up;
        QTest::newRow("down") << 4 << "down" << down;
        QTest::newRow("down and disabled") << 4 << "down disabled" << disabled;
        // A strip with too few frames falls back to its first one. With two images the down frame
        // is missing, and red is expected, not the neighbouring disabled frame.
        QTest::newRow("one image, disabled") << 1 << "disabled" << up;
        QTest::newRow("one image, down") << 1 << "down" << up;
        QTest::newRow("two images, down") << 2 << "down" << up;
    }
    void buttonShowsTheGlyphOfItsState()
    {
        QFETCH(int, images);
        QFETCH(QString, state);
        QFETCH(QColor, shown);
        auto panel = parentPanel();
        auto *button = new SpeedButton(panel.get());
        button->resize(23, 23);
        button->setGroupIndex(1);
        button->setAllowAllUp(true);
        const QList<QColor> colours{Qt::red, Qt::gray, Qt::blue, Qt::yellow};
        // The strip holds just the leading frames: two images give red and gray, 42 pixels wide.
        // The count passed along has to match, as it tells the button how to divide the strip.
        button->setGlyph(strip(colours.mid(0, images), QSize(21, 21)), images);
        // These checks are not exclusive. "down disabled" passes both this one and the next, and
        // "pressed off" gets its press before the move, so the order of the steps matters.
        if (state.startsWith(QLatin1String("down")))
            button->setDown(true);
        if (state.endsWith(QLatin1String("disabled")))
            button->setEnabled(false);
        if (state.startsWith(QLatin1String("pressed")))
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(11, 11));
        // (40, 40) lies outside the 23x23 button, and no release is sent.
        if (state == QLatin1String("pressed off"))
            QTest::mouseMove(button, QPoint(40, 40));
        // A centred 21-pixel frame covers 1 to 21, or 2 to 22 when sunken, so this point lies
        // inside it either way.
        QCOMPARE(render(button).pixelColor(12, 12), shown);
    }

    // The glyph is placed on whole pixels, centred or at its margin, one pixel further
    // down and right while the button is sunken.
    void glyphSitsOnWholePixels_data()
    {
        QTest::addColumn<QSize>("button");
        QTest::addColumn<QSize>("glyph");
        // -1 centres the glyph and 0 puts it at the left edge. Vertically it stays centred in both
        // cases.
        QTest::addColumn<int>("margin");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("centred") << QSize(23, 23) << QSize(21, 21) << -1 << false << QPoint(1, 1);
        // From 2 the 21-pixel glyph reaches pixel 22, the button's last column and row, where the
        // sunken bevel lies. The glyph has to be painted over the bevel to arrive intact.
        QTest::newRow("centred, down") << QSize(23, 23) << QSize(21, 21) << -1 << true << QPoint(2, 2);
        QTest::newRow("margin 0") << QSize(23, 23) << QSize(21, 21) << 0 << false << QPoint(0, 1);
        QTest::newRow("margin 0, down") << QSize(23, 23) << QSize(21, 21) << 0 << true << QPoint(1, 2);
        // (23 - 16) / 2 is 3.5, and the half pixel is dropped. Drawing at 3.5 would blur the
        // checker at ratio 1.
        QTest::newRow("odd leftover") << QSize(23, 23) << QSize(16, 16) << -1 << false << QPoint(3, 3);
        // The glyph is one row too tall. It starts at row 0, not at -1, and loses its last row at
        // the bottom.
        QTest::newRow("taller than the button") << QSize(23, 22) << QSize(20, 23) << -1 << false << QPoint(1, 0);
    }
    void glyphSitsOnWholePixels()
    {
        QFETCH(QSize, button);
        QFETCH(QSize, glyph);
        QFETCH(int, margin);
        QFETCH(bool, down);
        QFETCH(QPoint, topLeft);
        // Each ratio gets its own panel and button, so no state carries over. Positions scale with
        // it: topLeft (2, 2) becomes device pixel (4, 4) at ratio 2.
        for (qreal ratio : {1.0, 2.0}) {
            auto panel = parentPanel();
            auto *b = new SpeedButton(panel.get());
            b->resize(button);
            // At rest a flat button has no frame, so nothing covers the glyph's first column in
            // the row with margin 0.
            b->setFlat(true);
            b->setGroupIndex(1);
            b->setMargin(margin);
            b->setGlyph(checker(glyph, ratio));
            b->setDown(down);
            const QImage shown = render(b, ratio);
            // The checker arrives intact, one device pixel per pixel, from topLeft on.
            const QPoint origin = topLeft * ratio;
            // The second condition stops at the image's edge: of the 23-row glyph on the 22-row
            // button, rows 0 to 21 are compared at ratio 1.
            for (int y = 0; y < glyph.height() * ratio && origin.y() + y < shown.height(); ++y)
                for (int x = 0; x < glyph.width() * ratio && origin.x() + x < shown.width(); ++x) {
                    const QRgb expected = (x + y) % 2 ? 0xffffffff : 0xff000000;
                    // QFAIL leaves the test at the first wrong pixel. The ratio is a loop here and
                    // not a data row, so the message has to name it.
                    if (shown.pixel(origin.x() + x, origin.y() + y) != expected)
                        QFAIL(qPrintable(QStringLiteral("ratio %1: glyph pixel %2,%3 is off").arg(ratio).arg(x).arg(y)));
                }
        }
    }

    void glyphKeysOutItsBottomLeftColour_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("keyed") << true << 1.0;
        QTest::newRow("keyed, ratio 2") << true << 2.0;
        QTest::newRow("not keyed") << false << 1.0;
    }
    void glyphKeysOutItsBottomLeftColour()
    {
        QFETCH(bool, keyed);
        QFETCH(qreal, ratio);
        auto panel = parentPanel();
        auto *button = new SpeedButton(panel.get());
        button->resize(23, 22);
        button->setFlat(true);
        // Magenta with a white square in the middle.
        QImage glyph(QSize(16, 16) * ratio, QImage::Format_RGB32);
        glyph.fill(QColor(255, 0, 255));
        // The temporary painter ends with this statement, before the image is used again. The
        // ratio is not set yet, so the rectangle is in device pixels: 8 to 23 of 32 at ratio 2.
        QPainter(&glyph).fillRect(QRectF(QPointF(4, 4) * ratio, QSizeF(8, 8) * ratio), Qt::white);
        glyph.setDevicePixelRatio(ratio);
        button->setGlyph(QPixmap::fromImage(glyph), 1, keyed);
        const QImage shown = render(button, ratio);
        // The glyph starts at (3, 3): (23 - 16) / 2 rounded down, and (22 - 16) / 2. Its white
        // square thus covers 7 to 14, (4, 4) is magenta near its top left corner, and (4, 18) is
        // in its bottom row.
        QCOMPARE(shown.pixelColor(QPoint(11, 11) * ratio), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(QPoint(4, 4) * ratio), keyed ? kParent : QColor(255, 0, 255));
        QCOMPARE(shown.pixelColor(QPoint(4, 18) * ratio), keyed ? kParent : QColor(255, 0, 255));
    }

    // A flat button lies on the skin: no frame at rest, a raised bevel under the pointer,
    // a sunken one while pressed or down.
    void flatButtonBevel_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("topLeft"); // -1 darker than the skin, 0 the skin, 1 lighter
        QTest::addColumn<int>("bottomRight");
        QTest::newRow("at rest") << "rest" << 0 << 0;
        QTest::newRow("pointer over it") << "hover" << 1 << -1;
        QTest::newRow("pressed") << "pressed" << -1 << 1;
        QTest::newRow("down") << "down" << -1 << 1;
        QTest::newRow("disabled, pointer over it") << "hover disabled" << 0 << 0;
    }
    void flatButtonBevel()
    {
        QFETCH(QString, state);
        QFETCH(int, topLeft);
        QFETCH(int, bottomRight);
        for (qreal ratio : {1.0, 2.0}) {
            auto panel = parentPanel();
            auto *button = new SpeedButton(panel.get());
            button->resize(23, 23);
            button->setFlat(true);
            button->setGroupIndex(1);
            // Disabling comes first, so the enter event below reaches a button that is already
            // disabled and must not raise it.
            if (state.endsWith(QLatin1String("disabled")))
                button->setEnabled(false);
            if (state.startsWith(QLatin1String("hover"))) {
                // The panel is never shown, so no real pointer can enter the button; the event is
                // sent to it directly.
                QEnterEvent enter(QPointF(11, 11), QPointF(11, 11), QPointF(11, 11));
                QCoreApplication::sendEvent(button, &enter);
            }
            if (state == QLatin1String("pressed"))
                QTest::mousePress(button, Qt::LeftButton, {}, QPoint(11, 11));
            if (state == QLatin1String("down"))
                button->setDown(true);
            const QImage shown = render(button, ratio);
            const auto compare = [&](int x, int y) {
                // The green has a qGray of 160 * 16 / 32 = 80, so above 100 counts as lighter and
                // below 60 as darker. The margin keeps the test free of the bevel's exact colours.
                const int l = qGray(shown.pixel(x, y)) - qGray(kParent.rgb());
                return l > 20 ? 1 : l < -20 ? -1 : 0;
            };
            // Every device pixel of the one-pixel edge, and nothing inside it.
            const int last = int(23 * ratio) - 1;
            // At ratio 2 the bevel is two device pixels thick: 0 and 1 on one side, 44 and 45 on
            // the other, while 2 and 43 must be bare skin. Probing at mid-side keeps clear of the
            // corners, where light and dark meet.
            const int edge = int(ratio);
            for (int i = 0; i < edge; ++i) {
                QCOMPARE(compare(i, last / 2), topLeft);
                QCOMPARE(compare(last / 2, i), topLeft);
                QCOMPARE(compare(last - i, last / 2), bottomRight);
                QCOMPARE(compare(last / 2, last - i), bottomRight);
            }
            QCOMPARE(compare(edge, last / 2), 0);
            QCOMPARE(compare(last - edge, last / 2), 0);
        }
    }

    // ---- Shape and the bar's outline ----------------------------------------------------

    void outlinesCoverTheEdgePixels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("box") << "shape" << 1.0;
        QTest::newRow("box, ratio 2") << "shape" << 2.0;
        QTest::newRow("position bar") << "bar" << 1.0;
        QTest::newRow("position bar, ratio 2") << "bar" << 2.0;
    }
    void outlinesCoverTheEdgePixels()
    {
        QFETCH(QString, kind);
        QFETCH(qreal, ratio);
        auto panel = parentPanel();
        QWidget *widget = nullptr;
        QColor outline;
        QColor inside;
        if (kind == QLatin1String("shape")) {
            widget = new Shape(panel.get(), QColor(0, 128, 255), Qt::black);
            widget->resize(65, 25);
            outline = Qt::black;
            inside = QColor(0, 128, 255);
        } else {
            auto *bar = new ProgressBar(panel.get());
            bar->setColors(QColor(0, 128, 255), QColor(79, 167, 255), Qt::white);
            // With nothing filled the whole inside has the background colour, so one colour can be
            // expected all the way round.
            bar->setPosition(0);
            bar->resize(375, 16);
            widget = bar;
            outline = QColor(128, 128, 128);
            inside = Qt::white;
        }
        const QImage shown = render(widget, ratio);
        const int w = shown.width();
        const int h = shown.height();
        const int edge = int(ratio);
        // Both inner loops run the full length of their sides, so the corners are included and
        // must have the outline's colour too.
        for (int i = 0; i < edge; ++i) {
            for (int x = 0; x < w; ++x) {
                QCOMPARE(shown.pixelColor(x, i), outline);
                QCOMPARE(shown.pixelColor(x, h - 1 - i), outline);
            }
            for (int y = 0; y < h; ++y) {
                QCOMPARE(shown.pixelColor(i, y), outline);
                QCOMPARE(shown.pixelColor(w - 1 - i, y), outline);
            }
        }
        // The ring just inside must already be pure fill, which catches an outline that is too
        // thick or smeared. For the bar at ratio 2, 750x32 device pixels, that is columns 2 and
        // 747 and rows 2 and 29.
        for (int x = edge; x < w - edge; ++x) {
            QCOMPARE(shown.pixelColor(x, edge), inside);
            QCOMPARE(shown.pixelColor(x, h - 1 - edge), inside);
        }
        for (int y = edge; y < h - edge; ++y) {
            QCOMPARE(shown.pixelColor(edge, y), inside);
            QCOMPARE(shown.pixelColor(w - 1 - edge, y), inside);
        }
    }
};

ORVIK_TEST_MAIN(ButtonsTest)
#include "tst_buttons.moc"
