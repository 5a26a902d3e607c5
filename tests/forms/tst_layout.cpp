// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control tree: where each control sits at the normal size and once
// the window is maximised, the pictures each control carries, the fonts as fontconfig
// resolves them, and the names the controls give to assistive technology.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>

using namespace orvik::test;

namespace {

// Looks a control up by its member name, so that data rows can carry plain names instead of
// pointers. Qt Test calls a _data function before init() has made a Player, so no widget exists
// yet when the rows are written. Form1 itself is not in the table; tests that accept "Form1" as a
// name handle it before they call this.
QWidget *control(const Player &player, const QByteArray &name)
{
    // Built anew on each call, because the pointers belong to the Player passed in. Every data row
    // gets its own Player, so a table kept between calls would point at widgets already destroyed.
    const QHash<QByteArray, QWidget *> controls{
        {"PanelHaut", player.Form1()->PanelHaut},
        {"ImgbordureHG1", player.Form1()->ImgbordureHG1},
        {"ImgBordureHG2", player.Form1()->ImgBordureHG2},
        {"ImgBordureHG3", player.Form1()->ImgBordureHG3},
        {"ImgBordureHG4", player.Form1()->ImgBordureHG4},
        {"ImgBordureHD1", player.Form1()->ImgBordureHD1},
        {"ImgBordureHD2", player.Form1()->ImgBordureHD2},
        {"ImgBordureHD3", player.Form1()->ImgBordureHD3},
        {"ImgbordureHD4", player.Form1()->ImgbordureHD4},
        {"ImgbordureH", player.Form1()->ImgbordureH},
        {"Label3", player.Form1()->Label3},
        {"JvNavPanelHeader1", player.Form1()->JvNavPanelHeader1},
        {"Shape1", player.Form1()->Shape1},
        {"SpeedButton4", player.Form1()->SpeedButton4},
        {"SpeedButton1", player.Form1()->SpeedButton1},
        {"SpeedButton2", player.Form1()->SpeedButton2},
        {"SpeedButton3", player.Form1()->SpeedButton3},
        {"SpeedButton5", player.Form1()->SpeedButton5},
        {"OpenB", player.Form1()->OpenB},
        {"Shape2", player.Form1()->Shape2},
        {"Label2", player.Form1()->Label2},
        {"Shape3", player.Form1()->Shape3},
        {"Label1", player.Form1()->Label1},
        {"ImgBordureHD21", player.Form1()->ImgBordureHD21},
        {"ImgbordureHD22", player.Form1()->ImgbordureHD22},
        {"ImgBordureG2", player.Form1()->ImgBordureG2},
        {"ImgBordureD", player.Form1()->ImgBordureD},
        {"PRG", player.Form1()->PRG},
        {"SpeedButton6", player.Form1()->SpeedButton6},
        {"MuteB", player.Form1()->MuteB},
        {"Label4", player.Form1()->Label4},
        {"Label5", player.Form1()->Label5},
        {"CountTracks", player.Form1()->CountTracks},
        {"FullTime", player.Form1()->FullTime},
        {"TrackBar1", player.Form1()->TrackBar1},
        {"JvSlider1", player.Form1()->JvSlider1},
        {"Panel1", player.Form1()->Panel1},
        {"ImgBordureB", player.Form1()->ImgBordureB},
        {"ImgBordureBG", player.Form1()->ImgBordureBG},
        {"ImgBordureBD", player.Form1()->ImgBordureBD},
    };
    // value() gives a null pointer for a name that is not in the table. That is a mistake in a row
    // and not in the player, so qFatal ends the whole run and prints the name, where a null
    // pointer would crash further on.
    QWidget *widget = controls.value(name);
    if (!widget)
        qFatal("no control %s in the test's table", name.constData());
    return widget;
}

// The cast gives null for a control that is not an orvik::Picture, and the caller uses the result
// without a check. Rows that reach this must name picture controls only.
orvik::Picture *picture(const Player &player, const QByteArray &name)
{
    return qobject_cast<orvik::Picture *>(control(player, name));
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name ending in
// _data. init() and cleanup() run around every row, so a row that maximises the window leaves
// nothing behind for the next one.
class LayoutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init()
    {
        // If the window does not show, the QVERIFY fails here and Qt Test skips the test function
        // for this row, so the tests can rely on a window that is up.
        player = std::make_unique<Player>();
        QVERIFY(player->showMainWindow());
    }
    // Destroys the Player before the next init() makes another. Left to the assignment in init(),
    // the new Player would be built while the old one still existed.
    void cleanup() { player.reset(); }

    // Once the window is maximised (800 x 800 on the test screen) the docked parts follow
    // its size and the player's controls keep their places; restored, every control is
    // back where it was.
    void dockedPartsFollowTheWindowSize_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("parent");
        QTest::addColumn<QRect>("maximised"); // null: where it was
        // Leaving out the rectangle stores a null QRect, which the test reads as "same geometry as
        // at the normal size". A row therefore cannot ask for a rectangle of 0 by 0. The control's
        // name doubles as the row's tag, so it has to be unique within the table.
        const auto row = [](const char *name, const char *parent, QRect maximised = {}) {
            QTest::newRow(name) << QByteArray(name) << QByteArray(parent) << maximised;
        };
        // The docked parts, by parent, where maximising puts them.
        const auto docked = [&](const char *parent, std::initializer_list<std::pair<const char *, QRect>> parts) {
            for (const auto &[name, maximised] : parts)
                row(name, parent, maximised);
        };
        // Rectangles are x, y, width, height within the parent. The three parts fill the height of
        // the window: 19 + 775 + 6 = 800, so the body starts at y 19 and the bottom strip at 794.
        docked("Form1", {{"PanelHaut", {0, 0, 800, 19}}, {"JvNavPanelHeader1", {0, 19, 800, 775}}, {"Panel1", {0, 794, 800, 6}}});
        // The middle piece takes up the spare width and the right-hand pieces follow it without a
        // gap: 149 + 591 = 740, 740 + 19 = 759, 759 + 17 = 776, 776 + 18 = 794, 794 + 6 = 800.
        // Changing one width moves every piece to its right.
        docked("PanelHaut", {{"ImgbordureH", {149, 0, 591, 19}},
                             {"ImgBordureHD1", {740, 0, 19, 19}},
                             {"ImgBordureHD2", {759, 0, 17, 19}},
                             {"ImgBordureHD3", {776, 0, 18, 19}},
                             {"ImgbordureHD4", {794, 0, 6, 19}}});
        // Positions count from the body's own top left corner, so both edges start at y 0 although
        // the body lies at y 19 in the window. The right edge sits at 800 - 6 = 794.
        docked("JvNavPanelHeader1", {{"ImgBordureG2", {0, 0, 6, 775}}, {"ImgBordureD", {794, 0, 6, 775}}});
        // The bottom edge runs between two corners of 6 pixels: 6 + 788 = 794, and the right
        // corner ends at 800.
        docked("Panel1", {{"ImgBordureB", {6, 0, 788, 6}}, {"ImgBordureBD", {794, 0, 6, 6}}});
        // The player's controls and the fixed corners, which keep their places.
        for (const char *name : {"ImgbordureHG1", "ImgBordureHG2", "ImgBordureHG3", "ImgBordureHG4"})
            row(name, "PanelHaut");
        // Label1, Label3 and CountTracks are left out of these rows. They size to their text, so
        // autoSizedLabelsStartAtTheirPlace() checks where they start instead.
        for (const char *name :
             {"Shape1",       "SpeedButton4", "OpenB",  "SpeedButton1", "SpeedButton2", "SpeedButton6",   "SpeedButton3",
              "SpeedButton5", "MuteB",        "Shape2", "Label2",       "Shape3",       "ImgBordureHD21", "ImgbordureHD22",
              "PRG",          "Label4",       "Label5", "FullTime",     "TrackBar1",    "JvSlider1"})
            row(name, "JvNavPanelHeader1");
        row("ImgBordureBG", "Panel1");
    }
    void dockedPartsFollowTheWindowSize()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, parent);
        QFETCH(QRect, maximised);
        QWidget *widget = control(*player, name);
        QCOMPARE(widget->parentWidget(), parent == "Form1" ? static_cast<QWidget *>(player->Form1()) : control(*player, parent));
        // Must be read before the first double click. It is the expected geometry after restoring,
        // and also while maximised for rows that carry no rectangle.
        const QRect normal = widget->geometry();
        if (maximised.isNull())
            maximised = normal;

        // The test screen is 800 x 800; the window system resizes the window after the
        // state change.
        Player::doubleClick(player->Form1()->Label3);
        // The state flag and the new size arrive separately. The wait on the next line has to come
        // before the geometry check, which could otherwise still see the layout of the normal
        // size.
        QVERIFY(player->Form1()->isMaximized());
        QTRY_COMPARE(player->Form1()->size(), QSize(800, 800));
        QCOMPARE(widget->geometry(), maximised);

        // The same double click on the title undoes the first one. Again the test waits for the
        // window's size, 416 x 135, before it compares the control with its starting geometry.
        Player::doubleClick(player->Form1()->Label3);
        QVERIFY(!player->Form1()->isMaximized());
        QTRY_COMPARE(player->Form1()->size(), QSize(416, 135));
        QCOMPARE(widget->geometry(), normal);
    }

    // Labels that size to their text start at their place.
    void autoSizedLabelsStartAtTheirPlace()
    {
        // Only the position is fixed for these labels, since their width depends on the text and
        // on the font found on the machine.
        QCOMPARE(player->Form1()->Label3->pos(), QPoint(32, 3));
        QCOMPARE(player->Form1()->CountTracks->pos(), QPoint(152, 39));
        QCOMPARE(player->Form1()->Label1->pos(), QPoint(87, 12));
        // The limit keeps a long track title from growing the label past 313 x 16.
        QCOMPARE(player->Form1()->Label1->maximumSize(), QSize(313, 16));
        // The title fits on the blue band, clear of the transition to the silver.
        QVERIFY(player->Form1()->Label3->geometry().right() < player->Form1()->ImgBordureHG4->x());
    }

    // Which controls take the mouse: the disabled and hidden ones let it through to the
    // frame beneath them.
    void disabledAndHiddenControlsLetTheMouseThrough_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::newRow("left cap") << QByteArray("ImgbordureHG1") << false << true;
        QTest::newRow("menu button") << QByteArray("ImgBordureHG2") << true << true;
        QTest::newRow("blue band") << QByteArray("ImgBordureHG3") << true << true;
        QTest::newRow("transition") << QByteArray("ImgBordureHG4") << true << true;
        QTest::newRow("silver middle") << QByteArray("ImgbordureH") << true << true;
        QTest::newRow("minimise") << QByteArray("ImgBordureHD1") << true << true;
        QTest::newRow("maximise") << QByteArray("ImgBordureHD2") << false << true;
        QTest::newRow("close") << QByteArray("ImgBordureHD3") << true << true;
        QTest::newRow("right cap") << QByteArray("ImgbordureHD4") << false << true;
        // The two holders are hidden yet enabled, so enabled and visible need separate columns;
        // neither can be worked out from the other.
        QTest::newRow("maximise holder") << QByteArray("ImgBordureHD21") << true << false;
        QTest::newRow("restore holder") << QByteArray("ImgbordureHD22") << true << false;
        QTest::newRow("left edge") << QByteArray("ImgBordureG2") << false << true;
        QTest::newRow("right edge") << QByteArray("ImgBordureD") << false << true;
        QTest::newRow("bottom edge") << QByteArray("ImgBordureB") << false << true;
        // This corner is enabled although the bottom edge and the right corner are not, so the
        // three rows cannot share one expectation.
        QTest::newRow("bottom-left corner") << QByteArray("ImgBordureBG") << true << true;
        QTest::newRow("bottom-right corner") << QByteArray("ImgBordureBD") << false << true;
    }
    void disabledAndHiddenControlsLetTheMouseThrough()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        QWidget *widget = control(*player, name);
        QCOMPARE(widget->isEnabled(), enabled);
        // isVisibleTo() asks whether the control would show if Form1 did, so the answer does not
        // depend on the state of the window itself.
        QCOMPARE(widget->isVisibleTo(player->Form1()), visible);
        // With this attribute Qt treats the widget as absent when it looks for the one under the
        // mouse, so the event goes to whatever lies beneath. It must be the exact opposite of
        // enabled: set on the disabled caps and edges, and clear on the hidden holders, which are
        // enabled.
        QCOMPARE(widget->testAttribute(Qt::WA_TransparentForMouseEvents), !enabled);
    }

    // Each picture control carries a picture of its own size, drawn for the window's
    // pixel density; stretched pieces are as large as their source.
    void picturesHaveTheSkinsSizes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("left cap") << QByteArray("ImgbordureHG1") << QSize(6, 19);
        QTest::newRow("menu button") << QByteArray("ImgBordureHG2") << QSize(20, 19);
        QTest::newRow("blue band") << QByteArray("ImgBordureHG3") << QSize(1, 19);
        QTest::newRow("transition") << QByteArray("ImgBordureHG4") << QSize(18, 19);
        // The size is that of the picture, not of the control. This one is 2 pixels wide, while
        // its control is 591 wide in the maximised window.
        QTest::newRow("silver middle") << QByteArray("ImgbordureH") << QSize(2, 19);
        QTest::newRow("minimise") << QByteArray("ImgBordureHD1") << QSize(19, 19);
        QTest::newRow("maximise") << QByteArray("ImgBordureHD2") << QSize(17, 19);
        QTest::newRow("close") << QByteArray("ImgBordureHD3") << QSize(18, 19);
        QTest::newRow("right cap") << QByteArray("ImgbordureHD4") << QSize(6, 19);
        QTest::newRow("maximise holder") << QByteArray("ImgBordureHD21") << QSize(17, 19);
        QTest::newRow("restore holder") << QByteArray("ImgbordureHD22") << QSize(17, 19);
        QTest::newRow("left edge") << QByteArray("ImgBordureG2") << QSize(6, 1);
        QTest::newRow("right edge") << QByteArray("ImgBordureD") << QSize(6, 1);
        QTest::newRow("bottom edge") << QByteArray("ImgBordureB") << QSize(1, 6);
        QTest::newRow("bottom-left corner") << QByteArray("ImgBordureBG") << QSize(6, 6);
        QTest::newRow("bottom-right corner") << QByteArray("ImgBordureBD") << QSize(6, 6);
    }
    void picturesHaveTheSkinsSizes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QSize, size);
        const QPixmap pixmap = picture(*player, name)->picture();
        QVERIFY(!pixmap.isNull());
        // The size in pixels divided by the pixel ratio. At a ratio of 2, a 17 x 19 picture holds
        // 34 x 38 pixels and still reports 17 x 19 here; the next check ties that ratio to the
        // window's.
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(size));
        QCOMPARE(pixmap.devicePixelRatio(), player->Form1()->devicePixelRatioF());
    }

    // The pictures are compared as images because QPixmap has no comparison of its own. The
    // holders must also differ from each other, or the first check would pass with the wrong one
    // of the two shown.
    void maximisePictureStartsAsTheMaximiseHolder()
    {
        QCOMPARE(player->Form1()->ImgBordureHD2->picture().toImage(), player->Form1()->ImgBordureHD21->picture().toImage());
        QVERIFY(player->Form1()->ImgBordureHD21->picture().toImage() != player->Form1()->ImgbordureHD22->picture().toImage());
        QVERIFY(!player->Form1()->windowIcon().isNull());
        QVERIFY(player->Form1()->windowIcon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(player->Form1()->windowIcon().availableSizes().contains(QSize(256, 256)));
    }

    // ---- Fonts ------------------------------------------------------------------------

    void controlsHaveTheSkinsFonts_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        // A bare literal in a row is stored as a QString. That suits the family column, but the
        // name column is a QByteArray and needs the explicit wrapper, or the types would not
        // match.
        QTest::newRow("window") << QByteArray("Form1") << "MS Sans Serif" << 11 << false;
        QTest::newRow("title strip") << QByteArray("PanelHaut") << "MS Sans Serif" << 11 << false;
        QTest::newRow("bottom edge") << QByteArray("Panel1") << "MS Sans Serif" << 11 << false;
        QTest::newRow("title text") << QByteArray("Label3") << "Tahoma" << 11 << false;
        QTest::newRow("body") << QByteArray("JvNavPanelHeader1") << "Tahoma" << 12 << false;
        QTest::newRow("counter, body font") << QByteArray("CountTracks") << "Tahoma" << 12 << false;
        QTest::newRow("length, body font") << QByteArray("FullTime") << "Tahoma" << 12 << false;
        QTest::newRow("elapsed time") << QByteArray("Label2") << "Tahoma" << 13 << true;
        QTest::newRow("title label") << QByteArray("Label1") << "Arial" << 13 << false;
        QTest::newRow("minus") << QByteArray("Label4") << "Tahoma" << 15 << true;
        QTest::newRow("plus") << QByteArray("Label5") << "Tahoma" << 13 << true;
    }
    void controlsHaveTheSkinsFonts()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        // Form1 is not in the table of control(), which would end the run on that name.
        const QFont font = name == "Form1" ? player->Form1()->font() : control(*player, name)->font();
        // family() returns the name that was asked for, even when no such font is installed.
        // pixelSize() is -1 for a font set in points, so the next check also requires a size in
        // pixels.
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.bold(), bold);
        // QFontInfo describes the face really used. Its family is not compared here, since Tahoma
        // may resolve to another one, but a substitute must still come in the size and weight
        // asked for.
        const QFontInfo shown(font);
        QCOMPARE(shown.pixelSize(), pixels);
        QCOMPARE(shown.bold(), bold);
    }

    // Arial is Liberation Sans, made to its metrics; Tahoma and MS Sans Serif, which no
    // Linux desktop has, come out as an installed proportional face.
    void fontFamiliesResolveToInstalledFaces_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Arial") << "Arial";
        QTest::newRow("Tahoma") << "Tahoma";
        QTest::newRow("MS Sans Serif") << "MS Sans Serif";
    }
    void fontFamiliesResolveToInstalledFaces()
    {
        QFETCH(QString, family);
        QFont font(family);
        font.setPixelSize(13);
        const QFontInfo shown(font);
        if (family == QLatin1String("Arial"))
            QCOMPARE(shown.family(), QStringLiteral("Liberation Sans"));
        // Makes sure the resolved name is a face the font database knows and not just the
        // requested name handed back. The name is printed when the check fails.
        QVERIFY2(QFontDatabase::hasFamily(shown.family()), qPrintable(shown.family()));
        QVERIFY(!shown.fixedPitch());
    }

    // With the faces found, the captions stay inside the boxes they were laid out for.
    void captionsFitTheirBoxes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("elapsed time") << QByteArray("Label2");
        QTest::newRow("length") << QByteArray("FullTime");
        QTest::newRow("minus") << QByteArray("Label4");
        QTest::newRow("plus") << QByteArray("Label5");
        QTest::newRow("title text") << QByteArray("Label3");
    }
    // Measures the captions a freshly started player shows, with the font each label resolves to
    // on this machine. The rows must name orvik::Label controls, since the result of the cast is
    // used directly.
    void captionsFitTheirBoxes()
    {
        QFETCH(QByteArray, name);
        auto *label = qobject_cast<orvik::Label *>(control(*player, name));
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(label->caption()) <= label->width(),
                 qPrintable(QStringLiteral("%1 px").arg(metrics.horizontalAdvance(label->caption()))));
        // Only the part above the baseline has to fit. The full font height includes the descent,
        // which this check leaves free to reach below the box.
        QVERIFY(metrics.ascent() <= label->height());
    }

    // ---- Accessibility ----------------------------------------------------------------

    void controlsAreNamedForAssistiveTechnology_data()
    {
        QTest::addColumn<QByteArray>("name");
        // Literals reach this column through QString::fromUtf8, so the file has to stay saved as
        // UTF-8 for the Cyrillic names to match.
        QTest::addColumn<QString>("accessible");
        QTest::newRow("menu button") << QByteArray("ImgBordureHG2") << "Меню";
        QTest::newRow("minimise") << QByteArray("ImgBordureHD1") << "Свернуть";
        QTest::newRow("maximise") << QByteArray("ImgBordureHD2") << "Развернуть";
        QTest::newRow("close") << QByteArray("ImgBordureHD3") << "Закрыть";
        QTest::newRow("title text") << QByteArray("Label3") << "Orvik Media Player";
        QTest::newRow("folder") << QByteArray("SpeedButton4") << "Воспроизвести папку";
        QTest::newRow("open") << QByteArray("OpenB") << "Открыть";
        QTest::newRow("previous") << QByteArray("SpeedButton1") << "Предыдущий";
        QTest::newRow("play") << QByteArray("SpeedButton2") << "Воспроизвести";
        QTest::newRow("pause") << QByteArray("SpeedButton6") << "Пауза";
        QTest::newRow("next") << QByteArray("SpeedButton3") << "Следующий";
        QTest::newRow("playlist") << QByteArray("SpeedButton5") << "Открыть плейлист";
        QTest::newRow("mute") << QByteArray("MuteB") << "Отключить звук";
        QTest::newRow("volume") << QByteArray("TrackBar1") << "Громкость";
        QTest::newRow("seek") << QByteArray("JvSlider1") << "Перемотка";
        QTest::newRow("elapsed time") << QByteArray("Label2") << "0:00";
        QTest::newRow("minus") << QByteArray("Label4") << "Тише";
        QTest::newRow("plus") << QByteArray("Label5") << "Громче";
        QTest::newRow("counter") << QByteArray("CountTracks") << "0/0";
        QTest::newRow("length") << QByteArray("FullTime") << "Длительность: 0:00";
    }
    void controlsAreNamedForAssistiveTechnology()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, accessible);
        QWidget *widget = control(*player, name);
        // The interface belongs to Qt's accessibility cache, so the test must not delete it. It is
        // null for an object without one, hence the check before use.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(face);
        // An empty expectation would match a control that has no name at all, so a row may not
        // carry one.
        QVERIFY(!accessible.isEmpty());
        QCOMPARE(face->text(QAccessible::Name), accessible);
        // A button's hint is what it says on hover, and what it is called.
        if (auto *button = qobject_cast<orvik::SpeedButton *>(widget))
            QCOMPARE(button->toolTip(), accessible);
    }

    // The hint check in the test above covers SpeedButton controls only. These are the strings
    // that its volume and seek rows expect as accessible names, so a change of wording has to be
    // made in both places.
    void eachSliderHintNamesWhatItDoes()
    {
        QCOMPARE(player->Form1()->TrackBar1->toolTip(), QStringLiteral("Громкость"));
        QCOMPARE(player->Form1()->JvSlider1->toolTip(), QStringLiteral("Перемотка"));
    }
};

ORVIK_TEST_MAIN(LayoutTest)
#include "tst_layout.moc"
