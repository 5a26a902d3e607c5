// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's frame on a real X server: its look, the drag, the maximise toggle,
// the strip's menu button and the fade-in. The mouse goes to the window as the X server
// delivers it, so Qt routes it to the control under the pointer (or to the control that
// holds the capture), through disabled and hidden pictures as on the desktop.
#include "PlayerFixture.h"
#include "TestMain.h"

#include "toolkit/Skin.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QWindow>

using namespace orvik::test;

namespace {

// The pointer in screen coordinates. A move is given as a displacement on the screen,
// so while the window follows the pointer the window-local position stays where it was.
class Pointer {
public:
    // The native window exists only once the widget has been created on the screen, so a Pointer
    // is made after showMain(). Events go to this window and not to a control, which leaves the
    // choice of the receiving control to Qt.
    explicit Pointer(QWidget *widget) : window(widget->windowHandle()) {}

    void press(QWidget *control, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Remembered in screen coordinates, because the window may move under the pointer before
        // the next event.
        screen = control->mapToGlobal(at);
        QTest::mousePress(window, button, {}, window->mapFromGlobal(screen));
    }
    void moveBy(QPoint offset)
    {
        screen += offset;
        // The window's place is read anew for each move. After a press at (50, 9), a move by (3,
        // 1) arrives as (53, 10); once the window has followed, the pointer is at (50, 9) in it
        // again, and the next step counts from there.
        QTest::mouseMove(window, window->mapFromGlobal(screen));
    }
    // Lets go where the last press or move left the pointer. The button has to be the one that was
    // pressed.
    void release(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(window, button, {}, window->mapFromGlobal(screen));
    }
    // Finds the control where it is now, so it works after a drag. The remembered position is not
    // changed, so moveBy() still counts from the last press.
    void click(QWidget *control, QPoint at)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(control->mapToGlobal(at)));
    }
    void doubleClick(QWidget *control, QPoint at)
    {
        QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(control->mapToGlobal(at)));
    }

private:
    // Not owned; it belongs to the widget and must outlive the Pointer.
    QWindow *window;
    // Set by press() and carried on by moveBy().
    QPoint screen;
};

// Data rows name a control by text because QtTest runs the _data functions before init(), when
// there is no player to take a pointer from.
QWidget *control(const Player &player, const QByteArray &name)
{
    // Built anew on each call, as the pointers belong to the current player. The lookup minds
    // capitals, so the rows must use the mixed spelling of these keys.
    const QHash<QByteArray, QWidget *> controls{
        {"ImgbordureHG1", player.Form1()->ImgbordureHG1},
        {"ImgBordureHG2", player.Form1()->ImgBordureHG2},
        {"ImgBordureHG3", player.Form1()->ImgBordureHG3},
        {"ImgBordureHG4", player.Form1()->ImgBordureHG4},
        {"ImgbordureH", player.Form1()->ImgbordureH},
        {"ImgBordureHD1", player.Form1()->ImgBordureHD1},
        {"ImgBordureHD2", player.Form1()->ImgBordureHD2},
        {"ImgBordureHD3", player.Form1()->ImgBordureHD3},
        {"ImgbordureHD4", player.Form1()->ImgbordureHD4},
        {"Label3", player.Form1()->Label3},
        {"JvNavPanelHeader1", player.Form1()->JvNavPanelHeader1},
        {"ImgBordureG2", player.Form1()->ImgBordureG2},
        {"ImgBordureD", player.Form1()->ImgBordureD},
        {"ImgBordureHD21", player.Form1()->ImgBordureHD21},
        {"ImgbordureHD22", player.Form1()->ImgbordureHD22},
        {"ImgBordureB", player.Form1()->ImgBordureB},
        {"ImgBordureBG", player.Form1()->ImgBordureBG},
        {"Shape1", player.Form1()->Shape1},
        {"Shape2", player.Form1()->Shape2},
        {"Shape3", player.Form1()->Shape3},
        {"Label2", player.Form1()->Label2},
        {"Label4", player.Form1()->Label4},
        {"PRG", player.Form1()->PRG},
        {"TrackBar1", player.Form1()->TrackBar1},
        {"JvSlider1", player.Form1()->JvSlider1},
        {"OpenB", player.Form1()->OpenB},
        {"SpeedButton1", player.Form1()->SpeedButton1},
        {"SpeedButton2", player.Form1()->SpeedButton2},
        {"SpeedButton3", player.Form1()->SpeedButton3},
        {"SpeedButton4", player.Form1()->SpeedButton4},
        {"SpeedButton5", player.Form1()->SpeedButton5},
        {"SpeedButton6", player.Form1()->SpeedButton6},
        {"MuteB", player.Form1()->MuteB},
    };
    QWidget *widget = controls.value(name);
    // A mistyped name stops the run here with its text, instead of failing later on a null widget.
    if (!widget)
        qFatal("no control %s in the test's table", name.constData());
    return widget;
}

enum class Hue { Yellow, Red, White, Dark, Silver };

// Wide ranges, so that the shades within a picture still count. None of them takes in the blue of
// the body: from RGB(102,179,255) to RGB(0,128,255) red is too low for four of the hues, and green
// too high for Dark. A pixel that matches was therefore drawn by something else.
bool looks(QColor c, Hue hue)
{
    switch (hue) {
    case Hue::Yellow:
        return c.red() > 200 && c.green() > 150 && c.blue() < 110;
    case Hue::Red:
        return c.red() > 170 && c.green() < 90 && c.blue() < 90;
    case Hue::White:
        return c.red() > 225 && c.green() > 225 && c.blue() > 225;
    case Hue::Dark:
        return c.red() < 70 && c.green() < 70 && c.blue() < 90;
    case Hue::Silver:
        // Close to grey and not too dark. Pure white passes this as well as White, so Silver does
        // not tell the two apart.
        return c.red() > 150 && std::abs(c.red() - c.blue()) < 40 && std::abs(c.red() - c.green()) < 30;
    }
    return false;
}

// The area is in pixels of the shot, edges included, and has to lie within it.
int count(const QImage &shot, QRect area, Hue hue)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += looks(shot.pixelColor(x, y), hue);
    return n;
}

// The pixel of a control's point in a shot of the main window.
QColor pixel(const Player &player, const QImage &shot, QWidget *widget, QPoint at)
{
    // Widget coordinates serve as image coordinates, which holds for a grab of the main window
    // with one pixel to a unit; windowIsDrawnAsLaidOut checks that size.
    return shot.pixelColor(widget->mapTo(player.Form1(), at));
}

// The rectangle also takes in whatever other controls draw on top of this one.
QRect areaOf(const Player &player, QWidget *widget) { return QRect(widget->mapTo(player.Form1(), QPoint(0, 0)), widget->size()); }

QString screenshotPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // An existing folder is fine here. If it cannot be made, the save that follows fails, and the
    // callers check that.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

} // namespace

// Every test gets a fresh player that is not yet shown, and most begin with showMain(). The tests
// of the look grab a window and judge single pixels or count those of a hue; the others send mouse
// events through a Pointer and read the window's place, state and pictures. The rows of the
// data-driven tests carry control names, which control() turns into widgets of the current player.
// The first fade-in test drives the timer by hand and so leaves the window hidden.
class FrameTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

    // Kept outside the slots, or QtTest would run it as a test of its own.
    void showMain() { QVERIFY(player->showMainWindow()); }

private slots:
    // The window is not shown yet: the playlist test sets its entries first, and the fade-in is
    // checked from its starting value.
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    // ---- The look -------------------------------------------------------------------

    void windowIsDrawnAsLaidOut()
    {
        showMain();
        const QImage shot = player->Form1()->grab().toImage();
        QVERIFY(shot.save(screenshotPath(QStringLiteral("main-window.png"))));
        QCOMPARE(player->Form1()->size(), QSize(416, 135));
        // Image and window have the same size, so the positions below can be read as pixels
        // without scaling.
        QCOMPARE(shot.size(), QSize(416, 135));

        // The body: 32 flat bands from RGB(102,179,255) down to RGB(0,128,255), seen in a
        // column that no control covers.
        QWidget *body = player->Form1()->JvNavPanelHeader1;
        // Counted from the left edge of the body, not of the window.
        const int column = 405;
        QCOMPARE(pixel(*player, shot, body, {column, 0}), QColor(102, 179, 255));
        // Rows 0 and 2 share the first band, as 107 and 109 share the last: 32 bands over rows 0
        // to 109 are about 3.4 rows each.
        QCOMPARE(pixel(*player, shot, body, {column, 2}), QColor(102, 179, 255));
        QCOMPARE(pixel(*player, shot, body, {column, 107}), QColor(0, 128, 255));
        QCOMPARE(pixel(*player, shot, body, {column, 109}), QColor(0, 128, 255));
        const QColor middle = pixel(*player, shot, body, {column, 56}); // band 16 of 0..31
        // Row 56 falls into band 16, since 56 / 3.44 is a little over 16, and 15 of the 31 steps
        // are left from there. Red is then 102 * 15 / 31 = 49 and green 128 + 51 * 15 / 31 = 152,
        // with 2 allowed for rounding.
        QVERIFY2(std::abs(middle.red() - 102 * 15 / 31) <= 2 && std::abs(middle.green() - (128 + 51 * 15 / 31)) <= 2
                     && middle.blue() == 255,
                 qPrintable(middle.name()));
        int changes = 0;
        for (int y = 1; y < body->height(); ++y) {
            const QColor above = pixel(*player, shot, body, {column, y - 1});
            const QColor here = pixel(*player, shot, body, {column, y});
            // Going down, neither red nor green may rise, so a band out of order fails here even
            // if the number of bands is right.
            QVERIFY(here.red() <= above.red() && here.green() <= above.green());
            changes += here != above;
        }
        // Between 32 bands there are 31 borders. A smooth gradient would change colour on nearly
        // every row and give far more.
        QCOMPARE(changes, 31);

        // The dark outline round the window: top of the strip, both side edges, bottom edge.
        for (QPoint at : {QPoint(200, 0), QPoint(300, 0), QPoint(0, 70), QPoint(415, 70), QPoint(200, 134)})
            QVERIFY2(looks(shot.pixelColor(at), Hue::Dark), qPrintable(shot.pixelColor(at).name()));
        // The title: white text on the blue band, the silver middle beside it.
        QVERIFY(count(shot, areaOf(*player, player->Form1()->Label3), Hue::White) > 30);
        // Judged by the distance between blue and red, so the exact shade of the band does not
        // matter.
        const QColor band = pixel(*player, shot, player->Form1()->ImgBordureHG3, {1, 12});
        QVERIFY2(band.blue() > band.red() + 100, qPrintable(band.name()));
        QVERIFY(looks(pixel(*player, shot, player->Form1()->ImgbordureH, {100, 6}), Hue::Silver));
    }

    void boxesHaveTheirFillAndOutline_data()
    {
        QTest::addColumn<QByteArray>("shape");
        QTest::newRow("transport box") << QByteArray("Shape1");
        QTest::newRow("elapsed time box") << QByteArray("Shape2");
        QTest::newRow("title box") << QByteArray("Shape3");
    }
    void boxesHaveTheirFillAndOutline()
    {
        QFETCH(QByteArray, shape);
        showMain();
        const QImage shot = player->Form1()->grab().toImage();
        QWidget *box = control(*player, shape);
        const int w = box->width();
        const int h = box->height();
        // This point and the next are near opposite corners, away from the middle where the text
        // of the box is drawn.
        QCOMPARE(pixel(*player, shot, box, {3, h - 3}), QColor(0, 128, 255));
        QCOMPARE(pixel(*player, shot, box, {w - 3, 3}), QColor(0, 128, 255));
        // The middle of each of the four sides; w - 1 and h - 1 are the last column and row of the
        // box.
        for (QPoint edge : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
            QCOMPARE(pixel(*player, shot, box, edge), QColor(Qt::black));
        // One pixel in from the left edge is fill again, so the outline is exactly one pixel wide
        // there.
        QCOMPARE(pixel(*player, shot, box, {1, h / 2}), QColor(0, 128, 255));
    }

    void everySkinnedControlShowsItsPicture_data()
    {
        QTest::addColumn<QByteArray>("name");
        // For each control a hue its picture contains and the blue body behind it does not.
        QTest::addColumn<Hue>("hue");
        QTest::newRow("menu button") << QByteArray("ImgBordureHG2") << Hue::Yellow;
        QTest::newRow("minimise") << QByteArray("ImgBordureHD1") << Hue::Yellow;
        QTest::newRow("maximise") << QByteArray("ImgBordureHD2") << Hue::Yellow;
        QTest::newRow("close") << QByteArray("ImgBordureHD3") << Hue::Yellow;
        QTest::newRow("left cap") << QByteArray("ImgbordureHG1") << Hue::Dark;
        QTest::newRow("right cap") << QByteArray("ImgbordureHD4") << Hue::Silver;
        QTest::newRow("transition") << QByteArray("ImgBordureHG4") << Hue::Silver;
        QTest::newRow("bottom-left corner") << QByteArray("ImgBordureBG") << Hue::Silver;
        QTest::newRow("folder") << QByteArray("SpeedButton4") << Hue::Yellow;
        QTest::newRow("open") << QByteArray("OpenB") << Hue::Yellow;
        QTest::newRow("previous") << QByteArray("SpeedButton1") << Hue::Yellow;
        QTest::newRow("play") << QByteArray("SpeedButton2") << Hue::Yellow;
        QTest::newRow("pause") << QByteArray("SpeedButton6") << Hue::Yellow;
        QTest::newRow("next") << QByteArray("SpeedButton3") << Hue::Yellow;
        QTest::newRow("playlist") << QByteArray("SpeedButton5") << Hue::Red;
        QTest::newRow("mute") << QByteArray("MuteB") << Hue::Yellow;
        QTest::newRow("seek thumb") << QByteArray("JvSlider1") << Hue::Silver;
        QTest::newRow("volume thumb") << QByteArray("TrackBar1") << Hue::Silver;
    }
    void everySkinnedControlShowsItsPicture()
    {
        QFETCH(QByteArray, name);
        QFETCH(Hue, hue);
        showMain();
        const QImage shot = player->Form1()->grab().toImage();
        // A low bar on purpose: it tells a drawn picture from a missing one, and small glyphs and
        // thumbs have few pixels of their hue.
        QVERIFY(count(shot, areaOf(*player, control(*player, name)), hue) >= 6);
    }

    void playlistWindowShowsItsGlyphs()
    {
        // Filled before the window is shown, so the saved picture has full paths, bare names and a
        // selected row in it.
        player->setEntries({QStringLiteral("/home/anna/Музыка/01 - Утро.mp3"),
                            QStringLiteral("/home/anna/Музыка/02 - Дорога.wav"), QStringLiteral("03 - Night Drive.mp3"),
                            QStringLiteral("04 - Finale.mid")},
                           1);
        showMain();
        player->PlaylistF()->show();
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
        const QImage shot = player->PlaylistF()->grab().toImage();
        QVERIFY(shot.save(screenshotPath(QStringLiteral("playlist-window.png"))));
        // areaOf() maps to the main window, and mapTo() needs a parent of the widget, so the
        // playlist's buttons are mapped to their own window here.
        const auto inButton = [&](orvik::SpeedButton *button, Hue hue) {
            return count(shot, QRect(button->mapTo(player->PlaylistF(), QPoint(0, 0)), button->size()), hue);
        };
        QVERIFY(inButton(player->PlaylistF()->SpeedButton3, Hue::White) > 20);
        QVERIFY(inButton(player->PlaylistF()->SpeedButton3, Hue::Dark) > 20);
        QVERIFY(inButton(player->PlaylistF()->SpeedButton2, Hue::White) > 20);
        QVERIFY(inButton(player->PlaylistF()->SpeedButton1, Hue::Yellow) > 20);
        QVERIFY(inButton(player->PlaylistF()->SpeedButton4, Hue::Yellow) > 20);
        QVERIFY(inButton(player->PlaylistF()->SpeedButton5, Hue::Dark) > 20);
        // The glyphs' magenta background is keyed out everywhere, edges included.
        int magenta = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Loose limits, so a half-blended edge such as RGB(180,80,180) counts as well as
                // the pure colour.
                magenta += c.red() > 150 && c.blue() > 150 && c.green() < 100;
            }
        QCOMPARE(magenta, 0);
    }

    // ---- The drag -------------------------------------------------------------------

    void dragSurfacesMoveTheWindow_data()
    {
        // The point is in the control's own coordinates, the offset in screen pixels. The offsets
        // go in all directions, so a swapped axis or sign would show.
        QTest::addColumn<QByteArray>("surface");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("blue band") << QByteArray("ImgBordureHG3") << QPoint(2, 9) << Qt::LeftButton << QPoint(37, 21);
        QTest::newRow("transition") << QByteArray("ImgBordureHG4") << QPoint(9, 9) << Qt::LeftButton << QPoint(-25, 40);
        QTest::newRow("silver middle") << QByteArray("ImgbordureH") << QPoint(100, 9) << Qt::LeftButton << QPoint(60, -30);
        QTest::newRow("title text") << QByteArray("Label3") << QPoint(10, 6) << Qt::LeftButton << QPoint(5, 5);
        // The pointer runs far past the pressed label: the capture keeps the moves coming.
        QTest::newRow("title, pointer ahead") << QByteArray("Label3") << QPoint(10, 6) << Qt::LeftButton << QPoint(240, 100);
        QTest::newRow("bare body") << QByteArray("JvNavPanelHeader1") << QPoint(385, 45) << Qt::LeftButton << QPoint(-40, -20);
        // The drag is not tied to the left button.
        QTest::newRow("body, right button") << QByteArray("JvNavPanelHeader1") << QPoint(385, 45) << Qt::RightButton
                                            << QPoint(30, 12);
        QTest::newRow("left edge") << QByteArray("ImgBordureG2") << QPoint(3, 50) << Qt::LeftButton << QPoint(44, 8);
        QTest::newRow("right edge") << QByteArray("ImgBordureD") << QPoint(3, 50) << Qt::LeftButton << QPoint(-44, 8);
        // This holder and the next are hidden, but they still have a place in the window. The
        // press goes to whatever is visible at that point, and that has to drag.
        QTest::newRow("hidden maximise holder")
            << QByteArray("ImgBordureHD21") << QPoint(4, 3) << Qt::LeftButton << QPoint(-12, 33);
        QTest::newRow("hidden restore holder")
            << QByteArray("ImgbordureHD22") << QPoint(12, 3) << Qt::LeftButton << QPoint(12, 33);
    }
    void dragSurfacesMoveTheWindow()
    {
        QFETCH(QByteArray, surface);
        QFETCH(QPoint, at);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, offset);
        showMain();
        // Read after showing, since the window may be placed only then.
        const QPoint start = player->Form1()->pos();
        Pointer pointer(player->Form1());
        pointer.press(control(*player, surface), at, button);
        // The press alone starts the drag, before any movement.
        QVERIFY(player->Form1()->DragActive);
        pointer.moveBy(offset);
        QCOMPARE(player->Form1()->pos(), start + offset);
        pointer.release(button);
        QVERIFY(!player->Form1()->DragActive);
        // The release must not shift the window again.
        QCOMPARE(player->Form1()->pos(), start + offset);
        // The widget's idea of its place and that of its native window have to agree after the
        // drag.
        QCOMPARE(player->Form1()->windowHandle()->position(), start + offset);
    }

    void aDragInStepsFollowsThePointer()
    {
        showMain();
        const QPoint start = player->Form1()->pos();
        Pointer pointer(player->Form1());
        pointer.press(player->Form1()->ImgbordureH, QPoint(50, 9));
        // Turns back and includes a step of zero. The window's total offsets are (3, 1), (13, -3),
        // (-12, 27), (-12, 27) and (-5, 34).
        const QList<QPoint> steps{{3, 1}, {10, -4}, {-25, 30}, {0, 0}, {7, 7}};
        QPoint total;
        for (QPoint step : steps) {
            pointer.moveBy(step);
            total += step;
            // Checked after every step, because errors that cancel out would not show at the end.
            QCOMPARE(player->Form1()->pos(), start + total);
        }
        pointer.release();
        // Moves without a button held do nothing once the drag has ended.
        pointer.moveBy(QPoint(20, 20));
        QCOMPARE(player->Form1()->pos(), start + total);
    }

    void otherControlsDoNotDrag_data()
    {
        // Parts of the window that take the press for themselves or ignore it, among them the
        // disabled maximise picture.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("transport button") << QByteArray("SpeedButton1") << QPoint(11, 11);
        QTest::newRow("elapsed time") << QByteArray("Label2") << QPoint(10, 8);
        QTest::newRow("elapsed time box") << QByteArray("Shape2") << QPoint(4, 20);
        QTest::newRow("minus label") << QByteArray("Label4") << QPoint(3, 9);
        QTest::newRow("position bar") << QByteArray("PRG") << QPoint(100, 8);
        QTest::newRow("volume slider") << QByteArray("TrackBar1") << QPoint(60, 5);
        QTest::newRow("left cap") << QByteArray("ImgbordureHG1") << QPoint(3, 9);
        QTest::newRow("right cap") << QByteArray("ImgbordureHD4") << QPoint(3, 9);
        QTest::newRow("menu button") << QByteArray("ImgBordureHG2") << QPoint(10, 9);
        QTest::newRow("minimise button") << QByteArray("ImgBordureHD1") << QPoint(9, 9);
        QTest::newRow("disabled maximise") << QByteArray("ImgBordureHD2") << QPoint(8, 9);
        QTest::newRow("close button") << QByteArray("ImgBordureHD3") << QPoint(9, 9);
        QTest::newRow("bottom edge") << QByteArray("ImgBordureB") << QPoint(200, 3);
        QTest::newRow("bottom-left corner") << QByteArray("ImgBordureBG") << QPoint(3, 3);
    }
    void otherControlsDoNotDrag()
    {
        QFETCH(QByteArray, name);
        QFETCH(QPoint, at);
        showMain();
        const QPoint start = player->Form1()->pos();
        Pointer pointer(player->Form1());
        QWidget *pressed = control(*player, name);
        pointer.press(pressed, at);
        // Off the control, towards the middle of the window, before the release: no
        // button clicks.
        const QPoint from = pressed->mapTo(player->Form1(), at);
        const QPoint middle = player->Form1()->rect().center();
        // The direction depends on which side of the centre, (207, 67), the press was. From the
        // close button at the top right each step is (-25, 20), and the two together take the
        // pointer 50 across and 40 down.
        const QPoint step(middle.x() > from.x() ? 25 : -25, middle.y() > from.y() ? 20 : -20);
        pointer.moveBy(step);
        pointer.moveBy(step);
        pointer.release();
        QVERIFY(!player->Form1()->DragActive);
        QCOMPARE(player->Form1()->pos(), start);
        // A close button that had clicked would have hidden the window; the next two checks do the
        // same for the minimise and menu buttons.
        QVERIFY(player->Form1()->isVisible());
        QVERIFY(!player->Form1()->isMinimized());
        QVERIFY(!player->Form1()->PopupMenu1->isVisible());
    }

    // ---- Maximise toggle ------------------------------------------------------------

    void doubleClickOnTheStripTogglesMaximised_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QPoint>("at");
        // The body and the left edge drag the window but do not maximise it, so the two lists of
        // surfaces differ.
        QTest::addColumn<bool>("toggles");
        QTest::newRow("title text") << QByteArray("Label3") << QPoint(20, 6) << true;
        QTest::newRow("blue band") << QByteArray("ImgBordureHG3") << QPoint(2, 9) << true;
        QTest::newRow("transition") << QByteArray("ImgBordureHG4") << QPoint(9, 9) << true;
        QTest::newRow("silver middle") << QByteArray("ImgbordureH") << QPoint(150, 9) << true;
        QTest::newRow("body") << QByteArray("JvNavPanelHeader1") << QPoint(385, 45) << false;
        QTest::newRow("left edge") << QByteArray("ImgBordureG2") << QPoint(3, 50) << false;
        QTest::newRow("maximise picture") << QByteArray("ImgBordureHD2") << QPoint(8, 9) << false;
    }
    void doubleClickOnTheStripTogglesMaximised()
    {
        QFETCH(QByteArray, name);
        QFETCH(QPoint, at);
        QFETCH(bool, toggles);
        showMain();
        // The two hidden holders supply the pictures that the visible button ImgBordureHD2
        // switches between.
        const QImage maximise = player->Form1()->ImgBordureHD21->picture().toImage();
        const QImage restore = player->Form1()->ImgbordureHD22->picture().toImage();
        // If the two were alike, the picture checks below would pass whatever the button showed.
        QVERIFY(maximise != restore);
        QCOMPARE(player->Form1()->ImgBordureHD2->picture().toImage(), maximise);
        Pointer pointer(player->Form1());

        pointer.doubleClick(control(*player, name), at);
        QCOMPARE(player->Form1()->isMaximized(), toggles);
        QCOMPARE(player->Form1()->ImgBordureHD2->picture().toImage(), toggles ? restore : maximise);
        // The name given to screen readers has to change together with the picture.
        QCOMPARE(player->Form1()->ImgBordureHD2->accessibleName(),
                 toggles ? QStringLiteral("Восстановить") : QStringLiteral("Развернуть"));
        // A double click contains presses, and on these surfaces a press starts a drag, which must
        // be over by now.
        QVERIFY(!player->Form1()->DragActive);

        // The control is located again, as the maximised window may have another place and size.
        // Where the first double click changed nothing, this one must not either.
        pointer.doubleClick(control(*player, name), at);
        QVERIFY(!player->Form1()->isMaximized());
        QCOMPARE(player->Form1()->ImgBordureHD2->picture().toImage(), maximise);
        QCOMPARE(player->Form1()->ImgBordureHD2->accessibleName(), QStringLiteral("Развернуть"));
    }

    void aClickOnTheMaximisePictureDoesNothing()
    {
        showMain();
        const QImage before = player->Form1()->ImgBordureHD2->picture().toImage();
        // A single click on the picture itself; the rows above cover the double click.
        Pointer(player->Form1()).click(player->Form1()->ImgBordureHD2, QPoint(8, 9));
        QVERIFY(!player->Form1()->isMaximized());
        QCOMPARE(player->Form1()->ImgBordureHD2->picture().toImage(), before);
    }

    // ---- Strip buttons ---------------------------------------------------------------

    void menuOpensOverTheMenuButtonAfterADrag()
    {
        showMain();
        Pointer pointer(player->Form1());
        pointer.press(player->Form1()->Label3, QPoint(10, 6));
        // Moved first, so a menu position worked out before the drag would be wrong by (-70, 45).
        pointer.moveBy(QPoint(-70, 45));
        pointer.release();
        pointer.click(player->Form1()->ImgBordureHG2, QPoint(10, 9));
        QVERIFY(player->Form1()->PopupMenu1->isVisible());
        // The menu hangs at a fixed offset from the window's corner, not at the pointer.
        QCOMPARE(player->Form1()->PopupMenu1->pos(), player->Form1()->pos() + QPoint(10, 15));
        // An open popup takes the mouse, so it is closed before the player goes.
        player->Form1()->PopupMenu1->close();
    }

    void minimiseAndCloseButtons()
    {
        showMain();
        QSignalSpy closed(player->Form1(), &TForm1::closed);
        Pointer pointer(player->Form1());
        pointer.click(player->Form1()->ImgBordureHD1, QPoint(9, 9));
        QVERIFY(player->Form1()->isMinimized());
        // Minimising must not count as closing.
        QCOMPARE(closed.size(), 0);
        // A minimised window gets no clicks, so it is brought back and waited for before the close
        // button is pressed.
        player->Form1()->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(player->Form1()));
        pointer.click(player->Form1()->ImgBordureHD3, QPoint(9, 9));
        QCOMPARE(closed.size(), 1);
        // Closing hides the window but does not destroy it, so it can still be asked here.
        QVERIFY(!player->Form1()->isVisible());
    }

    // ---- Fade-in --------------------------------------------------------------------

    void fadeInRisesBy15UpTo245()
    {
        // The window is not shown and the ticks are given by hand, so the values do not depend on
        // how fast the machine is.
        QCOMPARE(player->Form1()->AlphaBlendValue, 50);
        QCOMPARE(player->Form1()->windowOpacity(), 50 / 255.0);
        QVERIFY(player->Form1()->TimerAlphaBlend->enabled());
        // From 50 in steps of 15, thirteen ticks reach 245.
        for (int expected = 65; expected <= 245; expected += 15) {
            player->tick(&TForm1::TimerAlphaBlendTimer);
            QCOMPARE(player->Form1()->AlphaBlendValue, expected);
            QCOMPARE(player->Form1()->windowOpacity(), expected / 255.0);
            // Still on at 245 as well: reaching the end does not stop the timer, the next tick
            // does.
            QVERIFY(player->Form1()->TimerAlphaBlend->enabled());
        }
        // The 14th tick only switches the timer off: the window stays slightly translucent.
        player->tick(&TForm1::TimerAlphaBlendTimer);
        QCOMPARE(player->Form1()->AlphaBlendValue, 245);
        QVERIFY(!player->Form1()->TimerAlphaBlend->enabled());
    }

    void fadeInEndsAt245AndStaysThere()
    {
        showMain();
        // Here the real timer runs. The wait keeps the event loop turning and gives up after ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!player->Form1()->TimerAlphaBlend->enabled(), 10000);
        QCOMPARE(player->Form1()->AlphaBlendValue, 245);
        QCOMPARE(player->Form1()->windowOpacity(), 245 / 255.0);
        // Nothing afterwards touches it: not a drag, a maximise and restore, nor time.
        Pointer pointer(player->Form1());
        pointer.press(player->Form1()->ImgbordureH, QPoint(20, 9));
        pointer.moveBy(QPoint(15, 15));
        pointer.release();
        // Two double clicks on the title: the first maximises, the second restores.
        pointer.doubleClick(player->Form1()->Label3, QPoint(20, 6));
        pointer.doubleClick(player->Form1()->Label3, QPoint(20, 6));
        // Time for a timer that had been started again to tick and change the value.
        QTest::qWait(300);
        QCOMPARE(player->Form1()->AlphaBlendValue, 245);
        QCOMPARE(player->Form1()->windowOpacity(), 245 / 255.0);
        QVERIFY(!player->Form1()->TimerAlphaBlend->enabled());
    }
};

ORVIK_TEST_MAIN(FrameTest)
#include "tst_frame_xvfb.moc"
