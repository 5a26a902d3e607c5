// SPDX-License-Identifier: GPL-3.0-or-later
// The focus mark as the X server shows it: a click leaves the skin as it was, with no
// mark and the focus where it was; a Tab draws the mark, a yellow frame on the edge of
// the control it moved the focus to.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

using namespace orvik::test;

namespace {

const QColor kMark(255, 210, 0);

// The pixels of the control's outermost ring, as the screen shows them.
QList<QColor> ring(const Player &player, QWidget *control)
{
    const QImage shot = player.Form1()->screen()->grabWindow(player.Form1()->winId()).toImage();
    const QRect r(control->mapTo(player.Form1(), QPoint(0, 0)), control->size());
    QList<QColor> pixels;
    for (int x = r.left(); x <= r.right(); ++x)
        pixels << shot.pixelColor(x, r.top()) << shot.pixelColor(x, r.bottom());
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        pixels << shot.pixelColor(r.left(), y) << shot.pixelColor(r.right(), y);
    return pixels;
}

qsizetype marked(const Player &player, QWidget *control)
{
    const QList<QColor> pixels = ring(player, control);
    return std::count(pixels.begin(), pixels.end(), kMark);
}

QWidget *control(const Player &player, const QString &name)
{
    const QHash<QString, QWidget *> controls{
        {"play", player.Form1()->SpeedButton2},      {"mute", player.Form1()->MuteB},
        {"volume", player.Form1()->TrackBar1},       {"seek", player.Form1()->JvSlider1},
        {"minimise", player.Form1()->ImgBordureHD1},
    };
    return controls.value(name);
}

} // namespace

class FocusMarkTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init()
    {
        player = std::make_unique<Player>();
        QVERIFY(player->showMainWindowActive());
    }
    void cleanup() { player.reset(); }

    void aClickLeavesNoMarkATabDrawsOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("play button") << "play";
        QTest::newRow("mute button") << "mute";
        QTest::newRow("volume slider") << "volume";
        QTest::newRow("seek slider") << "seek";
    }
    void aClickLeavesNoMarkATabDrawsOne()
    {
        QFETCH(QString, name);
        QWidget *c = control(*player, name);
        const QPoint at = c->rect().center();
        QTest::mouseClick(player->Form1()->windowHandle(), Qt::LeftButton, {}, c->mapTo(player->Form1(), at));
        // The pointer leaves, so only what the click left behind stays in the picture.
        QTest::mouseMove(player->Form1()->windowHandle(), QPoint(2, 60));
        QTest::qWait(200);
        QCOMPARE(marked(*player, c), 0);
        QCOMPARE(QApplication::focusWidget(), player->Form1());

        for (int i = 0; i < 20 && QApplication::focusWidget() != c; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), c);
        // Every pixel of the edge is the mark's.
        QTRY_COMPARE(marked(*player, c), ring(*player, c).size());
        // The control the focus left has none any more.
        QTest::keyClick(c, Qt::Key_Tab);
        QTRY_COMPARE(marked(*player, c), 0);
    }
};

ORVIK_TEST_MAIN(FocusMarkTest)
#include "tst_focusmark_xvfb.moc"
