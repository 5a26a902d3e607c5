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

// Runs the settings dialog and checks its layout, its keyboard handling, its ways of closing and
// the one tick it holds. Work inside the modal dialog is done by a timer armed before the menu
// command, so control goes from the command to the timer's callback, to the closing, and back to
// the test. Control pointers are null until the dialog is shown or ensureControls() is called,
// while repeatTrack() can be read earlier. The tick lasts as long as the Player, which init()
// builds afresh.
enum class Closing { OkButton, EnterOnOk, CloseBox };

void closeBy(Closing how)
{
    switch (how) {
    case Closing::OkButton:
        OptionsF->Button1->click();
        break;
    case Closing::EnterOnOk:
        // layout() requires this button to be neither default nor auto-default, so Return on it is
        // checked apart from a click.
        OptionsF->Button1->setFocus();
        QTest::keyClick(OptionsF->Button1, Qt::Key_Return);
        break;
    case Closing::CloseBox:
        OptionsF->close();
        break;
    }
}

// Opens the dialog through the command menu's "Настройки", runs act while it is open,
// closes it as given and returns whether it was modal.
template <class Act> bool openFromTheMenu(Act act, Closing how)
{
    bool modal = false;
    // Armed before Settings1Click(), because that call returns only once the modal loop has ended.
    // The locals are captured by reference and stay alive, since the callback runs inside that
    // call.
    QTimer::singleShot(0, OptionsF, [&] {
        // Read before act() and closeBy(), while the dialog still is the active modal widget.
        modal = QApplication::activeModalWidget() == OptionsF;
        act();
        closeBy(how);
        // Should the way of closing fail, the test must not hang in the modal loop.
        if (OptionsF->isVisible())
            OptionsF->reject();
    });
    Form1->Settings1Click();
    return modal;
}

} // namespace

// Lets the enum travel through a test data column. It has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Closing)

class OptionsFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void layout()
    {
        QCOMPARE(OptionsF->windowTitle(), QStringLiteral("Настройки"));
        QVERIFY(!OptionsF->isVisible());
        QCOMPARE(OptionsF->size(), QSize(373, 142));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(OptionsF->minimumSize(), OptionsF->maximumSize());
        const Qt::WindowFlags flags = OptionsF->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(OptionsF->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(OptionsF->font().pointSize(), 8);
        // Nothing inside is built until the dialog is first shown, not even once the event
        // loop has polished every widget, and the option reads unticked meanwhile.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!OptionsF->GroupBox1 && !OptionsF->CheckBox1 && !OptionsF->Button1);
        QVERIFY(!OptionsF->repeatTrack());
        // Builds the controls without showing the dialog, so the pointers below may be followed.
        OptionsF->ensureControls();

        QCOMPARE(OptionsF->GroupBox1->title(), QStringLiteral("Установки"));
        QCOMPARE(OptionsF->GroupBox1->geometry(), QRect(8, 8, 361, 97));
        QCOMPARE(OptionsF->CheckBox1->parentWidget(), static_cast<QWidget *>(OptionsF->GroupBox1));
        QCOMPARE(OptionsF->CheckBox1->text(), QStringLiteral("Повтор трека"));
        QCOMPARE(OptionsF->CheckBox1->geometry(), QRect(16, 24, 97, 17));
        QCOMPARE(OptionsF->Button1->text(), QStringLiteral("OK"));
        QCOMPARE(OptionsF->Button1->geometry(), QRect(152, 112, 75, 25));
        QVERIFY(!OptionsF->Button1->isDefault() && !OptionsF->Button1->autoDefault());

        // The option comes first in the tab order, "OK" second.
        OptionsF->show();
        QVERIFY(QTest::qWaitForWindowActive(OptionsF));
        QCOMPARE(OptionsF->focusWidget(), static_cast<QWidget *>(OptionsF->CheckBox1));
        QTest::keyClick(OptionsF->CheckBox1, Qt::Key_Tab);
        QCOMPARE(OptionsF->focusWidget(), static_cast<QWidget *>(OptionsF->Button1));
        OptionsF->close();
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
        QVERIFY(!OptionsF->repeatTrack());

        QVERIFY(openFromTheMenu([] { QTest::mouseClick(OptionsF->CheckBox1, Qt::LeftButton); }, how));
        QVERIFY(!OptionsF->isVisible());
        // OK gives Rejected just as the close box does, so the result says nothing about the
        // option. Callers read repeatTrack() instead.
        QCOMPARE(OptionsF->result(), int(QDialog::Rejected));
        QVERIFY(OptionsF->repeatTrack());

        bool shownTicked = false;
        openFromTheMenu([&] { shownTicked = OptionsF->CheckBox1->isChecked(); }, how);
        QVERIFY(shownTicked);

        // Unticking is kept the same way.
        openFromTheMenu([] { QTest::mouseClick(OptionsF->CheckBox1, Qt::LeftButton); }, how);
        QVERIFY(!OptionsF->CheckBox1->isChecked());
        QVERIFY(!OptionsF->repeatTrack());
    }

    // Opened with show(), not through the command, so no modal loop can block the test. A plain
    // QDialog would close on Escape.
    void escapeAndEnterElsewhereDoNotClose()
    {
        OptionsF->show();
        QTest::keyClick(OptionsF, Qt::Key_Escape);
        QVERIFY(OptionsF->isVisible());
        OptionsF->CheckBox1->setFocus();
        QTest::keyClick(OptionsF->CheckBox1, Qt::Key_Return);
        QVERIFY(OptionsF->isVisible());
        QVERIFY(!OptionsF->CheckBox1->isChecked());
        OptionsF->close();
    }

    void aNewStartBeginsUnticked()
    {
        OptionsF->ensureControls();
        OptionsF->CheckBox1->setChecked(true);
        QVERIFY(OptionsF->repeatTrack());
        // Destroyed first on purpose: assigning straight away would build the second Player while
        // the first still existed.
        player.reset();
        player = std::make_unique<Player>();
        QVERIFY(!OptionsF->repeatTrack());
    }

    void centredOnTheDesktopAtEveryOpening()
    {
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        for (int opening = 0; opening < 2; ++opening) {
            OptionsF->show();
            // The slack covers integer halving and is the sum over both axes: one pixel off in x
            // and in y passes, two and one do not.
            QVERIFY((OptionsF->frameGeometry().center() - centre).manhattanLength() <= 2);
            // Moved away so that the second round can pass only if showing centres the dialog
            // again.
            OptionsF->move(10, 10);
            OptionsF->close();
        }
    }
};

ORVIK_TEST_MAIN(OptionsFormTest)
#include "tst_optionsform.moc"
