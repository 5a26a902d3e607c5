// SPDX-License-Identifier: GPL-3.0-or-later
// Both windows from the keyboard: Tab and Shift+Tab walk the controls in the order the
// eye reads them; a focused button takes Space and Enter and a focused slider the arrow
// keys, while the command menu's shortcuts keep their meaning everywhere else; and what
// assistive technology asks of the controls returns at once, with values a person reads.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

using namespace orvik::test;

namespace {

QList<QWidget *> mainOrder()
{
    return {Form1->SpeedButton4, Form1->OpenB, Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton6,
            Form1->SpeedButton3, Form1->SpeedButton5, Form1->MuteB, Form1->TrackBar1, Form1->JvSlider1,
            Form1->Label1, Form1->ImgBordureHG2, Form1->ImgBordureHD1, Form1->ImgBordureHD3};
}

QList<QWidget *> playlistOrder()
{
    return {PlaylistF->ListBox1, PlaylistF->SpeedButton3, PlaylistF->SpeedButton2, PlaylistF->SpeedButton1,
            PlaylistF->SpeedButton4, PlaylistF->SpeedButton5, PlaylistF->Button1};
}

QString nameOf(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
    return widget->metaObject()->className() + QStringLiteral(" ") + (a ? a->text(QAccessible::Name) : QString());
}

// A key as the window system delivers it: to the widget with the focus, or the window.
void key(QWidget *window, int k, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window, Qt::Key(k), modifiers);
}

bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    // Tab goes round the controls in their order and comes back to the first; Shift+Tab
    // goes the other way. Before a key moves it, no control of the main window has the
    // focus, so Space and Enter are the menu's.
    void tabWalksTheControlsInTheirOrder_data()
    {
        QTest::addColumn<bool>("playlist");
        QTest::newRow("main window") << false;
        QTest::newRow("playlist window") << true;
    }
    void tabWalksTheControlsInTheirOrder()
    {
        QFETCH(bool, playlist);
        QWidget *window = playlist ? static_cast<QWidget *>(PlaylistF) : Form1;
        const QList<QWidget *> order = playlist ? playlistOrder() : mainOrder();
        QVERIFY(activate(window));
        QList<QWidget *> seen;
        if (playlist)
            seen << QApplication::focusWidget(); // the list has the focus from the start
        else
            QCOMPARE(nameOf(QApplication::focusWidget()), nameOf(Form1));
        while (seen.size() < order.size() + 1) {
            key(window, Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        QStringList names;
        for (QWidget *w : seen)
            names << nameOf(w);
        QStringList expected;
        for (QWidget *w : order + QList<QWidget *>{order.first()})
            expected << nameOf(w);
        QCOMPARE(names, expected);
        key(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(nameOf(QApplication::focusWidget()), nameOf(order.last()));
    }
};

ORVIK_TEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
