// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of both windows as assistive technology sees them, through the same
// QAccessible interfaces a screen reader's bridge uses: what each one is, what it is
// called, its state, and that its action or value reaches the player's handlers.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QAccessible>
#include <QPushButton>

using namespace orvik::test;

namespace {

enum class Value { None, Settable, ReadOnly };

QWidget *control(const QString &name)
{
    const QHash<QString, QWidget *> controls{
        {"Form1.OpenB", Form1->OpenB},
        {"Form1.SpeedButton1", Form1->SpeedButton1},
        {"Form1.SpeedButton2", Form1->SpeedButton2},
        {"Form1.SpeedButton3", Form1->SpeedButton3},
        {"Form1.SpeedButton4", Form1->SpeedButton4},
        {"Form1.SpeedButton5", Form1->SpeedButton5},
        {"Form1.SpeedButton6", Form1->SpeedButton6},
        {"Form1.MuteB", Form1->MuteB},
        {"Form1.TrackBar1", Form1->TrackBar1},
        {"Form1.JvSlider1", Form1->JvSlider1},
        {"Form1.PRG", Form1->PRG},
        {"PlaylistF.ListBox1", PlaylistF->ListBox1},
        {"PlaylistF.Progrtrack", PlaylistF->Progrtrack},
        {"PlaylistF.SpeedButton3", PlaylistF->SpeedButton3},
        {"PlaylistF.SpeedButton2", PlaylistF->SpeedButton2},
        {"PlaylistF.SpeedButton1", PlaylistF->SpeedButton1},
        {"PlaylistF.SpeedButton4", PlaylistF->SpeedButton4},
        {"PlaylistF.SpeedButton5", PlaylistF->SpeedButton5},
        {"PlaylistF.Button1", PlaylistF->Button1},
    };
    return controls.value(name);
}

QAccessibleInterface *accessibleOf(const QString &name)
{
    QWidget *widget = control(name);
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
        QTest::addColumn<bool>("checkable"); // a button that can stay down
        QTest::addColumn<Value>("value");
        QTest::addColumn<int>("maximum");
        using R = QAccessible::Role;
        QTest::newRow("Open") << "Form1.OpenB" << R::Button << "Открыть" << false << Value::None << 0;
        QTest::newRow("Previous") << "Form1.SpeedButton1" << R::Button << "Предыдущий" << true << Value::None << 0;
        QTest::newRow("Play") << "Form1.SpeedButton2" << R::Button << "Воспроизвести" << true << Value::None << 0;
        QTest::newRow("Next") << "Form1.SpeedButton3" << R::Button << "Следующий" << true << Value::None << 0;
        QTest::newRow("Folder") << "Form1.SpeedButton4" << R::Button << "Воспроизвести папку" << false << Value::None << 0;
        QTest::newRow("Playlist") << "Form1.SpeedButton5" << R::Button << "Открыть плейлист" << true << Value::None << 0;
        QTest::newRow("Pause") << "Form1.SpeedButton6" << R::Button << "Пауза" << true << Value::None << 0;
        QTest::newRow("Mute") << "Form1.MuteB" << R::Button << "Отключить звук" << true << Value::None << 0;
        QTest::newRow("Volume") << "Form1.TrackBar1" << R::Slider << "Громкость" << false << Value::Settable << 10;
        QTest::newRow("Seek") << "Form1.JvSlider1" << R::Slider << "Перемотка" << false << Value::Settable << 100;
        QTest::newRow("Position") << "Form1.PRG" << R::ProgressBar << "Позиция трека" << false << Value::ReadOnly << 100;
        QTest::newRow("List") << "PlaylistF.ListBox1" << R::List << "Плейлист" << false << Value::None << 0;
        QTest::newRow("List position") << "PlaylistF.Progrtrack" << R::ProgressBar << "Позиция трека" << false
                                       << Value::ReadOnly << 100;
        QTest::newRow("Add") << "PlaylistF.SpeedButton3" << R::Button << "Добавить" << false << Value::None << 0;
        QTest::newRow("Delete") << "PlaylistF.SpeedButton2" << R::Button << "Удалить" << false << Value::None << 0;
        QTest::newRow("Clear") << "PlaylistF.SpeedButton1" << R::Button << "Очистить" << false << Value::None << 0;
        QTest::newRow("Load") << "PlaylistF.SpeedButton4" << R::Button << "Загрузить плейлист" << false << Value::None << 0;
        QTest::newRow("Save") << "PlaylistF.SpeedButton5" << R::Button << "Сохранить плейлист" << false << Value::None << 0;
        QTest::newRow("Close") << "PlaylistF.Button1" << R::Button << "Закрыть" << false << Value::None << 0;
    }
    void everyControlIsWhatItLooksLike()
    {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(bool, checkable);
        QFETCH(Value, value);
        QFETCH(int, maximum);
        QAccessibleInterface *a = accessibleOf(control);
        QVERIFY(a && a->isValid());
        QCOMPARE(a->role(), role);
        QCOMPARE(a->text(QAccessible::Name), name);
        QCOMPARE(bool(a->state().checkable), checkable);
        if (role == QAccessible::Button) {
            QVERIFY(a->actionInterface());
            QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        QAccessibleValueInterface *v = a->valueInterface();
        QCOMPARE(v != nullptr, value != Value::None);
        if (!v)
            return;
        QCOMPARE(v->minimumValue().toLongLong(), 0);
        QCOMPARE(v->maximumValue().toLongLong(), maximum);
        const qlonglong before = v->currentValue().toLongLong();
        v->setCurrentValue(3);
        QCOMPARE(v->currentValue().toLongLong(), value == Value::Settable ? 3 : before);
    }

    // Press is a click: the handler runs, and a button that stays down reads as checked.
    void pressPlaysAndTheButtonReadsChecked()
    {
        player->setEntries({player->folder.write("a.mp3")}, 0);
        QAccessibleInterface *play = accessibleOf("Form1.SpeedButton2");
        QVERIFY(!play->state().checked);
        play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
        QVERIFY(play->state().checked);

        QAccessibleInterface *mute = accessibleOf("Form1.MuteB");
        mute->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(mute->state().checked);
        QCOMPARE(player->device.volumes.constLast(), 0u);
    }

    // Setting the volume slider's value is a move of the user's: the level applies.
    void settingTheVolumeAppliesIt()
    {
        QAccessibleInterface *volume = accessibleOf("Form1.TrackBar1");
        volume->valueInterface()->setCurrentValue(4);
        QCOMPARE(Form1->TrackBar1->position(), 4);
        QCOMPARE(player->device.volumes.constLast(), 4u * 6500u | (4u * 6500u) << 16);
        volume->valueInterface()->setCurrentValue(42);
        QCOMPARE(Form1->TrackBar1->position(), 10);
    }
};

ORVIK_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
