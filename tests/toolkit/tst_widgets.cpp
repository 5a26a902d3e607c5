// SPDX-License-Identifier: GPL-3.0-or-later
// How the skin's widgets paint, at a device pixel ratio of 1 and of 2, and the skin's
// pictures themselves: sizes, sharpness, the keyed glyphs' clean edges.
#include "TestMain.h"

#include "toolkit/Fonts.h"
#include "toolkit/GradientPanel.h"
#include "toolkit/Label.h"
#include "toolkit/Picture.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/Skin.h"
#include "toolkit/Slider.h"
#include "toolkit/SpeedButton.h"

#include <QAccessible>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <memory>

using namespace orvik;

namespace {

// Its grey value, by qGray, is 160 * 16 / 32 = 80. The bevel test calls a pixel lighter above 100
// and darker below 60, and the label test counts ink below 40, so changing this colour moves those
// thresholds too.
const QColor kParent(0, 160, 0);

// A widget painted into an image of the given pixel ratio, its parent's background under it.
QImage render(QWidget *widget, qreal ratio = 1)
{
    // toSize() rounds, so a widget of 50 by 110 at a ratio of 1.25 (62.5 by 137.5) gets an image
    // of 63 by 138 device pixels.
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before rendering, so that the painter scales the widget's logical coordinates to the
    // larger image. Without it a widget at a ratio of 2 would cover just the top left quarter.
    image.setDevicePixelRatio(ratio);
    // A pixel the widget doesn't paint keeps this colour, which is how the tests tell "left alone"
    // from "painted".
    image.fill(kParent);
    // DrawChildren without DrawWindowBackground: a widget that doesn't fill its own background
    // leaves the green visible instead of having the window colour laid under it.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // RGB32 drops the alpha channel, so images from different sources can be compared by their
    // colours alone.
    return image.convertToFormat(QImage::Format_RGB32);
}

// A parent with a plain background, as the skin's panels are for the controls on them.
std::unique_ptr<QWidget> parentPanel()
{
    // The panel owns the controls made with it as parent: tests create them with plain new, and
    // they go when this pointer leaves scope, also when a failed QCOMPARE returns early.
    auto panel = std::make_unique<QWidget>();
    panel->resize(300, 120);
    return panel;
}

// Solid frames side by side, each `frame` device-independent pixels large.
QPixmap strip(const QList<QColor> &colours, QSize frame, qreal ratio = 1)
{
    // The image starts uninitialised. The fills below cover it completely with the opaque colours
    // the tests pass; a translucent colour would blend with whatever the memory held. Four frames
    // of 21 by 21 at a ratio of 2 make an image of 168 by 42.
    QImage image(QSize(frame.width() * int(colours.size()), frame.height()) * ratio, QImage::Format_ARGB32);
    QPainter p(&image);
    for (int i = 0; i < colours.size(); ++i)
        p.fillRect(QRectF(i * frame.width() * ratio, 0, frame.width() * ratio, frame.height() * ratio), colours[i]);
    // Painting ends before the ratio is set. The fills above are in device pixels, already
    // multiplied by the ratio; with the ratio set first, the painter would scale them a second
    // time.
    p.end();
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

// One device pixel black, the next white: any resampling of it shows as grey.
QPixmap checker(QSize size, qreal ratio)
{
    // Built pixel by pixel in device coordinates, so the pattern is as fine at a ratio of 2 as at
    // 1. The top left pixel is black, and glyphSitsOnWholePixels repeats the same parity rule to
    // know what to expect.
    QImage image(size * ratio, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xffffffff : 0xff000000);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

// Tinted towards the magenta key: what anti-aliasing leaves on a keyed glyph's edge.
bool pinkish(QRgb c) { return std::min(qRed(c), qBlue(c)) - qGreen(c) > 25; }

bool near(QColor a, QColor b, int tolerance)
{
    // Each channel may be off by the tolerance on its own, and alpha is ignored. With a tolerance
    // of 3, (0, 128, 255) matches (3, 125, 252) but not (4, 128, 255).
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    // Counting starts with the construction, so paints that happened earlier are left out.
    // QObject's destructor takes the filter off again, which lets a test make a fresh counter for
    // each step.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint event and 0 for another kind.
        count += event->type() == QEvent::Paint;
        // Returning false passes the event on. Returning true would swallow the paint and leave
        // the widget undrawn.
        return false;
    }
    int count = 0;
};

// A plain QLabel set up as orvik::Label sets itself up, with `label`'s font, colours and size:
// what the player's labels showed when QLabel painted them.
QLabel *referenceFor(Label *label, const QColor &background)
{
    // A sibling of the label, owned by the same parent. The text is not copied: callers set it,
    // and must repeat on the reference what they later change on the label, such as font, caption
    // or enabled state.
    auto *reference = new QLabel(label->parentWidget());
    reference->setTextFormat(Qt::PlainText);
    reference->setWordWrap(false);
    reference->setMargin(0);
    reference->setIndent(0);
    reference->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reference->setFont(label->font());
    // A copy of the palette as it is now, so the label's colours have to be set before this
    // function is called.
    reference->setPalette(label->palette());
    // An invalid colour stands for a transparent label. A valid one makes QLabel fill its box from
    // the palette copied above.
    reference->setAutoFillBackground(background.isValid());
    // The reference lies exactly over the label. That does no harm where each is rendered by
    // itself; a test that looks at the window has to move it aside.
    reference->setGeometry(label->geometry());
    reference->setEnabled(label->isEnabled());
    return reference;
}

// The accessibility events sent while one is alive, as a screen reader's bridge gets them.
struct AccessibleEvents {
    AccessibleEvents()
    {
        // The list outlives each instance, so what an earlier test row recorded is dropped first.
        received().clear();
        // The earlier handler is kept for the destructor and is not called meanwhile. The lambda
        // captures nothing, as installUpdateHandler takes a plain function pointer; that is why
        // the events go to a static list and not to a member.
        previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            received().append({event->object(), event->type()});
        });
        // Turned on once the handler is in place, so no event is missed between the two steps.
        QAccessible::setActive(true);
    }
    ~AccessibleEvents()
    {
        // The reverse of the constructor: activity off, then the former handler back, so later
        // tests run without the recording.
        QAccessible::setActive(false);
        QAccessible::installUpdateHandler(previous);
    }
    // Shared by all instances, so two of them alive at once would clear and fill the same list.
    static QList<std::pair<QObject *, QAccessible::Event>> &received()
    {
        static QList<std::pair<QObject *, QAccessible::Event>> events;
        return events;
    }
    // Counts exact pairs of object and type: events of other widgets, or of other types for the
    // same widget, are in the list but don't count.
    qsizetype count(QObject *object, QAccessible::Event type) const
    {
        return std::count(received().cbegin(), received().cend(), std::make_pair(object, type));
    }
    QAccessible::UpdateHandler previous = nullptr;
};

} // namespace

// Qt Test runs each private slot as a test, and first the slot of the same name ending in _data,
// whose rows it feeds to the test one by one. A column's name and type must match the QFETCH that
// reads it. There is no shared fixture: each test builds its own panel and controls, so rows don't
// depend on each other. QVERIFY and QCOMPARE return from the function they stand in when they
// fail, which matters inside lambdas.
class WidgetsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- The skin's pictures ----------------------------------------------------------

    void picturesHaveTheSkinsSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Sizes are in device-independent pixels; the test multiplies them by the ratio itself.
        // The glyph strips count whole: 84 by 21 is four frames of 21.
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
        // The picture's name serves as the row's name too, so a failure says which picture is
        // wrong.
        for (const auto &[name, size] : pictures)
            QTest::newRow(name) << QString::fromLatin1(name) << size;
    }
    void picturesHaveTheSkinsSizes()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        for (qreal ratio : {1.0, 2.0}) {
            // Asked for once per ratio. A picture must report the ratio and also carry the pixels
            // for it: "strip-left-cap" at 2 is 12 by 38 device pixels and still 6 by 19 in logical
            // size. Either check alone would pass a picture that is merely labelled with the
            // ratio.
            const QPixmap pixmap = skin::picture(name, ratio);
            QVERIFY(!pixmap.isNull());
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
            QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(size));
            QCOMPARE(pixmap.size(), size * ratio);
        }
    }

    void aMissingPictureIsNull()
    {
        // Both overloads of picture() and keyedGlyph() are covered: each answers an unknown name
        // with a null pixmap, which a caller can test with isNull().
        QVERIFY(skin::picture(QStringLiteral("no-such-picture"), 1).isNull());
        QVERIFY(skin::picture(QStringLiteral("no-such-picture"), QSize(10, 10), 1).isNull());
        QVERIFY(skin::keyedGlyph(QStringLiteral("no-such-picture"), 1).isNull());
    }

    // A picture drawn for a larger size is drawn anew, not scaled up: at a ratio of 2 the
    // ruler's outline is still one device pixel, and a size of its own keeps it so.
    void largerDrawingsKeepThinLines()
    {
        // Counts the rows of one column that are dark and nearly opaque. The alpha test matters
        // because a fully transparent pixel also reads as 0 in blue and would otherwise pass for
        // outline.
        const auto darkRows = [](const QImage &image, int column) {
            int rows = 0;
            for (int y = 0; y < image.height(); ++y)
                rows += qBlue(image.pixel(column, y)) < 90 && qAlpha(image.pixel(column, y)) > 200;
            return rows;
        };
        const QImage one = skin::picture(QStringLiteral("slider-ruler"), 1).toImage();
        const QImage two = skin::picture(QStringLiteral("slider-ruler"), 2).toImage();
        // The overload with a size draws the ruler for 121 by 11 logical pixels, so at a ratio of
        // 2 it has 22 rows against the 24 of the ruler's own size.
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
            // With alpha dropped, what is left is the colour itself, so a half-transparent edge
            // can't hide in the alpha channel.
            const QImage keyed = skin::keyedGlyph(name, ratio).toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(keyed.devicePixelRatio(), ratio);
            // The bottom left pixel holds the key, the same corner from which SpeedButton takes
            // the colour it makes transparent.
            const QRgb key = keyed.pixel(0, keyed.height() - 1);
            QCOMPARE(QColor(key), QColor(255, 0, 255));
            int drawn = 0;
            int fringe = 0;
            for (int y = 0; y < keyed.height(); ++y)
                for (int x = 0; x < keyed.width(); ++x) {
                    const QRgb c = keyed.pixel(x, y);
                    // The two counts work together: a pixel that isn't exactly the key belongs to
                    // the drawing, and one that is pinkish as well is a blend with the key. Half
                    // magenta over black gives (128, 0, 128), a difference of 128, and counts as
                    // fringe; a plain grey gives 0 and doesn't.
                    drawn += c != key;
                    fringe += c != key && pinkish(c);
                }
            QCOMPARE(fringe, 0);
            // Guards the fringe check against an empty glyph, which would have no fringe either.
            // For 16 by 16 the bound is 256 / 5 = 51, so at least 52 pixels must be drawn.
            QVERIFY(drawn > keyed.width() * keyed.height() / 5);
            // Straight edges on whole pixels have nothing to blend, so the counter-check below
            // would find nothing in the plain picture.
            if (!curved)
                continue;
            // Drawn plainly, the same source does blend into its background.
            const QImage plain = skin::picture(name, ratio).toImage();
            int blended = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    blended += plain.pixel(x, y) != key && pinkish(plain.pixel(x, y));
            // Shows that pinkish() does recognise a blended edge in this very glyph. Without it, a
            // fringe count of 0 could just mean that the threshold is too high.
            QVERIFY(blended > 0);
        }
    }

    void iconComesInEveryUsualSize()
    {
        const QIcon icon = skin::icon();
        for (int side : {16, 24, 32, 48, 64, 128, 256}) {
            // Checked before the pixmap is asked for, because QIcon scales a larger picture down
            // when a size is missing: the image would have the right size without being drawn for
            // it.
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
        // The control is exactly as large as "strip-menu", 20 by 19, so the first comparison takes
        // in the whole image, edges included.
        auto panel = parentPanel();
        auto *picture = new Picture(panel.get());
        picture->resize(20, 19);
        const QPixmap menu = skin::picture(QStringLiteral("strip-menu"), ratio);
        picture->setPicture(menu);
        QCOMPARE(render(picture, ratio), menu.toImage().convertToFormat(QImage::Format_RGB32));
        // A picture smaller than its control leaves the rest to what is under it.
        picture->resize(30, 19);
        // The widget is now ten pixels wider than its picture, and column 25 lies in the part
        // beyond it. At a ratio of 2 the sample is device pixel (50, 18).
        const QImage wider = render(picture, ratio);
        QCOMPARE(wider.pixelColor(int(25 * ratio), int(9 * ratio)), kParent);
    }

    void stretchedPictureRepeatsItsSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        // The sources are one or two logical pixels thick in the direction they stretch, or six by
        // one for the side edges. The other dimension equals the control's, so stretching happens
        // along one axis.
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
        // Converted to RGB32 before the widget gets it, so the widget draws the same opaque
        // colours the expectation is read from.
        const QImage source = skin::picture(name, ratio).toImage().convertToFormat(QImage::Format_RGB32);
        picture->setPicture(QPixmap::fromImage(source));
        const QImage shown = render(picture, ratio);
        QCOMPARE(shown.size(), size * ratio);
        // Every device pixel is one of the source's, in its own row (stretched sideways) or
        // column (stretched downwards): nothing is smoothed into a new colour.
        const bool sideways = source.width() <= 2 * ratio;
        // The direction follows from the source's width: up to two logical pixels means sideways,
        // as for the band, the middle and the bottom edge; the side edges are six wide and stretch
        // downwards.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y);
                // Nearest-neighbour sampling by integer division. For "strip-middle", 2 pixels
                // over 207, x = 103 gives 206 / 207 = 0 and x = 104 gives 208 / 207 = 1. The other
                // coordinate is used as it is, which needs source and control to agree in that
                // dimension. The min() keeps the index inside the source.
                const QRgb expected = sideways
                                          ? source.pixel(std::min(source.width() - 1, x * source.width() / shown.width()), y)
                                          : source.pixel(x, std::min(source.height() - 1, y * source.height() / shown.height()));
                // Compared by hand so the message can name the pixel and both colours; QFAIL
                // returns at the first difference.
                if (c != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(QColor(c).name(), QColor(expected).name())));
            }
    }

    // ---- SpeedButton --------------------------------------------------------------------

    void buttonShowsTheGlyphOfItsState_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("shown");
        // Listed by meaning; the strip itself holds the frames in the order up, disabled, pressed,
        // down.
        const QColor up(Qt::red), disabled(Qt::gray), pressed(Qt::blue), down(Qt::yellow);
        QTest::newRow("up") << 4 << "up" << up;
        QTest::newRow("disabled") << 4 << "disabled" << disabled;
        QTest::newRow("pressed") << 4 << "pressed" << pressed;
        QTest::newRow("pressed, pointer gone off") << 4 << "pressed off" << up;
        QTest::newRow("down") << 4 << "down" << down;
        QTest::newRow("down and disabled") << 4 << "down disabled" << disabled;
        // With fewer images than the state's index calls for, the first image is shown: "down" is
        // the fourth frame, so a strip of two falls back to red as a strip of one does.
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
        // mid() cuts the strip to the number of images the row asks for, and the same number goes
        // to the button, which needs it to divide the strip into frames.
        button->setGlyph(strip(colours.mid(0, images), QSize(21, 21)), images);
        // States are matched by their beginning and end, so "down disabled" takes both this step
        // and the next. The button is put down while still enabled and disabled afterwards.
        if (state.startsWith(QLatin1String("down")))
            button->setDown(true);
        if (state.endsWith(QLatin1String("disabled")))
            button->setEnabled(false);
        // Holds for "pressed off" too: the press comes first, then the move below takes the
        // pointer to (40, 40), outside the 23-pixel button, with the mouse button still held.
        if (state.startsWith(QLatin1String("pressed")))
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(11, 11));
        if (state == QLatin1String("pressed off"))
            QTest::mouseMove(button, QPoint(40, 40));
        // A 21-pixel glyph covers columns 1 to 21 at rest and 2 to 22 when sunken, so (12, 12)
        // lies on it either way.
        QCOMPARE(render(button).pixelColor(12, 12), shown);
    }

    // The glyph is placed on whole pixels, centred or at its margin, one pixel further
    // down and right while the button is sunken.
    void glyphSitsOnWholePixels_data()
    {
        QTest::addColumn<QSize>("button");
        QTest::addColumn<QSize>("glyph");
        QTest::addColumn<int>("margin");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QPoint>("topLeft");
        // Expected positions are the leftover space halved: (23 - 21) / 2 = 1 in both directions.
        // A margin of -1 means centred; 0 puts the glyph at the left edge while it stays centred
        // vertically. Down adds one to x and y.
        QTest::newRow("centred") << QSize(23, 23) << QSize(21, 21) << -1 << false << QPoint(1, 1);
        QTest::newRow("centred, down") << QSize(23, 23) << QSize(21, 21) << -1 << true << QPoint(2, 2);
        QTest::newRow("margin 0") << QSize(23, 23) << QSize(21, 21) << 0 << false << QPoint(0, 1);
        QTest::newRow("margin 0, down") << QSize(23, 23) << QSize(21, 21) << 0 << true << QPoint(1, 2);
        // An odd leftover rounds down: (23 - 16) / 2 = 3, with the spare pixel to the right and
        // below.
        QTest::newRow("odd leftover") << QSize(23, 23) << QSize(16, 16) << -1 << false << QPoint(3, 3);
        // A glyph one pixel taller than its button starts at row 0, not above it: (22 - 23) / 2 is
        // 0 in integer division. Its last row is cut off.
        QTest::newRow("taller than the button") << QSize(23, 22) << QSize(20, 23) << -1 << false << QPoint(1, 0);
    }
    void glyphSitsOnWholePixels()
    {
        QFETCH(QSize, button);
        QFETCH(QSize, glyph);
        QFETCH(int, margin);
        QFETCH(bool, down);
        QFETCH(QPoint, topLeft);
        for (qreal ratio : {1.0, 2.0}) {
            auto panel = parentPanel();
            auto *b = new SpeedButton(panel.get());
            b->resize(button);
            b->setFlat(true);
            b->setGroupIndex(1);
            b->setMargin(margin);
            // The checker has a white or black value at each device pixel, so drawing it at half a
            // pixel or scaling it would turn the pattern grey.
            b->setGlyph(checker(glyph, ratio));
            // Down, the centred glyph reaches column 22, where the sunken bevel has its right
            // edge. The row passes when the glyph is painted over the bevel.
            b->setDown(down);
            const QImage shown = render(b, ratio);
            // The checker arrives intact, one device pixel per pixel, from topLeft on.
            const QPoint origin = topLeft * ratio;
            // The second condition in each loop stops at the widget's edge, for the glyph that is
            // taller than the button: rows 0 to 21 are compared and row 22 is not.
            for (int y = 0; y < glyph.height() * ratio && origin.y() + y < shown.height(); ++y)
                for (int x = 0; x < glyph.width() * ratio && origin.x() + x < shown.width(); ++x) {
                    // The rule of checker(), counted from the glyph's own corner. A shift by one
                    // device pixel in one direction swaps black and white throughout.
                    const QRgb expected = (x + y) % 2 ? 0xffffffff : 0xff000000;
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
        // The temporary painter is gone at the end of this statement, so the image is free for the
        // next steps. The ratio is set afterwards because the rectangle is already in device
        // pixels.
        QPainter(&glyph).fillRect(QRectF(QPointF(4, 4) * ratio, QSizeF(8, 8) * ratio), Qt::white);
        glyph.setDevicePixelRatio(ratio);
        button->setGlyph(QPixmap::fromImage(glyph), 1, keyed);
        const QImage shown = render(button, ratio);
        // The 16-pixel glyph sits at (3, 3) in the 23 by 22 button, so its white square covers 7
        // to 14 and (11, 11) is inside it.
        QCOMPARE(shown.pixelColor(QPoint(11, 11) * ratio), QColor(Qt::white));
        // This sample is the glyph's pixel (1, 1), the next one its pixel (1, 15), in the bottom
        // row close to the corner the key comes from. Unkeyed, both keep the magenta.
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
            // Disabled before the pointer arrives, so the row checks that entering a disabled
            // button raises no bevel.
            if (state.endsWith(QLatin1String("disabled")))
                button->setEnabled(false);
            if (state.startsWith(QLatin1String("hover"))) {
                // The panel is never shown, so no real pointer can enter it; the event is sent
                // directly and handled before sendEvent returns.
                QEnterEvent enter(QPointF(11, 11), QPointF(11, 11), QPointF(11, 11));
                QCoreApplication::sendEvent(button, &enter);
            }
            if (state == QLatin1String("pressed"))
                QTest::mousePress(button, Qt::LeftButton, {}, QPoint(11, 11));
            if (state == QLatin1String("down"))
                button->setDown(true);
            const QImage shown = render(button, ratio);
            // Turns a pixel into -1, 0 or 1 against the parent's grey of 80: above 100 is lighter,
            // below 60 darker, and the range between counts as the skin itself.
            const auto compare = [&](int x, int y) {
                const int l = qGray(shown.pixel(x, y)) - qGray(kParent.rgb());
                return l > 20 ? 1 : l < -20 ? -1 : 0;
            };
            // Every device pixel of the one-pixel edge, and nothing inside it.
            const int last = int(23 * ratio) - 1;
            // The logical one-pixel edge is this many device pixels thick. At a ratio of 2 the
            // button is 46 wide: 0 and 1 are the left edge, 44 and 45 the right one. Samples sit
            // at the middle of each side, away from the corners where light and dark meet.
            const int edge = int(ratio);
            for (int i = 0; i < edge; ++i) {
                QCOMPARE(compare(i, last / 2), topLeft);
                QCOMPARE(compare(last / 2, i), topLeft);
                QCOMPARE(compare(last - i, last / 2), bottomRight);
                QCOMPARE(compare(last / 2, last - i), bottomRight);
            }
            // The first pixel inside the edge, 2 and 43 at a ratio of 2, must be bare skin again;
            // this catches a bevel that is too thick. The button has no glyph that could cover it.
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
        // The two widgets share the checks below and differ in their expected colours, so the
        // branches fill in the widget, outline and inside.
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
            // At position 0 nothing is filled, so the whole inside has the one colour white and
            // can be checked as a ring.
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
        // Rows and columns are checked over their full length, corners included. A line drawn half
        // outside the widget, or smoothed over two pixels, fails here.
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
        // The ring just inside the outline. At a ratio of 2 the box is 130 by 50 device pixels:
        // rows 0, 1, 48 and 49 are outline, rows 2 and 47 must be inside. An outline that is too
        // thick fails here.
        for (int x = edge; x < w - edge; ++x) {
            QCOMPARE(shown.pixelColor(x, edge), inside);
            QCOMPARE(shown.pixelColor(x, h - 1 - edge), inside);
        }
        for (int y = edge; y < h - edge; ++y) {
            QCOMPARE(shown.pixelColor(edge, y), inside);
            QCOMPARE(shown.pixelColor(w - 1 - edge, y), inside);
        }
    }

    // ---- Slider -------------------------------------------------------------------------

    void thumbStandsAtItsPosition_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("left"); // the thumb's left edge on a 121-pixel slider
        // The thumb is 18 pixels wide and so has 121 - 18 = 103 to travel. Half way is 51.5 and
        // rounds to 52; the seek range gives 103 * 25000 / 100000 = 25.75, which rounds to 26.
        QTest::newRow("at 0") << 10 << 0 << 0;
        QTest::newRow("at the top") << 10 << 10 << 103;
        QTest::newRow("half way") << 10 << 5 << 52;
        // A maximum of 0 leaves no range to divide by; the thumb then stays at the left end.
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
        // One flat colour per part makes each pixel tell which part drew it: grey for the ruler,
        // red for the thumb at rest, blue for the dragged one. The ruler is larger than the slider
        // and has to be fitted to it.
        slider->setPictures(strip({Qt::gray}, QSize(230, 12)), strip({Qt::red, Qt::blue}, QSize(18, 10)));
        const QImage shown = render(slider);
        // The thumb's first and last columns. With the grey neighbours checked next, they fix both
        // its place and its width to the pixel.
        QCOMPARE(shown.pixelColor(left, 5), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(left + 17, 5), QColor(Qt::red));
        // At 0 there is no column to the left, and at 103 the thumb ends at the slider's edge, 103
        // + 18 = 121, so the check on that side is left out.
        if (left > 0)
            QCOMPARE(shown.pixelColor(left - 1, 5), QColor(Qt::gray));
        if (left + 18 < 121)
            QCOMPARE(shown.pixelColor(left + 18, 5), QColor(Qt::gray));
        // The ruler covers the whole slider, top row to bottom row.
        const int clear = left > 60 ? 2 : 118;
        // The sample column keeps clear of the thumb: 2 when the thumb stands in the right half,
        // otherwise 118, which is past the end of the half-way thumb at 69.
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
        // The thumb starts at the left end over columns 0 to 17, so the press at 9 takes hold of
        // its middle.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(9, 5));
        QCOMPARE(render(slider).pixelColor(9, 5), QColor(Qt::blue));
        QTest::mouseMove(slider, QPoint(80, 5));
        // The sample follows the slider's own position, since the test is about the picture and
        // not about where the drag lands. 159 - 18 = 141 is the travel and 9 the middle of the
        // thumb; a rounding difference of one pixel still falls on it.
        QCOMPARE(render(slider).pixelColor(slider->position() * (159 - 18) / 100 + 9, 5), QColor(Qt::blue));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(80, 5));
        // The position stays as it is after the release, while the picture goes back to the first
        // one.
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
            // Drawn for the slider's exact size, 121 by 11, so that it can be laid down one to
            // one.
            const QPixmap ruler = skin::picture(QStringLiteral("slider-ruler"), slider->size(), ratio);
            slider->setPictures(ruler, skin::picture(QStringLiteral("slider-thumbs"), ratio));
            const QImage shown = render(slider, ratio);
            // The expected image is composed by hand: the parent's colour, then the ruler over it
            // without scaling. That way the ruler's transparent parts compare correctly too.
            QImage expected(ruler.size(), QImage::Format_RGB32);
            expected.setDevicePixelRatio(ratio);
            expected.fill(kParent);
            QPainter(&expected).drawImage(0, 0, ruler.toImage());
            // The comparison stops at 100 logical pixels because the thumb begins at 103. copy()
            // counts in device pixels, hence the factor.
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
        // The filled width is rounded down: 373 * 25 / 100 = 93.25 gives 93, and half of the long
        // track is 186.5 and gives 186. The slider's thumb rounds to the nearest pixel instead.
        QTest::newRow("a quarter") << qint64(100) << qint64(25) << 93;
        QTest::newRow("full") << qint64(100) << qint64(100) << 373;
        QTest::newRow("a long track") << qint64(600000) << qint64(300000) << 186;
        // Without a range the bar stays empty, with no division by the maximum of 0.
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
        // Column 0 is the outline, so the filled columns are 1 to filled. With 93 filled, 93 is
        // the last coloured column and 94 the first white one. An empty bar has no filled column
        // to look at.
        if (filled > 0) {
            QVERIFY(near(shown.pixelColor(1, row), QColor(0, 128, 255), 3));
            QVERIFY(shown.pixelColor(filled, row) != QColor(Qt::white));
        }
        if (filled < 373)
            QCOMPARE(shown.pixelColor(filled + 1, row), QColor(Qt::white));
        // On a full bar the last inner column is close to the second colour, so the gradient
        // reaches its end there. The tolerance of 3 allows for the first and last steps of the
        // gradient.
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
        // From 186 filled pixels to 373 * 31000 / 60000 = 192, so the bar must repaint. The row
        // before it goes to 30050, which is still 186.
        QTest::newRow("bar, grows") << "bar" << qint64(30000) << qint64(31000) << qint64(60000) << true;
        QTest::newRow("bar, shrinks (seek back)") << "bar" << qint64(30000) << qint64(2000) << qint64(60000) << true;
        // The position stays and the maximum alone changes: 373 * 30000 / 240000 leaves 46 pixels
        // filled. A control that watched just its position would miss this.
        QTest::newRow("bar, a longer track") << "bar" << qint64(30000) << qint64(30000) << qint64(240000) << true;
        // The travel is 159 - 18 = 141. 30000 gives 70.5 and 30100 gives 70.7; both round to 71,
        // so nothing that shows has changed.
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
            // One of the two typed pointers is set and the other stays null, which is how the
            // lambda below tells them apart.
            control = bar = new ProgressBar(panel.get());
            bar->setGeometry(10, 10, 375, 16);
            // The bar ends at 10 + 375 = 385, past the panel's usual 300 pixels; the cut-off part
            // would never be seen in the window. The slider fits as it is.
            panel->resize(400, 40);
        } else {
            control = slider = new Slider(panel.get());
            slider->setGeometry(10, 10, 159, 11);
        }
        // Sets maximum and position together, the maximum first, also when it hasn't changed. The
        // slider takes int, and the values in the rows fit into it.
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
        // The starting state is set before the window appears and the counter is attached after it
        // is exposed, so the first paint is not counted.
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        PaintCounter paints(control);
        set(to, maximum);
        // The update request is a posted event: it is painted (or not) once they are sent.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Checked before grab() below, which paints the control itself and would add to the count.
        // Several paints are as good as one.
        QCOMPARE(paints.count > 0, painted);
        // What the window shows is what the control draws now.
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(panel->winId()).toImage();
        // grab() draws the panel anew from its present state, while the screen shows what was
        // painted earlier. They differ when a change was skipped or when a repaint covered too
        // small an area.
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
        // As many rows as bands: each band gets a single row, so one band left out or painted
        // twice changes the count of colours.
        QTest::newRow("exactly one row a band") << 32 << 1.0;
        QTest::newRow("the body at 1.25") << 110 << 1.25;
        // 48 device rows for 32 bands, so band edges fall on fractions of a device pixel.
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
        // The colours are far enough apart for 32 distinct steps: over 31 intervals red falls by
        // 102 and green by 51, more than one each per band, while blue stays at 255.
        gradient->setGradient(QColor(102, 179, 255), QColor(0, 128, 255), 32);
        QVERIFY(gradient->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage shown = render(gradient, ratio);
        const int right = shown.width() - 1;
        // The first and last rows have the end colours exactly, so the gradient neither starts
        // late nor stops early.
        QCOMPARE(shown.pixelColor(25, 0), QColor(102, 179, 255));
        QCOMPARE(shown.pixelColor(25, shown.height() - 1), QColor(0, 128, 255));
        // Starts at 1 for the colour of row 0, which the loop doesn't visit.
        int colours = 1;
        for (int y = 1; y < shown.height(); ++y) {
            const QColor above = shown.pixelColor(25, y - 1);
            const QColor here = shown.pixelColor(25, y);
            // Red and green may never rise on the way down. A row left unpainted would show the
            // parent's green, with a blue of 0, and fail here; so would a smoothed seam that mixes
            // it in.
            QVERIFY(here.red() <= above.red() && here.green() <= above.green() && here.blue() == 255);
            // Flat bands: the whole row is one colour, edge to edge.
            for (int x = 0; x <= right; ++x)
                QCOMPARE(shown.pixelColor(x, y), here);
            // As the colours never go back up, each change is a colour not seen before, and
            // counting changes counts the distinct bands.
            colours += here != above;
        }
        QCOMPARE(colours, 32);
    }

    // ---- Label --------------------------------------------------------------------------

    void labelFillsItsBoxOnlyWithABackground_data()
    {
        QTest::addColumn<QColor>("background");
        // A default QColor is invalid and stands for "no background"; the test expects the parent
        // to show through.
        QTest::newRow("transparent") << QColor();
        QTest::newRow("box blue") << QColor(0, 128, 255);
    }
    void labelFillsItsBoxOnlyWithABackground()
    {
        QFETCH(QColor, background);
        auto panel = parentPanel();
        auto *label = new Label(panel.get(), QStringLiteral("0:00"));
        label->resize(33, 20);
        label->setBackground(background);
        label->setTextColor(Qt::black);
        const QImage shown = render(label);
        // The bottom right corner of the box, away from the text, shows what lies behind it.
        QCOMPARE(shown.pixelColor(32, 19), background.isValid() ? background : kParent);
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 33; ++x)
                ink += qGray(shown.pixel(x, y)) < 40;
        QVERIFY(ink > 5);
    }

    // The label shows the line a plain QLabel set up the same way shows: the player's fonts
    // and boxes, captions that fit and that run past the box, Cyrillic, line breaks, tabs,
    // right-to-left text, characters of another font, a disabled label, at pixel ratios 1
    // and 2. Later captions follow the first (as the elapsed time's ticks do), each compared
    // in turn, among them pairs that a font kerns or joins; with a later font, the later
    // captions are painted again in it.
    void labelPaintsTheLineQLabelPaints_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<QFont>("laterFont");
        const QFont elapsed = fonts::pixelFont(QStringLiteral("Tahoma"), 13, true);
        const QFont title = fonts::pixelFont(QStringLiteral("Arial"), 13);
        const QFont body = fonts::pixelFont(QStringLiteral("Tahoma"), 12);
        // Within this function the name hides the strip() helper.
        const QFont strip = fonts::pixelFont(QStringLiteral("Tahoma"), 11);
        // Liberation Sans (the stand-in for Tahoma and Arial here) kerns "AV", "To" and
        // " A" at 13 px, and not "Wa"; DejaVu Sans kerns "Wa" and joins "fi", "ff", "fl" and
        // "ffi" into ligatures.
        const QFont liberation = fonts::pixelFont(QStringLiteral("Liberation Sans"), 13);
        const QFont dejaVu = fonts::pixelFont(QStringLiteral("DejaVu Sans"), 13);
        const QFont dejaVuBold = fonts::pixelFont(QStringLiteral("DejaVu Sans"), 13, true);
        const QColor box(0, 128, 255);
        const QColor none;
        // The application's default text colour, for the labels that don't use plain black.
        const QColor ink = QPalette().color(QPalette::WindowText);
        const QColor black(Qt::black);
        const QSize time(33, 20);
        const QSize titleBox(313, 16);
        // An omitted laterFont is a default QFont, replaced below by the row's own font. The test
        // compares the two and skips the second round when they are equal.
        const auto row = [](const char *name, const QFont &font, QSize size, const QColor &background, const QColor &text,
                            const QString &caption, bool enabled, const QStringList &later = {},
                            const QFont &laterFont = QFont()) {
            QTest::newRow(name) << font << size << background << text << caption << enabled << later
                                << (laterFont == QFont() ? font : laterFont);
        };
        row("elapsed 0:00", elapsed, time, box, black, "0:00", true);
        row("elapsed 9:59", elapsed, time, box, black, "9:59", true);
        row("elapsed 59:59", elapsed, time, box, black, "59:59", true);
        row("elapsed 123:45, past the box", elapsed, time, box, black, "123:45", true);
        // An empty caption leaves just the background, and must not fail or draw leftovers.
        row("elapsed, empty", elapsed, time, box, black, "", true);
        row("duration, Cyrillic", body, QSize(113, 14), none, black, "Длительность: 3:25", true);
        row("counter", body, QSize(40, 14), none, black, "12/345", true);
        row("counter, padded", body, QSize(40, 14), none, black, "  7/ 12", true);
        row("title", title, titleBox, box, ink, "The Orvik Players - Lazy Afternoon (1988)", true);
        row("title, Cyrillic past the box", title, titleBox, box, ink,
            "Оркестр Орвик — Ленивый полдень, запись концерта в летнем саду, 1988 год", true);
        row("title, an ampersand and a trailing space", title, titleBox, box, ink, "Rock & Roll (live) ", true);
        // The last accent is a combining mark: two characters in the string, one letter on the
        // screen. Painting character by character would put it in the wrong place.
        row("title, accents and a combining mark", title, titleBox, box, ink, QStringLiteral("Café Ñandú – Déja\u0300 vu"), true);
        row("window strip", strip, QSize(89, 13), none, QColor(Qt::white), "Orvik Media Player", true);
        row("minus", fonts::pixelFont(QStringLiteral("Tahoma"), 15, true), QSize(6, 18), none, black, "-", true);
        row("plus", elapsed, QSize(11, 16), none, black, "+", true);
        row("track information", fonts::dialogFont(), QSize(100, 13), none, ink, "Исполнитель - ", true);
        row("two lines", title, titleBox, box, ink, "Трек\n2", true);
        row("a tab", title, titleBox, box, ink, "Трек\t2", true);
        row("right to left", title, titleBox, box, ink, "שלום 1:00", true);
        // The last character lies outside the basic plane and takes two QChars, which must not be
        // drawn apart.
        row("another font's characters", title, titleBox, box, ink, QStringLiteral("Tokyo 東京 \U0001F3B5"), true);
        row("disabled", elapsed, time, box, black, "0:00", false);
        // Captions that change, as the elapsed time and the marquee do.
        row("elapsed, ticking", elapsed, time, box, black, "0:00", true,
            {"0:01", "0:02", "0:03", "0:10", "1:59", "10:00", "0:00", "99:59"});
        // Each step brings a new character, or a known one beside a new neighbour, so a glyph
        // remembered from an earlier caption is used in a different place.
        row("elapsed, new characters among learned ones", elapsed, time, box, black, "0:00", true,
            {"0:01", "0:02", "-0:02", "x:01", "0:0x", "-x:-0", "1:11"});
        row("kerned pairs, Liberation Sans", liberation, titleBox, box, ink, "To Wa", true,
            {"aW oT", "To Wa", "Wa To", "AV To", "VA", "AVA", "VAT", "To A", "aWa"});
        row("ligatures and kerning, DejaVu Sans", dejaVu, titleBox, box, ink, "fi ff", true,
            {"if ff", "fi", "ff", "iff", "ffi", "fl", "lf", "Wa", "aW", "Waffle fields"});
        // Each caption is the first one rotated: characters leave at the front and join at the
        // end, so most of the text moves while its letters stay the same.
        row("a title that comes round", title, titleBox, box, ink, "The Orvik Players   *** ", true,
            {"he Orvik Players   *** T", "e Orvik Players   *** Th", "Players   *** The Orvik ", "s   *** The Orvik Player",
             "*** The Orvik Players   "});
        row("elapsed, then another font", elapsed, time, box, black, "0:00", true, {"0:01", "0:02", "1:02", "2:10"}, dejaVuBold);
        row("kerned pairs, then a font that joins them", liberation, titleBox, box, ink, "office fifty", true,
            {"fifty office", "office fifty", "offi cefi"}, dejaVu);
    }
    void labelPaintsTheLineQLabelPaints()
    {
        QFETCH(QFont, font);
        QFETCH(QSize, size);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(QStringList, later);
        QFETCH(QFont, laterFont);
        auto panel = parentPanel();
        panel->resize(400, 60);
        auto *label = new Label(panel.get(), caption);
        label->setGeometry(QRect(QPoint(4, 4), size));
        // Background, font, text colour and enabled state are set before referenceFor(), which
        // copies them once.
        label->setBackground(background);
        label->setFont(font);
        label->setTextColor(text);
        label->setEnabled(enabled);
        QLabel *reference = referenceFor(label, background);
        reference->setText(caption);
        label->ensurePolished();
        QCOMPARE(label->caption(), caption);
        // Read through a QLabel, as Qt's own code reads it.
        QCOMPARE(static_cast<QLabel *>(label)->text(), caption);
        // QVERIFY2 in a lambda returns from the lambda alone, so the callers ask
        // currentTestFailed() after each call before going on.
        const auto compare = [&] {
            for (qreal ratio : {1.0, 2.0}) {
                const QImage drawn = render(label, ratio);
                const QImage expected = render(reference, ratio);
                // The two images are written to the temporary directory for looking at. The names
                // are fixed, so a later failing row overwrites them.
                if (drawn != expected) {
                    drawn.save(QDir::temp().filePath(QStringLiteral("label-drawn.png")));
                    expected.save(QDir::temp().filePath(QStringLiteral("label-expected.png")));
                }
                QVERIFY2(drawn == expected,
                         qPrintable(QStringLiteral("\"%1\" at pixel ratio %2").arg(label->caption()).arg(ratio)));
            }
        };
        compare();
        if (QTest::currentTestFailed())
            return;
        // The label is the same object throughout, so anything it keeps from one caption to the
        // next is put to the test. The loop ends at the first failure.
        const auto paintLater = [&] {
            for (const QString &next : later) {
                label->setCaption(next);
                reference->setText(next);
                compare();
                if (QTest::currentTestFailed())
                    return;
            }
        };
        paintLater();
        // Rows without a second font have both fonts equal and stop here.
        if (laterFont != font && !QTest::currentTestFailed()) {
            // Both labels change font but keep their last caption, then go through the later
            // captions again. Widths or glyphs kept for the old font would show up as a
            // difference.
            label->setFont(laterFont);
            reference->setFont(laterFont);
            paintLater();
        }
    }

    // Each new caption of a shown label reaches the window: the fault to catch is a caption
    // that is kept but never painted, or a line of the last one that stays behind.
    void labelShowsEveryNewCaption()
    {
        auto panel = parentPanel();
        auto *label = new Label(panel.get(), QStringLiteral("0:00"));
        label->setGeometry(10, 10, 33, 20);
        label->setBackground(QColor(0, 128, 255));
        label->setFont(fonts::pixelFont(QStringLiteral("Tahoma"), 13, true));
        label->setTextColor(Qt::black);
        auto *transparent = new Label(panel.get(), QStringLiteral("0/0"));
        transparent->setGeometry(10, 40, 60, 14);
        transparent->setFont(fonts::pixelFont(QStringLiteral("Tahoma"), 12));
        QLabel *reference = referenceFor(label, QColor(0, 128, 255));
        // Moved off the label it was created over, since this test reads pixels from the window:
        // the label ends at column 43 and the transparent one at 70, so 100 is clear of both.
        reference->move(100, 10);
        QLabel *transparentReference = referenceFor(transparent, QColor());
        transparentReference->move(100, 40);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // Takes the window from the screen and cuts out one widget. render() would not do here,
        // because it draws afresh and would hide a missed repaint. The widget's geometry is used
        // as device pixels, which presumes a screen ratio of 1.
        const auto shown = [&](QWidget *widget) {
            const QImage window = QGuiApplication::primaryScreen()->grabWindow(panel->winId()).toImage();
            return window.copy(widget->geometry()).convertToFormat(QImage::Format_RGB32);
        };
        // Each caption differs from the one before it, so each must cause a paint. The order mixes
        // short and long, two lines, a tab and empty ones, so the old text has to be cleared and a
        // plain line follows a complicated one.
        const QStringList captions{"0:01", "0:02", "Трек\n2", "0:03", "", "10:00", "a\tb", "", "59:59"};
        for (const QString &caption : captions) {
            // A new counter for each caption, so a paint for the last one can't stand in for this
            // one.
            PaintCounter paints(label);
            label->setCaption(caption);
            reference->setText(caption);
            transparent->setCaption(caption);
            transparentReference->setText(caption);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY2(paints.count > 0, qPrintable(caption));
            // The paint count alone would accept a partial repaint; comparing with the reference
            // next to it finds leftovers. The transparent label depends on the parent being
            // repainted under it.
            QVERIFY2(shown(label) == shown(reference), qPrintable(caption));
            QVERIFY2(shown(transparent) == shown(transparentReference), qPrintable(caption));
        }
        // Disabled, the caption in the disabled colours; enabled again, in its own.
        for (bool enabled : {false, true}) {
            // Disabled first, then enabled, so the label ends as it began and both changes are
            // compared.
            label->setEnabled(enabled);
            reference->setEnabled(enabled);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(label->caption(), QStringLiteral("59:59"));
            QVERIFY(shown(label) == shown(reference));
        }
    }

    // A screen reader hears a label's new caption as QLabel announced it: the name of a
    // label without a name of its own changes; a named one ("Тише") says nothing.
    void labelAnnouncesItsNewCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("announced");
        QTest::newRow("elapsed time") << ""
                                      << "0:00"
                                      << "0:01" << 1;
        QTest::newRow("to two lines") << ""
                                      << "0:00"
                                      << "Трек\n2" << 1;
        QTest::newRow("from two lines") << ""
                                        << "Трек\n2"
                                        << "0:01" << 1;
        // An explicit accessible name takes the caption's place, so the new caption changes
        // nothing a screen reader would say.
        QTest::newRow("a named label") << "Тише"
                                       << "-"
                                       << "--" << 0;
    }
    void labelAnnouncesItsNewCaption()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, caption);
        QFETCH(int, announced);
        auto panel = parentPanel();
        auto *label = new Label(panel.get(), from);
        label->setGeometry(10, 10, 33, 20);
        // Set before the recording begins, so the change of name made here is not counted among
        // the announcements.
        label->setAccessibleName(name);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // Begins after the window is shown, so events from showing it stay out, and lasts to the
        // end of the test. With ORVIK_TEST_SCREEN_READER set the test waits up to ten seconds for
        // accessibility to become active and fails if it doesn't; without it, an inactive one
        // skips the test.
        const AccessibleEvents events;
        // Qt's bridge to the accessibility bus comes up once the bus answers.
        if (qEnvironmentVariableIsSet("ORVIK_TEST_SCREEN_READER"))
            QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
        else if (!QAccessible::isActive())
            QSKIP("no screen reader here: toolkit_widgets_screenreader runs this with one");
        label->setCaption(caption);
        label->setCaption(caption); // the same caption again: no news
        // Two calls with the same caption make one announcement at most; an event for each call
        // would give 2 here.
        QCOMPARE(events.count(label, QAccessible::NameChanged), announced);
        // The interface belongs to QAccessible's cache, so the test doesn't delete it. It must
        // answer with the new caption, since an announced change is of use only if the name read
        // afterwards is the new one.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(accessible->text(QAccessible::Name), name.isEmpty() ? caption : name);
    }
};

// As the class with Q_OBJECT stands in a .cpp file, moc's output is included below it; without
// that, the meta-object listing the test slots would be undefined.
ORVIK_TEST_MAIN(WidgetsTest)
#include "tst_widgets.moc"
