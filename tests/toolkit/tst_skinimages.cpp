// SPDX-License-Identifier: GPL-3.0-or-later
// The skin's pictures as the build prerendered them (rsvg-convert) against the same SVG
// sources drawn by Qt, which is how every other ratio is drawn: a picture missing from the
// build, rendered at the wrong size or from a stale source shows up here.
#include "TestMain.h"

#include "toolkit/Skin.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

using namespace orvik;

namespace {

QImage drawnBySvg(const QString &name, QSize pixels)
{
    QSvgRenderer renderer(QStringLiteral(":/skin/%1.svg").arg(name));
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), pixels));
    return image;
}

// Mean and largest difference of any channel, in 1/255.
std::pair<double, int> difference(const QImage &a, const QImage &b)
{
    double sum = 0;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                                    std::abs(qAlpha(p) - qAlpha(q))});
            sum += d;
            most = std::max(most, d);
        }
    return {sum / (a.width() * a.height()), most};
}

} // namespace

class SkinImagesTest : public QObject {
    Q_OBJECT

private slots:
    void prerenderedPicturesMatchTheirSources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");          // empty: the source's own size
        skin::picture(QStringLiteral("icon"), 1); // puts the resources in place
        const QStringList sources = QDir(QStringLiteral(":/skin")).entryList({QStringLiteral("*.svg")});
        QVERIFY(sources.size() > 20);
        for (const QString &source : sources) {
            const QString name = source.chopped(4);
            if (name != QLatin1String("icon"))
                QTest::newRow(qPrintable(name)) << name << QSize();
        }
        // The ruler as each slider of the main window asks for it.
        QTest::newRow("ruler of the seek slider") << "slider-ruler" << QSize(159, 11);
        QTest::newRow("ruler of the volume slider") << "slider-ruler" << QSize(121, 11);
    }
    void prerenderedPicturesMatchTheirSources()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        for (qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = size.isEmpty() ? skin::picture(name, ratio) : skin::picture(name, size, ratio);
            QVERIFY(!pixmap.isNull());
            const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QSize logical = size.isEmpty() ? QSvgRenderer(QStringLiteral(":/skin/%1.svg").arg(name)).defaultSize() : size;
            QCOMPARE(shown.size(), logical * ratio);
            // The two renderers smooth edges a little differently; the drawing is the same.
            const auto [mean, most] = difference(shown, drawnBySvg(name, shown.size()));
            QVERIFY2(mean < 8 && most < 100,
                     qPrintable(QStringLiteral("ratio %1: mean %2, most %3").arg(ratio).arg(mean).arg(most)));
        }
    }

    // The icon at every size the window system may ask for.
    void prerenderedIconMatchesItsSource()
    {
        const QIcon icon = skin::icon();
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage shown =
                icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(shown.size(), QSize(side, side));
            const auto [mean, most] = difference(shown, drawnBySvg(QStringLiteral("icon"), shown.size()));
            QVERIFY2(mean < 8, qPrintable(QStringLiteral("%1 px: mean %2, most %3").arg(side).arg(mean).arg(most)));
        }
    }

    // Other ratios are drawn from the source at their own density.
    void otherRatiosAreDrawnFromTheSource()
    {
        const QPixmap pixmap = skin::picture(QStringLiteral("strip-menu"), 1.5);
        QCOMPARE(pixmap.size(), QSize(30, 29));
        QCOMPARE(pixmap.devicePixelRatio(), 1.5);
        const auto [mean, most] = difference(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                             drawnBySvg(QStringLiteral("strip-menu"), QSize(30, 29)));
        QCOMPARE(mean, 0.0);
        QCOMPARE(most, 0);
    }
};

ORVIK_TEST_MAIN(SkinImagesTest)
#include "tst_skinimages.moc"
