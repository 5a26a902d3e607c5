// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of both windows as assistive technology sees them, through the same
// QAccessible interfaces a screen reader's bridge uses: what each one is, what it is
// called, its state, and that its action or value reaches the player's handlers.
#include "PlayerFixture.h"
#include "TestMain.h"
#include "toolkit/Accessibility.h"

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>

using namespace orvik::test;

namespace {

// Looks up controls by name, asks Qt for their accessible interfaces and compares or uses these.
// Qt Test calls a _data slot before init(), when there is no player yet, so the rows carry names
// as text and the test turns them into widgets once the windows exist. A new player is made for
// each row and each test, so a changed volume or a closed window does not reach the next one. This
// type says which value interface a row expects: none, one that takes a new value, or one that
// keeps its own.
enum class Value { None, Settable, ReadOnly };

// The table is built on each call because the widgets belong to the player passed in, and a
// pointer kept from an earlier test would dangle. A name that is not in it gives null.
QWidget *control(const Player &player, const QString &name)
{
    const QHash<QString, QWidget *> controls{
        {"Form1", player.Form1()},
        {"PlaylistF", player.PlaylistF()},
        {"Form1.OpenB", player.Form1()->OpenB},
        {"Form1.SpeedButton1", player.Form1()->SpeedButton1},
        {"Form1.SpeedButton2", player.Form1()->SpeedButton2},
        {"Form1.SpeedButton3", player.Form1()->SpeedButton3},
        {"Form1.SpeedButton4", player.Form1()->SpeedButton4},
        {"Form1.SpeedButton5", player.Form1()->SpeedButton5},
        {"Form1.SpeedButton6", player.Form1()->SpeedButton6},
        {"Form1.MuteB", player.Form1()->MuteB},
        {"Form1.ImgBordureHG2", player.Form1()->ImgBordureHG2},
        {"Form1.ImgBordureHD1", player.Form1()->ImgBordureHD1},
        {"Form1.ImgBordureHD2", player.Form1()->ImgBordureHD2},
        {"Form1.ImgBordureHD3", player.Form1()->ImgBordureHD3},
        {"Form1.Label1", player.Form1()->Label1},
        {"Form1.Label2", player.Form1()->Label2},
        {"Form1.Label4", player.Form1()->Label4},
        {"Form1.Label5", player.Form1()->Label5},
        {"Form1.CountTracks", player.Form1()->CountTracks},
        {"Form1.TrackBar1", player.Form1()->TrackBar1},
        {"Form1.JvSlider1", player.Form1()->JvSlider1},
        {"Form1.PRG", player.Form1()->PRG},
        {"PlaylistF.ListBox1", player.PlaylistF()->ListBox1},
        {"PlaylistF.Progrtrack", player.PlaylistF()->Progrtrack},
        {"PlaylistF.SpeedButton3", player.PlaylistF()->SpeedButton3},
        {"PlaylistF.SpeedButton2", player.PlaylistF()->SpeedButton2},
        {"PlaylistF.SpeedButton1", player.PlaylistF()->SpeedButton1},
        {"PlaylistF.SpeedButton4", player.PlaylistF()->SpeedButton4},
        {"PlaylistF.SpeedButton5", player.PlaylistF()->SpeedButton5},
        {"PlaylistF.Button1", player.PlaylistF()->Button1},
    };
    return controls.value(name);
}

// Qt owns the interface it returns: callers must not delete it, nor use it after the widget is
// gone. An unknown name gives null, which the table test checks for.
QAccessibleInterface *accessibleOf(const Player &player, const QString &name)
{
    QWidget *widget = control(player, name);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void everyControlIsWhatItLooksLike_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("press");     // has a Press action
        QTest::addColumn<bool>("checkable"); // a button that can stay down
        QTest::addColumn<Value>("value");
        QTest::addColumn<int>("maximum");
        using R = QAccessible::Role;
        // A button that stays down is a toggle button.
        const auto button = [](const char *row, const char *control, const char *name, bool checkable) {
            // The values must follow the order of the addColumn calls above, since Qt Test matches
            // them by position. The last 0 fills the maximum column, which is not read for a row
            // without a value.
            QTest::newRow(row) << control << (checkable ? orvik::toggleButtonRole() : R::Button) << name << true << checkable
                               << Value::None << 0;
        };
        // For controls that are not push buttons; checkable is fixed to false, and the press
        // action and value differ from row to row.
        const auto other = [](const char *row, const char *control, R role, const char *name, bool press,
                              Value value = Value::None, int maximum = 0) {
            QTest::newRow(row) << control << role << name << press << false << value << maximum;
        };
        // The windows are frames, as a screen reader names windows.
        other("Main window", "Form1", R::Window, "Orvik Media Player", false);
        other("Playlist window", "PlaylistF", R::Window, "Плейлист", false);
        button("Open", "Form1.OpenB", "Открыть", false);
        button("Previous", "Form1.SpeedButton1", "Предыдущий", false);
        button("Play", "Form1.SpeedButton2", "Воспроизвести", true);
        button("Next", "Form1.SpeedButton3", "Следующий", false);
        button("Folder", "Form1.SpeedButton4", "Воспроизвести папку", false);
        button("Playlist", "Form1.SpeedButton5", "Открыть плейлист", false);
        button("Pause", "Form1.SpeedButton6", "Пауза", false);
        button("Mute", "Form1.MuteB", "Отключить звук", true);
        button("Menu", "Form1.ImgBordureHG2", "Меню", false);
        button("Minimise", "Form1.ImgBordureHD1", "Свернуть", false);
        button("Close", "Form1.ImgBordureHD3", "Закрыть", false);
        // Unlike the pictures for minimising and closing it offers no press action, so it must
        // read as a plain picture and not promise a button.
        other("Maximise picture", "Form1.ImgBordureHD2", R::Graphic, "Развернуть", false);
        // The label has no text at the start, hence the empty name, but a click on it does
        // something, so it has a press action while remaining static text.
        other("Title", "Form1.Label1", R::StaticText, "", true);
        // For these labels the name is the text they show, so the row also fixes what the player
        // shows before a file is opened.
        other("Elapsed time", "Form1.Label2", R::StaticText, "0:00", false);
        // "-" and "+" are named for what a click on them does: buttons.
        other("Quieter", "Form1.Label4", R::Button, "Тише", true);
        other("Louder", "Form1.Label5", R::Button, "Громче", true);
        other("Track counter", "Form1.CountTracks", R::StaticText, "0/0", false);
        // The range 0 to 10 is that of the slider itself; the value is set and read in the same
        // steps.
        other("Volume", "Form1.TrackBar1", R::Slider, "Громкость", false, Value::Settable, 10);
        // In seconds: its range at start, 100 ms, holds none (keyboard test, seekSliderCountsSeconds).
        other("Seek", "Form1.JvSlider1", R::Slider, "Перемотка", false, Value::ReadOnly, 0);
        // A position bar offers no value to set (and so no Increase and Decrease that do
        // nothing): it describes how far the track has played.
        other("Position", "Form1.PRG", R::ProgressBar, "Позиция трека", false);
        other("List", "PlaylistF.ListBox1", R::List, "Плейлист", false);
        other("List position", "PlaylistF.Progrtrack", R::ProgressBar, "Позиция трека", false);
        button("Add", "PlaylistF.SpeedButton3", "Добавить", false);
        button("Delete", "PlaylistF.SpeedButton2", "Удалить", false);
        button("Clear", "PlaylistF.SpeedButton1", "Очистить", false);
        button("Load", "PlaylistF.SpeedButton4", "Загрузить плейлист", false);
        button("Save", "PlaylistF.SpeedButton5", "Сохранить плейлист", false);
        button("Close playlist", "PlaylistF.Button1", "Закрыть", false);
    }
    void everyControlIsWhatItLooksLike()
    {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(bool, press);
        QFETCH(bool, checkable);
        QFETCH(Value, value);
        QFETCH(int, maximum);
        QAccessibleInterface *a = accessibleOf(*player, control);
        // Stops the row here if a name in the table is misspelled, before the pointer is used.
        QVERIFY(a && a->isValid());
        QCOMPARE(a->role(), role);
        QCOMPARE(a->text(QAccessible::Name), name);
        // The state is a one-bit field, and the cast gives QCOMPARE a bool to set against the
        // expected bool.
        QCOMPARE(bool(a->state().checkable), checkable);
        // A control without actions may have no action interface at all; it then counts as an
        // empty list, which is right for rows that expect no press action.
        const QStringList actions = a->actionInterface() ? a->actionInterface()->actionNames() : QStringList();
        QCOMPARE(actions.contains(QAccessibleActionInterface::pressAction()), press);
        QAccessibleValueInterface *v = a->valueInterface();
        // The presence of the interface is checked in both directions, so a control that gains a
        // value it should not offer fails as well. Rows without a value end just below.
        QCOMPARE(v != nullptr, value != Value::None);
        if (!v)
            return;
        QCOMPARE(v->minimumValue().toLongLong(), 0);
        QCOMPARE(v->maximumValue().toLongLong(), maximum);
        const qlonglong before = v->currentValue().toLongLong();
        // 3 lies inside the volume's range and differs from its starting level of 10, so a call
        // that did nothing would be noticed. The seek slider must keep the value it had.
        v->setCurrentValue(3);
        QCOMPARE(v->currentValue().toLongLong(), value == Value::Settable ? 3 : before);
    }

    // Press is a click: the handler runs, and a button that stays down reads as checked.
    void pressPlaysAndTheButtonReadsChecked()
    {
        player->setEntries({player->folder.write("a.mp3")}, 0);
        QAccessibleInterface *play = accessibleOf(*player, "Form1.SpeedButton2");
        QVERIFY(!play->state().checked);
        // The action runs once it has returned to the screen reader.
        play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // This has to come before anything that runs the event loop. It shows that doAction
        // returned first and the click is still waiting; QTRY_COMPARE then runs the loop until the
        // device plays.
        QCOMPARE(player->device.mode(), orvik::MediaMode::NotOpen);
        QTRY_COMPARE(player->device.mode(), orvik::MediaMode::Playing);
        // state() is asked again because the earlier call returned a copy from before the click.
        QVERIFY(play->state().checked);

        QAccessibleInterface *mute = accessibleOf(*player, "Form1.MuteB");
        // Uses the toggle action where Play used press, so both ways of working a button that
        // stays down are covered.
        mute->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(mute->state().checked);
        // Being checked is not enough: the last level sent to the device must be 0.
        QCOMPARE(player->device.volumes.constLast(), 0u);
    }

    // The skin's clickable pictures and labels press as a click would.
    void pressOnThePicturesAndLabelsClicks()
    {
        // The spy must exist before the press, or the signal could be missed.
        QSignalSpy closed(player->Form1(), &TForm1::closed);
        accessibleOf(*player, "Form1.Label4")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // One press on "-" takes the volume from 10 to 9. The wait is needed because the press
        // runs later, from the event loop.
        QTRY_COMPARE(player->Form1()->TrackBar1->position(), 9);
        accessibleOf(*player, "Form1.ImgBordureHD3")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(closed.size(), 1);
    }

    // Setting the volume slider's value is a move of the user's: the level applies.
    void settingTheVolumeAppliesIt()
    {
        QAccessibleInterface *volume = accessibleOf(*player, "Form1.TrackBar1");
        volume->valueInterface()->setCurrentValue(4);
        // Compared at once, without waiting: unlike a press, a new value takes effect inside the
        // call.
        QCOMPARE(player->Form1()->TrackBar1->position(), 4);
        // The level is sent twice in one number, in the low and the high 16 bits. Position 4 gives
        // 4 * 6500 = 26000 in each half, and the highest position, 10, gives 65000, which still
        // fits in 16 bits.
        QCOMPARE(player->device.volumes.constLast(), 4u * 6500u | (4u * 6500u) << 16);
        // A value beyond the range is not refused but cut to the maximum, so 42 ends up as 10.
        volume->valueInterface()->setCurrentValue(42);
        QCOMPARE(player->Form1()->TrackBar1->position(), 10);
    }
};

ORVIK_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
