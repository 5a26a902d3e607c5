// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's frame on a Wayland compositor under a real pointer: weston draws into a
// window of an X server (weston-x11.sh), xdotool clicks there as a mouse would, and the test
// reads what weston shows back from the X server. The compositor places the windows, so
// the player is found on the screen by its own picture.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace orvik::test;

namespace {

// What weston shows, read from the X server it draws on (not through Qt, which speaks
// Wayland here).
class XScreen {
public:
    XScreen() : connection(xcb_connect(nullptr, nullptr)) {}
    ~XScreen() { xcb_disconnect(connection); }
    bool usable() const { return !xcb_connection_has_error(connection); }

    QImage shot() const
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                                              screen->height_in_pixels, ~0u),
                                nullptr),
            &std::free);
        if (!image || image->depth != 24)
            return {};
        return QImage(xcb_get_image_data(image.get()), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32)
            .copy();
    }

private:
    xcb_connection_t *connection;
};

bool samePixel(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// Where a picture of a window stands whole in the shot, if it does.
std::optional<QPoint> find(const QImage &shot, const QImage &window)
{
    const QImage part = window.convertToFormat(QImage::Format_RGB32);
    const QList<QPoint> probes{{part.width() / 2, part.height() / 2},
                               {1, 1},
                               {part.width() - 2, 1},
                               {1, part.height() - 2},
                               {part.width() - 2, part.height() - 2},
                               {part.width() / 3, part.height() / 3}};
    for (int y = 0; y + part.height() <= shot.height(); ++y)
        for (int x = 0; x + part.width() <= shot.width(); ++x) {
            bool same = true;
            for (const QPoint &p : probes)
                same = same && samePixel(shot.pixel(x + p.x(), y + p.y()), part.pixel(p));
            if (!same)
                continue;
            for (int row = 0; row < part.height() && same; row += 3)
                for (int column = 0; column < part.width() && same; column += 3)
                    same = samePixel(shot.pixel(x + column, y + row), part.pixel(column, row));
            if (same)
                return QPoint(x, y);
        }
    return std::nullopt;
}

// A click as the mouse gives it: through the X server to weston's seat, the pointer
// brought there first (weston gives a surface the pointer on the motion that enters it).
void click(QPoint at)
{
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x() - 3), QString::number(at.y())});
    QTest::qWait(50);
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(200);
    QProcess::execute(QStringLiteral("xdotool"), {"click", "1"});
}

} // namespace

class WestonPointerTest : public QObject {
    Q_OBJECT
    XScreen screen;
    std::unique_ptr<Player> player;
    QPoint window; // where weston shows the main window

    // What weston shows, with its cursor on its panel at the top, where no window goes.
    QImage shot() const
    {
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "500", "12"});
        QTest::qWait(50);
        return screen.shot();
    }
    // Where the main window stands on the screen, once weston shows it as Qt drew it.
    std::optional<QPoint> mainWindowOnScreen() const { return find(shot(), player->Form1()->grab().toImage()); }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY2(screen.usable(), "no X server under weston");
        player = std::make_unique<Player>();
        QVERIFY(player->showMainWindow());
        std::optional<QPoint> at;
        QTRY_VERIFY_WITH_TIMEOUT((at = mainWindowOnScreen()).has_value(), 10000);
        window = *at;
        // The pointer enters weston's window from outside, as a mouse would: weston takes
        // no motion as its seat's before the pointer has entered.
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "1270", "1010"});
        QTest::qWait(100);
    }
    void cleanupTestCase() { player.reset(); }

    // The menu button opens the command menu over itself, 10 pixels right of and 15 below
    // the window's corner, wherever the compositor put the window (it opened at the
    // window's place plus the place the player had asked for when centring itself), and a
    // click on an item there runs it.
    void theMenuButtonOpensTheMenuOverItself()
    {
        click(window + player->Form1()->ImgBordureHG2->mapTo(player->Form1(), player->Form1()->ImgBordureHG2->rect().center()));
        QTRY_VERIFY(player->Form1()->PopupMenu1->isVisible());
        std::optional<QPoint> menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = find(shot(), player->Form1()->PopupMenu1->grab().toImage())).has_value(), 5000);
        QCOMPARE(*menu, window + QPoint(10, 15));

        // "Настройки" opens the settings dialog, which is answered as soon as it shows.
        bool shown = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, player->OptionsF(), [&] {
            if (player->OptionsF()->isVisible()) {
                shown = true;
                player->OptionsF()->close();
            }
        });
        answer.start(50);
        click(*menu + player->Form1()->PopupMenu1->actionGeometry(player->Form1()->Settings1).center());
        QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
        QVERIFY(!player->Form1()->PopupMenu1->isVisible());
    }

    // The minimise button asks the compositor to minimise the window, which weston then
    // takes off the screen (it stayed where it was).
    void theMinimiseButtonTakesTheWindowOffTheScreen()
    {
        // Once weston has faded out the closed dialog.
        QTRY_COMPARE_WITH_TIMEOUT(mainWindowOnScreen(), std::optional<QPoint>(window), 5000);

        click(window + player->Form1()->ImgBordureHD1->mapTo(player->Form1(), player->Form1()->ImgBordureHD1->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowOnScreen().has_value(), 5000);
    }
};

ORVIK_TEST_MAIN(WestonPointerTest)
#include "tst_westonpointer.moc"
