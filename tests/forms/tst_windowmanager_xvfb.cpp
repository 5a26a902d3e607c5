// SPDX-License-Identifier: GPL-3.0-or-later
// The two windows under a real window manager (openbox on the test's X server), which
// frames the playlist window and iconifies and restores windows as on a desktop.
#include "PlayerFixture.h"
#include "TestMain.h"
#include "XServer.h"

#include "toolkit/MessageBoxes.h"

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace orvik::test;

namespace {

// How long the window manager may take to map, frame or iconify a window: on a busy
// machine (two cores running the whole suite at once) that is seconds, not milliseconds.
constexpr int kPatience = 10000;

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT
    QProcess openbox;
    std::unique_ptr<Player> player;

private slots:
    void initTestCase()
    {
        openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(openbox.waitForStarted(), "openbox did not start");
        // The window manager is running once it names its check window on the root.
        QTRY_VERIFY_WITH_TIMEOUT(xprop(0, "_NET_SUPPORTING_WM_CHECK").contains("window id"), 10000);
        // Openbox names its check window before it has finished starting; a window mapped
        // in between may never be managed, and then never shows. On a desktop the window
        // manager is long up before the player starts: wait until openbox manages a
        // window, asking again if the first request fell into its start.
        bool managing = false;
        for (int attempt = 0; attempt < 5 && !managing; ++attempt) {
            QWidget probe;
            probe.resize(40, 40);
            probe.show();
            for (int i = 0; i < 40 && !managing; ++i) {
                QTest::qWait(50);
                managing = xprop(probe.winId(), "WM_STATE").contains("Normal");
            }
        }
        QVERIFY2(managing, "openbox never managed a window");
    }
    void cleanupTestCase()
    {
        openbox.terminate();
        if (!openbox.waitForFinished(5000))
            openbox.kill();
    }

    void init()
    {
        player = std::make_unique<Player>();
        // A map request that fell into a busy moment of openbox's may never be served: ask
        // again, as a user would click again, rather than wait for ever.
        bool exposed = false;
        for (int attempt = 0; attempt < 3 && !exposed; ++attempt) {
            if (attempt)
                player->Form1()->hide();
            player->Form1()->show();
            exposed = QTest::qWaitForWindowExposed(player->Form1(), kPatience / 2);
        }
        QVERIFY(exposed);
        // Openbox has taken the main window, frameless: its outer size is its own.
        QTRY_COMPARE_WITH_TIMEOUT(outerOnServer(player->Form1()->winId()).size(), QSize(416, 135), kPatience);
    }
    void cleanup() { player.reset(); }

    // Centred on the outer sizes: the playlist window's frame (caption bar and borders)
    // counts, and the frameless main window is its own outer size. Openbox frames the
    // window in steps and, on a busy machine, late: what counts is the frame it ends with,
    // read afresh from the server at each look.
    void theFirstShowCentresTheFramedWindowOverTheMainWindow()
    {
        player->Form1()->SpeedButton5Click();
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF(), kPatience));
        const QRect main = outerOnServer(player->Form1()->winId());
        QRect own;
        QPoint centred;
        const auto framedAndCentred = [&] {
            own = outerOnServer(player->PlaylistF()->winId());
            centred = QPoint(std::max(0, main.left() + (main.width() - own.width()) / 2),
                             std::max(0, main.top() + (main.height() - own.height()) / 2));
            return own.height() > player->PlaylistF()->height() && own.topLeft() == centred;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(framedAndCentred(),
                                  qPrintable(QStringLiteral("outer %1,%2 %3x%4, centred at %5,%6")
                                                 .arg(own.left())
                                                 .arg(own.top())
                                                 .arg(own.width())
                                                 .arg(own.height())
                                                 .arg(centred.x())
                                                 .arg(centred.y())),
                                  kPatience);
    }

    // A box opens centred over the player, wherever the player stands and whichever of the
    // player's windows is active when it comes (a tick of the end-of-track advance raises
    // one while the playlist window may be). Openbox frames the frameless main window after
    // Qt has read its place: Qt took it to be in the corner of the screen, and boxes opened
    // there, until the window first moved.
    void boxesOpenCentredOverThePlayer_data() { addBoxPlacementRows(); }
    void boxesOpenCentredOverThePlayer()
    {
        QFETCH(QPoint, movedTo);
        QFETCH(bool, playlistActive);
        const QString fault = boxPlacementFault(*player->windows, movedTo, playlistActive, kPatience);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A screen reader's mouse review and a magnifier find the window and its controls where
    // they show on the screen, as AT-SPI tells them (it told them the corner of the screen
    // until the window first moved). forms_windowmanager_screenreader runs this with the
    // accessibility bus up.
    void screenReadersFindTheControlsWhereTheyShow()
    {
        if (!qEnvironmentVariableIsSet("ORVIK_TEST_SCREEN_READER"))
            QSKIP("no screen reader here: forms_windowmanager_screenreader runs this with one");
        QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
        QTest::qWait(500);
        const QRect window = placeOnServer(player->Form1()->winId());
        // Read while the event loop turns: the answers come from this process.
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(ORVIK_ATSPI_EXTENTS), QString::number(QCoreApplication::applicationPid()),
                      player->Form1()->windowTitle(), player->Form1()->ImgBordureHG2->accessibleName()});
        QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, kPatience);
        const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const auto rect = [](const QString &line) {
            const QStringList v = line.split(' ');
            return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
        };
        QCOMPARE(rect(lines[0]), window);
        QCOMPARE(rect(lines[1]), QRect(window.topLeft() + player->Form1()->ImgBordureHG2->mapTo(player->Form1(), QPoint()),
                                       player->Form1()->ImgBordureHG2->size()));
    }

    // The fixed-size dialogs and the boxes show a title and a close box only, as on Windows:
    // no minimise, maximise or resize. Qt declares them resizable, with resize handles, and
    // openbox drew a maximise box; openbox also takes no button away for what the Motif
    // hints allow, and its minimise box hid the dialog alone, the player waiting on it.
    // What counts is the frame openbox draws: its button windows and their pixels.
    void fixedDialogsShowACloseBoxOnly_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("track information") << "InfoF";
        QTest::newRow("settings") << "OptionsF";
        QTest::newRow("message box") << "message";
        QTest::newRow("error box") << "error";
    }
    void fixedDialogsShowACloseBoxOnly()
    {
        QFETCH(QString, dialog);
        QString motif;
        QString allowed;
        QRect outer;
        QList<QRect> buttons;
        QList<int> inkBeforeClose, inkOnClose;
        const auto read = [&](QWidget *window) {
            const bool framed = QTest::qWaitFor([&] { return xprop(window->winId(), "WM_STATE").contains("Normal"); }, kPatience)
                                && QTest::qWaitFor(
                                    [&] { return xprop(window->winId(), "_NET_WM_ALLOWED_ACTIONS").contains("CLOSE"); },
                                    kPatience);
            // Openbox frames a window in steps: it is read once it holds still.
            for (int still = 0, i = 0; framed && still < 3 && i < 100; ++i) {
                QTest::qWait(50);
                const QList<QRect> now = titleButtonsOnServer(window->winId());
                still = now == buttons && !now.isEmpty() ? still + 1 : 0;
                buttons = now;
            }
            motif = xprop(window->winId(), "_MOTIF_WM_HINTS");
            allowed = xprop(window->winId(), "_NET_WM_ALLOWED_ACTIONS");
            outer = outerOnServer(window->winId());
            if (!buttons.isEmpty()) {
                const QRect close = buttons.last();
                const QRect before(close.left() - 40, close.top(), 40, close.height());
                inkBeforeClose = inkedColumns(before);
                inkOnClose = inkedColumns(close.adjusted(-1, 0, 0, 0));
            }
            window->close();
        };
        if (dialog == "InfoF" || dialog == "OptionsF") {
            QWidget *const window = dialog == "InfoF" ? static_cast<QWidget *>(player->InfoF()) : player->OptionsF();
            QTimer::singleShot(0, window, [&, window] { read(window); });
            if (window == player->InfoF())
                player->Form1()->Label1Click();
            else
                player->Form1()->Settings1Click();
        } else {
            QTimer::singleShot(0, [&] {
                QWidget *box = nullptr;
                if (QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, kPatience))
                    read(box);
            });
            orvik::QtMessageBoxes boxes;
            if (dialog == "message")
                boxes.message(QStringLiteral("Невозможно воспроизвести файл a.mp3"));
            else
                boxes.defaultError(QStringLiteral("Cannot open file \"a.orv\". No such file or directory."));
        }
        // One button on the right-hand half of the title bar (the window's icon may stand at
        // its left end): the close box, at the frame's right end.
        const auto described = [&] {
            QStringList rects;
            for (const QRect &r : buttons)
                rects << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            return QStringLiteral("buttons %1 in the frame %2,%3 %4x%5")
                .arg(rects.join(QStringLiteral("; ")))
                .arg(outer.x())
                .arg(outer.y())
                .arg(outer.width())
                .arg(outer.height());
        };
        const auto onTheRight = std::count_if(buttons.begin(), buttons.end(),
                                              [&](const QRect &r) { return r.center().x() > outer.center().x(); });
        QVERIFY2(onTheRight == 1, qPrintable(described()));
        QVERIFY2(outer.right() - buttons.last().right() <= 10, qPrintable(described()));
        // And the picture: the close box's glyph is drawn, and the title bar is bare for the
        // width of two buttons to its left, where a minimise or maximise box would be drawn.
        QVERIFY2(!inkOnClose.isEmpty(), qPrintable(described()));
        QVERIFY2(
            inkBeforeClose.isEmpty(),
            qPrintable(described() + QStringLiteral(", drawn at %1 px left of the close box").arg(40 - inkBeforeClose.value(0))));
        // What the window manager was told, and what it allows.
        // Flags: functions and decorations; functions: move and close; decorations: border,
        // title and window menu.
        QCOMPARE(motif, QStringLiteral("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0"));
        QVERIFY2(allowed.contains("_NET_WM_ACTION_CLOSE") && allowed.contains("_NET_WM_ACTION_MOVE"), qPrintable(allowed));
        for (const char *action : {"MINIMIZE", "MAXIMIZE", "RESIZE", "FULLSCREEN"})
            QVERIFY2(!allowed.contains(action), qPrintable(allowed));
    }

    // The minimise button iconifies both windows; the playlist command brings the
    // playlist window back, on the X server too.
    void thePlaylistCommandRestoresAMinimisedPlaylistWindow()
    {
        player->Form1()->SpeedButton5Click();
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF(), kPatience));
        player->Form1()->ImgBordureHD1Click();
        QTRY_VERIFY_WITH_TIMEOUT(player->PlaylistF()->isMinimized(), kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(xprop(player->PlaylistF()->winId(), "WM_STATE").contains("Iconic"), kPatience);

        player->Form1()->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!player->Form1()->isMinimized(), kPatience);
        player->Form1()->SpeedButton5Click();
        // Asked of the window system at once, not left to a window manager that may
        // restore a window it is asked to activate.
        QVERIFY(!player->PlaylistF()->isMinimized());
        QTRY_VERIFY_WITH_TIMEOUT(xprop(player->PlaylistF()->winId(), "WM_STATE").contains("Normal"), kPatience);
        QVERIFY(player->PlaylistF()->isVisible());
    }
};

ORVIK_TEST_MAIN(WindowManagerTest)
#include "tst_windowmanager_xvfb.moc"
