// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist window's first placement when its frame is declared late, as a window
// manager on a busy machine declares it: on an X server without a window manager the test
// declares the frame itself (_NET_FRAME_EXTENTS), as late as each case has it, and reads
// where the window ends up on the server.
#include "PlayerFixture.h"
#include "TestMain.h"
#include "XServer.h"

#include "toolkit/WindowFrame.h"

#include <QSignalSpy>

using namespace orvik::test;

namespace {

// Where the centring over the main window puts the corner of an outer size.
QPoint centredCorner(QRect main, QSize outer)
{
    return QPoint(std::max(0, main.left() + (main.width() - outer.width()) / 2),
                  std::max(0, main.top() + (main.height() - outer.height()) / 2));
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void theFirstShowEndsCentredOnTheLastFrameDeclared_data()
    {
        QTest::addColumn<QString>("before");         // what happens between the show and the frame
        QTest::addColumn<QList<QMargins>>("frames"); // declared one after another
        QTest::addColumn<bool>("centred");           // centred on the last frame, else left where it stood
        const QMargins openbox(1, 20, 1, 1);
        QTest::newRow("declared after the show") << QString() << QList<QMargins>{openbox} << true;
        // A window manager may declare the frame in steps, a larger one first.
        QTest::newRow("declared in steps") << QString() << QList<QMargins>{QMargins(1, 30, 1, 11), openbox} << true;
        QTest::newRow("moved by the user first") << QStringLiteral("moved") << QList<QMargins>{openbox} << false;
        QTest::newRow("shown again first") << QStringLiteral("shown again") << QList<QMargins>{openbox} << false;
    }
    void theFirstShowEndsCentredOnTheLastFrameDeclared()
    {
        QFETCH(QString, before);
        QFETCH(QList<QMargins>, frames);
        QFETCH(bool, centred);

        QVERIFY(player->showMainWindow());
        player->Form1()->SpeedButton5Click();
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
        WId window = player->PlaylistF()->winId();
        const QRect main = placeOnServer(player->Form1()->winId());
        // No frame yet: the window's own corner is the centred one.
        QTRY_COMPARE(placeOnServer(window).topLeft(), centredCorner(main, player->PlaylistF()->size()));
        if (before == "moved") {
            // Where a window manager's move for the user ends.
            player->PlaylistF()->move(40, 50);
            QTRY_COMPARE(placeOnServer(window).topLeft(), QPoint(40, 50));
        } else if (before == "shown again") {
            player->PlaylistF()->Button1Click();
            player->Form1()->SpeedButton5Click();
            QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
            window = player->PlaylistF()->winId(); // a window closed is made anew
        }
        const QPoint stood = placeOnServer(window).topLeft();

        // A reader of the same frame, told of each frame after the window is.
        orvik::WindowFrame probe(player->PlaylistF());
        probe.watch();
        QSignalSpy read(&probe, &orvik::WindowFrame::changed);
        for (const QMargins &frame : frames) {
            const qsizetype seen = read.count();
            declareFrame(window, frame);
            QTRY_COMPARE(read.count(), seen + 1);
        }
        const QMargins last = frames.last();
        const QPoint expected = centred ? centredCorner(main, player->PlaylistF()->size().grownBy(last))
                                              + QPoint(last.left(), last.top())
                                        : stood;
        QCOMPARE(player->PlaylistF()->geometry().topLeft(), expected);
        QTRY_COMPARE(placeOnServer(window).topLeft(), expected);
    }
};

ORVIK_TEST_MAIN(PlacementTest)
#include "tst_placement_xvfb.moc"
