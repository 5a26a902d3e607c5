// SPDX-License-Identifier: GPL-3.0-or-later
// How the sliders, progress bars and gradient panels paint, at a device pixel ratio of 1 and
// of 2, and that the position bars set every second repaint only what changed.
#include "TestMain.h"
#include "WidgetPainting.h"

#include "toolkit/GradientPanel.h"
#include "toolkit/Picture.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/Skin.h"
#include "toolkit/Slider.h"

#include <QPainter>

using namespace orvik;
using namespace orvik::test;

namespace {

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class BarsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Slider -------------------------------------------------------------------------

    void thumbStandsAtItsPosition_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("left"); // the thumb's left edge on a 121-pixel slider
        QTest::newRow("at 0") << 10 << 0 << 0;
        QTest::newRow("at the top") << 10 << 10 << 103;
        QTest::newRow("half way") << 10 << 5 << 52;
        QTest::newRow("maximum 0") << 0 << 0 << 0;
        QTest::newRow("seek range") << 100000 << 25000 << 26;
    }
    void thumbStandsAtItsPosition()
    {
        QFETCH(int, maximum);
        QFETCH(int, position);
        QFETCH(int, left);
        auto panel = parentPanel();
        auto *slider = new Slider(panel.get());
        slider->resize(121, 11);
        slider->setMaximum(maximum);
        slider->setPosition(position);
        slider->setPictures(strip({Qt::gray}, QSize(230, 12)), strip({Qt::red, Qt::blue}, QSize(18, 10)));
        const QImage shown = render(slider);
        QCOMPARE(shown.pixelColor(left, 5), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(left + 17, 5), QColor(Qt::red));
        if (left > 0)
            QCOMPARE(shown.pixelColor(left - 1, 5), QColor(Qt::gray));
        if (left + 18 < 121)
            QCOMPARE(shown.pixelColor(left + 18, 5), QColor(Qt::gray));
        // The ruler covers the whole slider, top row to bottom row.
        const int clear = left > 60 ? 2 : 118;
        QCOMPARE(shown.pixelColor(clear, 0), QColor(Qt::gray));
        QCOMPARE(shown.pixelColor(clear, 10), QColor(Qt::gray));
    }

    void draggedThumbShowsItsSecondPicture()
    {
        auto panel = parentPanel();
        auto *slider = new Slider(panel.get());
        slider->resize(159, 11);
        slider->setMaximum(100);
        slider->setPictures(strip({Qt::gray}, QSize(230, 12)), strip({Qt::red, Qt::blue}, QSize(18, 10)));
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(9, 5));
        QCOMPARE(render(slider).pixelColor(9, 5), QColor(Qt::blue));
        QTest::mouseMove(slider, QPoint(80, 5));
        QCOMPARE(render(slider).pixelColor(slider->position() * (159 - 18) / 100 + 9, 5), QColor(Qt::blue));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(80, 5));
        QCOMPARE(render(slider).pixelColor(slider->position() * (159 - 18) / 100 + 9, 5), QColor(Qt::red));
    }

    void rulerDrawnForTheSliderIsNotResampled()
    {
        for (qreal ratio : {1.0, 2.0}) {
            auto panel = parentPanel();
            auto *slider = new Slider(panel.get());
            slider->resize(121, 11);
            slider->setMaximum(10);
            slider->setPosition(10); // the thumb at the right end
            const QPixmap ruler = skin::picture(QStringLiteral("slider-ruler"), slider->size(), ratio);
            slider->setPictures(ruler, skin::picture(QStringLiteral("slider-thumbs"), ratio));
            const QImage shown = render(slider, ratio);
            QImage expected(ruler.size(), QImage::Format_RGB32);
            expected.setDevicePixelRatio(ratio);
            expected.fill(kParent);
            QPainter(&expected).drawImage(0, 0, ruler.toImage());
            QCOMPARE(shown.copy(0, 0, int(100 * ratio), shown.height()),
                     expected.copy(0, 0, int(100 * ratio), expected.height()));
        }
    }

    // ---- ProgressBar --------------------------------------------------------------------

    void barFillsItsShareFromTheLeft_data()
    {
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("filled"); // of the 373 inner pixels of a 375-pixel bar
        QTest::newRow("empty") << qint64(100) << qint64(0) << 0;
        QTest::newRow("a quarter") << qint64(100) << qint64(25) << 93;
        QTest::newRow("full") << qint64(100) << qint64(100) << 373;
        QTest::newRow("a long track") << qint64(600000) << qint64(300000) << 186;
        QTest::newRow("no range") << qint64(0) << qint64(0) << 0;
    }
    void barFillsItsShareFromTheLeft()
    {
        QFETCH(qint64, maximum);
        QFETCH(qint64, position);
        QFETCH(int, filled);
        auto panel = parentPanel();
        auto *bar = new ProgressBar(panel.get());
        bar->resize(375, 16);
        bar->setColors(QColor(0, 128, 255), QColor(79, 167, 255), Qt::white);
        bar->setMaximum(maximum);
        bar->setPosition(position);
        QCOMPARE(bar->filledWidth(), filled);
        const QImage shown = render(bar);
        const int row = 8;
        if (filled > 0) {
            QVERIFY(near(shown.pixelColor(1, row), QColor(0, 128, 255), 3));
            QVERIFY(shown.pixelColor(filled, row) != QColor(Qt::white));
        }
        if (filled < 373)
            QCOMPARE(shown.pixelColor(filled + 1, row), QColor(Qt::white));
        if (filled == 373)
            QVERIFY(near(shown.pixelColor(373, row), QColor(79, 167, 255), 3));
        // The bar stays inside its one-pixel outline.
        QVERIFY(shown.pixelColor(0, row) != QColor(Qt::white) && !near(shown.pixelColor(0, row), QColor(0, 128, 255), 30));
        QVERIFY(shown.pixelColor(374, row) != QColor(Qt::white));
    }

    // ---- Position bars set every second -------------------------------------------------

    // The position bar and the seek slider are set on every tick while a track plays, and
    // paint only when what they show changes. The fault to catch is the other way round:
    // a change of picture that is never painted, or painted only in part.
    void positionControlsPaintOnlyWhatChanges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("maximum"); // set again with the new position
        QTest::addColumn<bool>("painted");
        // A 375-pixel bar of a minute (186 filled pixels at 30 s), a 159-pixel slider with
        // an 18-pixel thumb (71 pixels in).
        QTest::newRow("bar, the same pixel") << "bar" << qint64(30000) << qint64(30050) << qint64(60000) << false;
        QTest::newRow("bar, grows") << "bar" << qint64(30000) << qint64(31000) << qint64(60000) << true;
        QTest::newRow("bar, shrinks (seek back)") << "bar" << qint64(30000) << qint64(2000) << qint64(60000) << true;
        QTest::newRow("bar, a longer track") << "bar" << qint64(30000) << qint64(30000) << qint64(240000) << true;
        QTest::newRow("slider, the same pixel") << "slider" << qint64(30000) << qint64(30100) << qint64(60000) << false;
        QTest::newRow("slider, moves") << "slider" << qint64(30000) << qint64(32000) << qint64(60000) << true;
        QTest::newRow("slider, jumps back (seek)") << "slider" << qint64(30000) << qint64(2000) << qint64(60000) << true;
        QTest::newRow("slider, a longer track") << "slider" << qint64(30000) << qint64(30000) << qint64(240000) << true;
    }
    void positionControlsPaintOnlyWhatChanges()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, maximum);
        QFETCH(bool, painted);
        auto panel = parentPanel();
        ProgressBar *bar = nullptr;
        Slider *slider = nullptr;
        QWidget *control = nullptr;
        if (kind == QLatin1String("bar")) {
            control = bar = new ProgressBar(panel.get());
            bar->setGeometry(10, 10, 375, 16);
            panel->resize(400, 40);
        } else {
            control = slider = new Slider(panel.get());
            slider->setGeometry(10, 10, 159, 11);
        }
        const auto set = [&](qint64 position, qint64 top) {
            if (bar) {
                bar->setMaximum(top);
                bar->setPosition(position);
            } else {
                slider->setMaximum(int(top));
                slider->setPosition(int(position));
            }
        };
        set(from, 60000);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        PaintCounter paints(control);
        set(to, maximum);
        // The update request is a posted event: it is painted (or not) once they are sent.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(paints.count > 0, painted);
        // What the window shows is what the control draws now.
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(panel->winId()).toImage();
        const QImage drawn = panel->grab().toImage();
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
    }

    // ---- GradientPanel ------------------------------------------------------------------

    // The panel claims to paint every pixel of itself, so Qt paints nothing under it: a row
    // or column its bands leave out (at a fractional pixel ratio, say) would show whatever
    // the window's buffer held there.
    void bandsCoverEveryRow_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("the body") << 110 << 1.0;
        QTest::newRow("maximised") << 775 << 1.0;
        QTest::newRow("exactly one row a band") << 32 << 1.0;
        QTest::newRow("the body at 1.25") << 110 << 1.25;
        QTest::newRow("exactly one row a band at 1.5") << 32 << 1.5;
        QTest::newRow("the body at 1.75") << 110 << 1.75;
        QTest::newRow("the body at 2") << 110 << 2.0;
    }
    void bandsCoverEveryRow()
    {
        QFETCH(int, height);
        QFETCH(qreal, ratio);
        auto panel = parentPanel();
        auto *gradient = new GradientPanel(panel.get());
        gradient->resize(50, height);
        gradient->setGradient(QColor(102, 179, 255), QColor(0, 128, 255), 32);
        QVERIFY(gradient->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage shown = render(gradient, ratio);
        const int right = shown.width() - 1;
        QCOMPARE(shown.pixelColor(25, 0), QColor(102, 179, 255));
        QCOMPARE(shown.pixelColor(25, shown.height() - 1), QColor(0, 128, 255));
        int colours = 1;
        for (int y = 1; y < shown.height(); ++y) {
            const QColor above = shown.pixelColor(25, y - 1);
            const QColor here = shown.pixelColor(25, y);
            QVERIFY(here.red() <= above.red() && here.green() <= above.green() && here.blue() == 255);
            // Flat bands: the whole row is one colour, edge to edge.
            for (int x = 0; x <= right; ++x)
                QCOMPARE(shown.pixelColor(x, y), here);
            colours += here != above;
        }
        QCOMPARE(colours, 32);
    }
};

ORVIK_TEST_MAIN(BarsTest)
#include "tst_bars.moc"
