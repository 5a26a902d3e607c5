// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog: its layout, and the one option kept for the run.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace orvik::test;

namespace {

// Checks the settings dialog: when its controls come into being, how they are laid out, and that
// its tick box keeps its state between openings but not between players. Opened from the main
// window the dialog is modal, so a helper queues a step that acts on it and closes it, and only
// then makes the opening call, which returns after the closing. The three ways of closing run
// through the same test, to show that the tick does not depend on the one used. The controls may
// be touched only after the first show or an ensureControls call.
enum class Closing { OkButton, EnterOnOk, CloseBox };

void closeBy(const Player &player, Closing how)
{
    switch (how) {
    case Closing::OkButton:
        player.OptionsF()->Button1->click();
        break;
    case Closing::EnterOnOk:
        // The button needs the focus first: it is not a default button, so it does not answer
        // Enter from elsewhere in the dialog.
        player.OptionsF()->Button1->setFocus();
        QTest::keyClick(player.OptionsF()->Button1, Qt::Key_Return);
        break;
    case Closing::CloseBox:
        player.OptionsF()->close();
        break;
    }
}

// Opens the dialog through the command menu's "Настройки", runs act while it is open,
// closes it as given and returns whether it was modal.
template <class Act> bool openFromTheMenu(const Player &player, Act act, Closing how)
{
    // Stays false if the queued step never runs, so a dialog that did not open is reported as not
    // modal.
    bool modal = false;
    // Queued before the opening call because that call runs the dialog's event loop until the
    // dialog is closed. The captured references stay valid for the same reason: this function is
    // still waiting in the call below when the step runs.
    QTimer::singleShot(0, player.OptionsF(), [&] {
        modal = QApplication::activeModalWidget() == player.OptionsF();
        act();
        closeBy(player, how);
        // Should the way of closing fail, the test must not hang in the modal loop.
        if (player.OptionsF()->isVisible())
            player.OptionsF()->reject();
    });
    player.Form1()->Settings1Click();
    return modal;
}

} // namespace

// Lets the enum be a column of a test table and be fetched from it. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Closing)

class OptionsFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void layout()
    {
        QCOMPARE(player->OptionsF()->windowTitle(), QStringLiteral("Настройки"));
        QVERIFY(!player->OptionsF()->isVisible());
        QCOMPARE(player->OptionsF()->size(), QSize(373, 142));
        // Equal limits keep the user from resizing the dialog.
        QCOMPARE(player->OptionsF()->minimumSize(), player->OptionsF()->maximumSize());
        const Qt::WindowFlags flags = player->OptionsF()->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        // This is the family asked for, not the one the system found for it, so the check holds
        // even where that font is not installed.
        QCOMPARE(player->OptionsF()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(player->OptionsF()->font().pointSize(), 8);
        // Nothing inside is built until the dialog is first shown, not even once the event
        // loop has polished every widget, and the option reads unticked meanwhile.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!player->OptionsF()->GroupBox1 && !player->OptionsF()->CheckBox1 && !player->OptionsF()->Button1);
        QVERIFY(!player->OptionsF()->repeatTrack());
        // Builds the controls without showing the dialog; the pointers that were null above may be
        // used from here on.
        player->OptionsF()->ensureControls();

        QCOMPARE(player->OptionsF()->GroupBox1->title(), QStringLiteral("Установки"));
        QCOMPARE(player->OptionsF()->GroupBox1->geometry(), QRect(8, 8, 361, 97));
        QCOMPARE(player->OptionsF()->CheckBox1->parentWidget(), static_cast<QWidget *>(player->OptionsF()->GroupBox1));
        QCOMPARE(player->OptionsF()->CheckBox1->text(), QStringLiteral("Повтор трека"));
        // Relative to the group box: with that at (8, 8), the tick box starts at (24, 32) in the
        // dialog.
        QCOMPARE(player->OptionsF()->CheckBox1->geometry(), QRect(16, 24, 97, 17));
        QCOMPARE(player->OptionsF()->Button1->text(), QStringLiteral("OK"));
        QCOMPARE(player->OptionsF()->Button1->geometry(), QRect(152, 112, 75, 25));
        // With either flag set, Enter on the tick box could press the button and so close the
        // dialog.
        QVERIFY(!player->OptionsF()->Button1->isDefault() && !player->OptionsF()->Button1->autoDefault());

        // The option comes first in the tab order, "OK" second.
        player->OptionsF()->show();
        QVERIFY(QTest::qWaitForWindowActive(player->OptionsF()));
        QCOMPARE(player->OptionsF()->focusWidget(), static_cast<QWidget *>(player->OptionsF()->CheckBox1));
        QTest::keyClick(player->OptionsF()->CheckBox1, Qt::Key_Tab);
        QCOMPARE(player->OptionsF()->focusWidget(), static_cast<QWidget *>(player->OptionsF()->Button1));
        player->OptionsF()->close();
    }

    void theTickSurvivesAReopening_data()
    {
        QTest::addColumn<Closing>("how");
        QTest::newRow("OK") << Closing::OkButton;
        QTest::newRow("Enter on OK") << Closing::EnterOnOk;
        QTest::newRow("close box") << Closing::CloseBox;
    }
    void theTickSurvivesAReopening()
    {
        QFETCH(Closing, how);
        QVERIFY(!player->OptionsF()->repeatTrack());

        QVERIFY(openFromTheMenu(
            *player, [this] { QTest::mouseClick(player->OptionsF()->CheckBox1, Qt::LeftButton); }, how));
        QVERIFY(!player->OptionsF()->isVisible());
        // Each way of closing, OK included, leaves the result at Rejected. A caller cannot tell
        // from it whether the option was changed and has to ask repeatTrack.
        QCOMPARE(player->OptionsF()->result(), int(QDialog::Rejected));
        QVERIFY(player->OptionsF()->repeatTrack());

        // The second opening only reads, to show that the box itself comes back ticked and not
        // just the value behind it.
        bool shownTicked = false;
        openFromTheMenu(
            *player, [&] { shownTicked = player->OptionsF()->CheckBox1->isChecked(); }, how);
        QVERIFY(shownTicked);

        // Unticking is kept the same way.
        openFromTheMenu(
            *player, [this] { QTest::mouseClick(player->OptionsF()->CheckBox1, Qt::LeftButton); }, how);
        QVERIFY(!player->OptionsF()->CheckBox1->isChecked());
        QVERIFY(!player->OptionsF()->repeatTrack());
    }

    void escapeAndEnterElsewhereDoNotClose()
    {
        // Shown directly and not through the menu, so the test is not held in a modal loop and can
        // look at the dialog after each key.
        player->OptionsF()->show();
        QTest::keyClick(player->OptionsF(), Qt::Key_Escape);
        QVERIFY(player->OptionsF()->isVisible());
        player->OptionsF()->CheckBox1->setFocus();
        QTest::keyClick(player->OptionsF()->CheckBox1, Qt::Key_Return);
        QVERIFY(player->OptionsF()->isVisible());
        QVERIFY(!player->OptionsF()->CheckBox1->isChecked());
        player->OptionsF()->close();
    }

    void aNewStartBeginsUnticked()
    {
        player->OptionsF()->ensureControls();
        player->OptionsF()->CheckBox1->setChecked(true);
        QVERIFY(player->OptionsF()->repeatTrack());
        // Destroyed before the next one is built; the assignment alone would construct the new
        // player while the old one still lives.
        player.reset();
        player = std::make_unique<Player>();
        QVERIFY(!player->OptionsF()->repeatTrack());
    }

    void centredOnTheDesktopAtEveryOpening()
    {
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        for (int opening = 0; opening < 2; ++opening) {
            player->OptionsF()->show();
            // The two pixels, both axes taken together, allow for rounding, since the centre of a
            // rectangle falls on a whole pixel.
            QVERIFY((player->OptionsF()->frameGeometry().center() - centre).manhattanLength() <= 2);
            // Moved away so that the second round passes only if the opening centres the dialog
            // again.
            player->OptionsF()->move(10, 10);
            player->OptionsF()->close();
        }
    }
};

ORVIK_TEST_MAIN(OptionsFormTest)
#include "tst_optionsform.moc"
