// SPDX-License-Identifier: GPL-3.0-or-later
// The player's windows on a real Wayland compositor (a headless weston, started by
// weston.sh), over the real media device writing through SDL's disk driver: both windows
// show, a track plays, the frame's commands work as a compositor lets them, and Esc ends
// the program.
#include "RecordingBoxes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestMain.h"

#include "desktop/Desktop.h"
#include "forms/InfoForm.h"
#include "forms/PlayerControl.h"
#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ListReading.h"
#include "media/AudioDevice.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <cmath>

using namespace orvik::test;

class WaylandTest : public QObject {
    Q_OBJECT
    TempDir dir;
    RecordingBoxes boxes;
    ScriptedDialogs dialogs;
    orvik::ListReading lists;
    std::unique_ptr<orvik::AudioDevice> device;
    std::unique_ptr<orvik::PlayerWindows> windows;

    QString output() const { return dir.file("out.raw"); }

    // The loudest sample the disk driver has written so far.
    float loudest() const
    {
        const QByteArray bytes = readAll(output());
        const auto *samples = reinterpret_cast<const float *>(bytes.constData());
        float peak = 0;
        for (qsizetype i = 0; i < bytes.size() / qsizetype(sizeof(float)); ++i)
            peak = std::max(peak, std::abs(samples[i]));
        return peak;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", output().toLocal8Bit());
        QVERIFY(QProcess::execute(
                    "sox", {"-n", "-r", "44100", "-c", "2", dir.file("tone.wav"), "synth", "8", "sine", "440", "vol", "0.5"})
                == 0);
        device = orvik::createAudioDevice();
        windows = std::make_unique<orvik::PlayerWindows>(orvik::PlayerServices{*device, *device, boxes, dialogs, lists});
        orvik::desktop::install(&windows->Form1()->control(), {windows->Form1(), windows->PlaylistF()});
        windows->Form1()->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows->Form1()));
    }
    void cleanupTestCase()
    {
        windows.reset();
        device.reset();
    }

    // A Wayland client cannot fade itself in: the window is opaque from the start.
    void theWindowShowsOpaque()
    {
        QCOMPARE(windows->Form1()->AlphaBlendValue, 255);
        QVERIFY(!windows->Form1()->TimerAlphaBlend->enabled());
        QCOMPARE(windows->Form1()->windowOpacity(), 1.0);
    }

    void bothWindowsShowAndATrackPlays()
    {
        windows->Form1()->SpeedButton5Click();
        QVERIFY(QTest::qWaitForWindowExposed(windows->PlaylistF()));
        windows->PlaylistF()->ListBox1->clear();
        windows->PlaylistF()->ListBox1->add(dir.file("tone.wav"));
        windows->PlaylistF()->ListBox1->setItemIndex(0);
        windows->Form1()->N7Click();
        QCOMPARE(device->mode(), orvik::MediaMode::Playing);
        QTRY_VERIFY2(loudest() > 0.3f, qPrintable(QString::number(loudest())));
        QVERIFY(boxes.shown.isEmpty());
        windows->Form1()->N8Click();
    }

    // The press on the strip hands the move to the compositor, which takes it from a
    // press of its own seat only: a press made by the test is refused, and the player
    // then keeps the pointer's place as it does on X11.
    void aPressAndMoveOnTheStripCallsStartSystemMove()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("orvik.player.debug=true"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("the window move goes to the compositor: (taken|refused)"));
        QWindow *window = windows->Form1()->windowHandle();
        const QPoint at = windows->Form1()->ImgbordureH->mapTo(windows->Form1(), QPoint(20, 8));
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at + QPoint(30, 10));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(30, 10));
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!windows->Form1()->DragActive);
    }

    void theMaximiseToggleMenusAndDialogsWork()
    {
        windows->Form1()->ImgbordureHDblClick();
        QTRY_VERIFY(windows->Form1()->windowState() & Qt::WindowMaximized);
        QTRY_VERIFY(windows->Form1()->width() > 416);
        QCOMPARE(windows->Form1()->ImgBordureHD2->accessibleName(), QStringLiteral("Восстановить"));
        windows->Form1()->ImgbordureHDblClick();
        QTRY_COMPARE(windows->Form1()->size(), QSize(416, 135));

        windows->Form1()->ImgBordureHG2Click();
        QTRY_VERIFY(windows->Form1()->PopupMenu1->isVisible());
        windows->Form1()->PopupMenu1->close();

        bool shown = false;
        QTimer::singleShot(0, this, [&] {
            shown = windows->InfoF()->isVisible();
            windows->InfoF()->close();
        });
        windows->Form1()->Label1Click();
        QVERIFY(shown);

        windows->Form1()->ImgBordureHD1Click();
        windows->Form1()->control().raise();
        QVERIFY(windows->Form1()->isVisible());
    }

    void escEndsTheProgram()
    {
        QSignalSpy closed(windows->Form1(), &TForm1::closed);
        // A compositor gives the keyboard to a window on its seat's input, and the headless
        // one has none: the window is made the active one from inside.
        QApplication::setActiveWindow(windows->Form1());
        QTest::keyClick(windows->Form1(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!windows->Form1()->isVisible());
        QCOMPARE(device->mode(), orvik::MediaMode::NotOpen);
    }
};

ORVIK_TEST_MAIN(WaylandTest)
#include "tst_wayland.moc"
