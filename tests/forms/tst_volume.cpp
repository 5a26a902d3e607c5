// SPDX-License-Identifier: GPL-3.0-or-later
// The volume slider, its "-" and "+" labels and the mute button, through the output
// volume they drive.
#include "PlayerFixture.h"
#include "TestMain.h"

using namespace orvik::test;

namespace {
// Checks the volume words that reach the output device: a slider step is worth 6500 per channel,
// and both() puts the level in the low and the high 16 bits, so step 1 is 6500 | (6500 << 16). The
// tests drive the slider, the labels and the mute button, then compare device.volumes, which holds
// the words in order of arrival. Comparing the whole list also catches a word too many. That needs
// an empty list to start from, so init() builds a new player for each test function and data row.
quint32 both(quint32 level) { return level | (level << 16); }
} // namespace

class VolumeTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

    void nothingSetsTheVolumeAtStart()
    {
        QCOMPARE(player->Form1()->TrackBar1->position(), 10);
        QCOMPARE(player->Form1()->TrackBar1->maximum(), 10);
        QVERIFY(player->device.volumes.isEmpty());
        QVERIFY(!player->Form1()->MuteB->isDown());
    }

    void everyStepGivesBothChannelsItsLevel_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<quint32>("level");
        // The index is the slider position. Position 10 gives 65000, a little under the 65535 that
        // 16 bits can hold.
        const quint32 levels[] = {0, 6500, 13000, 19500, 26000, 32500, 39000, 45500, 52000, 58500, 65000};
        for (int p = 0; p <= 10; ++p)
            QTest::addRow("position %d", p) << p << levels[p];
    }
    void everyStepGivesBothChannelsItsLevel()
    {
        QFETCH(int, position);
        QFETCH(quint32, level);
        player->Form1()->TrackBar1->setPosition(position);
        // setPosition() alone sends nothing to the output, so the handler is called directly and
        // exactly one word is expected.
        player->Form1()->TrackBar1Change();
        QCOMPARE(player->device.volumes, QList<quint32>{both(level)});
        QCOMPARE(player->Form1()->VolumeValue, both(level));
    }

    void stepsAtBothEnds_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<quint32>>("words");
        // A click at the end of the range still sends the unchanged level: one word, not an empty
        // list.
        QTest::newRow("- at 0 stays at 0") << 0 << false << false << 0 << QList<quint32>{0};
        QTest::newRow("+ at 10 stays at 10") << 10 << true << false << 10 << QList<quint32>{both(65000)};
        QTest::newRow("+ from 5") << 5 << true << false << 6 << QList<quint32>{both(39000)};
        // A double click counts as two steps with a word each: 5 to 6 sends 39000, 6 to 7 sends
        // 45500.
        QTest::newRow("double + from 5") << 5 << true << true << 7 << QList<quint32>{both(39000), both(45500)};
        QTest::newRow("double - from 1") << 1 << false << true << 0 << QList<quint32>{0, 0};
        // The second step is held at 10 and sends 65000 again.
        QTest::newRow("double + at 9") << 9 << true << true << 10 << QList<quint32>{both(65000), both(65000)};
    }
    void stepsAtBothEnds()
    {
        QFETCH(int, from);
        QFETCH(bool, plus);
        QFETCH(bool, twice);
        QFETCH(int, to);
        QFETCH(QList<quint32>, words);
        player->Form1()->TrackBar1->setPosition(from);
        // The cast gives both arms of the conditional the type QWidget *.
        QWidget *label = plus ? static_cast<QWidget *>(player->Form1()->Label5) : player->Form1()->Label4;
        if (twice)
            Player::doubleClick(label);
        else
            Player::click(label);
        QCOMPARE(player->Form1()->TrackBar1->position(), to);
        QCOMPARE(player->device.volumes, words);
    }

    void draggingTheSliderSetsTheVolumeOnEveryMove()
    {
        player->Form1()->show();
        orvik::Slider *slider = player->Form1()->TrackBar1;
        // The press lands on step 10, where the slider already stands, and adds no word. The first
        // word expected is the middle's, 5 * 6500 = 32500.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, 5));
        QTest::mouseMove(slider, QPoint(slider->width() / 2, 5));
        QTest::mouseMove(slider, QPoint(slider->width() / 2 + 1, 5)); // the same step again
        QTest::mouseMove(slider, QPoint(2, 5));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(2, 5));
        // The outer parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(player->device.volumes, (QList<quint32>{both(32500), both(32500), 0}));
        QCOMPARE(slider->position(), 0);
    }

    void muteSilencesAndItsReleaseAppliesTheSlider()
    {
        player->Form1()->TrackBar1->setPosition(4);
        Player::click(player->Form1()->MuteB);
        QVERIFY(player->Form1()->MuteB->isDown());
        // takeLast() also removes the mute's 0, so the list must still be empty after the two "+"
        // clicks below.
        QCOMPARE(player->device.volumes.takeLast(), 0u);
        // While muted the controls move the slider but the output stays silent.
        Player::click(player->Form1()->Label5);
        Player::click(player->Form1()->Label5);
        QCOMPARE(player->Form1()->TrackBar1->position(), 6);
        QVERIFY(player->device.volumes.isEmpty());
        Player::click(player->Form1()->MuteB);
        QVERIFY(!player->Form1()->MuteB->isDown());
        // The release sends the position reached while muted, 6 * 6500 = 39000, not the 4 it was
        // muted at.
        QCOMPARE(player->device.volumes, QList<quint32>{both(39000)});
    }

    void playingDoesNotReleaseTheMute()
    {
        player->setEntries({"/m/a.mp3"}, 0);
        Player::click(player->Form1()->MuteB);
        Player::click(player->Form1()->SpeedButton2);
        QVERIFY(player->Form1()->MuteB->isDown());
        QVERIFY(player->Form1()->SpeedButton2->isDown());
        QCOMPARE(player->device.volumes, QList<quint32>{0});
    }
};

ORVIK_TEST_MAIN(VolumeTest)
#include "tst_volume.moc"
