// SPDX-License-Identifier: GPL-3.0-or-later
// The title marquee and the track counter of the main window.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QFontMetrics>

using namespace orvik::test;

namespace {
// Checks the scrolling title and the entry counter on a fresh player for each test. Texts come in
// straight through the marquee field or by filling the list and giving a play command; the tests
// then tick the scroll timer's handler themselves and read the label, the application title and
// the window title. The two paths here stand on either side of the 313-pixel width that decides
// whether a title scrolls, so the scrolling tests mean something only while the font test passes.
// The counter tests play nothing: they change the list or the selection and read the caption.
const QString kWide = QStringLiteral(
    "/music/A very long folder name for the marquee/Some Artist - A Title Far Too Wide For The Label.mp3");
const QString kNarrow = QStringLiteral("/m/short.mp3");
} // namespace

class MarqueeTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;

private slots:
    void init()
    {
        player = std::make_unique<Player>();
        // Labels measure their text once polished, as at the window's first show.
        player->Form1()->ensurePolished();
    }
    void cleanup() { player.reset(); }

    void theTitleFontIsArialsMetricTwin()
    {
        // The 313-pixel rule was laid out for Arial's widths.
        QCOMPARE(QFontInfo(player->Form1()->Label1->font()).family(), QStringLiteral("Liberation Sans"));
        // A text of exactly 313 pixels counts as wide here. Should a font change push either path
        // across the limit, the tests below would no longer try the case they are meant for, and
        // this one points at the cause.
        QVERIFY(QFontMetrics(player->Form1()->Label1->font()).horizontalAdvance(kWide) >= 313);
        QVERIFY(QFontMetrics(player->Form1()->Label1->font()).horizontalAdvance(kNarrow) < 313);
    }

    void theMarqueeRotatesOneCharacterATickInTheLabelAndTheTitle()
    {
        // Set directly, without a play command, so the rotation is seen apart from the blanks that
        // a wide title gets. The three blanks belong to the six characters that go round.
        player->Form1()->MarqueeText = QStringLiteral("abc   ");
        // The first tick shows the text unshifted and each later one moves the leading character
        // to the end, so six characters are back at "abc   " on the seventh tick.
        const QStringList expected{"abc   ", "bc   a", "c   ab", "   abc", "  abc ", " abc  ", "abc   "};
        for (const QString &text : expected) {
            player->tick(&TForm1::Timer2Timer);
            QCOMPARE(player->Form1()->Label1->caption(), text);
            QCOMPARE(orvik::Application::title(), text);
            QCOMPARE(player->Form1()->windowTitle(), text);
        }
    }

    void aWideTitleScrollsWithThreeBlanks_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<int>("selected"); // of {narrow, wide}; Open chooses the wide one
        QTest::newRow("Open") << Command::Open << -1;
        QTest::newRow("play/stop button") << Command::Toggle << 1;
        QTest::newRow("menu Play") << Command::Play << 1;
        QTest::newRow("list's play command") << Command::ListPlay << 1;
        // Next moves on from row 0, the narrow path, and so lands on the wide one at row 1; the
        // play commands above start the selected row itself.
        QTest::newRow("Next") << Command::Next << 0;
    }
    void aWideTitleScrollsWithThreeBlanks()
    {
        QFETCH(Command, command);
        QFETCH(int, selected);
        player->setEntries({kNarrow, kWide}, selected);
        player->give(command, kWide);
        QVERIFY(player->Form1()->Timer2->enabled());
        QCOMPARE(player->Form1()->MarqueeText, kWide + "   ");
        QCOMPARE(player->Form1()->Label1->width(), 313);
        player->tick(&TForm1::Timer2Timer, 2);
        // The first of the two ticks shows the title as it is and the second moves one character,
        // so the leading slash now comes last, behind the three blanks.
        QCOMPARE(player->Form1()->Label1->caption(), kWide.mid(1) + "   " + kWide.left(1));
    }

    void theMarqueeNeverShowsAnotherFilesName()
    {
        player->open("/m/opened-with-the-open-command.mp3");
        player->setEntries({kWide}, 0);
        // Played from the list after another file was opened by command, so a name remembered from
        // that opening would show up in the text below.
        player->PlaylistF()->ListBox1DblClick();
        QCOMPARE(player->Form1()->MarqueeText, kWide + "   ");
    }

    void aNarrowTitleStopsTheMarqueeAndGivesTheTitleBack()
    {
        player->setEntries({kWide, kNarrow}, 0);
        player->Form1()->N7->trigger();
        // By now the label and the titles hold scrolled text, so the checks below see it replaced,
        // not values that were never changed.
        player->tick(&TForm1::Timer2Timer, 3);
        player->PlaylistF()->ListBox1->setItemIndex(1);
        player->PlaylistF()->ListBox1DblClick();
        QVERIFY(!player->Form1()->Timer2->enabled());
        QCOMPARE(player->Form1()->Label1->caption(), kNarrow);
        QCOMPARE(orvik::Application::title(), QStringLiteral("Orvik Media Player"));
        QCOMPARE(player->Form1()->windowTitle(), QStringLiteral("Orvik Media Player"));
    }

    void aFailedStartStillShowsItsEntry()
    {
        player->device.unplayable << kWide;
        player->setEntries({kWide}, 0);
        player->Form1()->N7->trigger();
        QCOMPARE(player->Form1()->Label1->width(), 313);
        QVERIFY(player->Form1()->Timer2->enabled());
    }

    void theCounterIsCurrentFromStartUpAndCountsFromOne_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("shown");
        // The selected row counts from zero and is shown one higher, so -1 reads as 0. Both
        // numbers are padded to three characters, except for the empty list, and a longer number
        // takes the room it needs, as 1000 does.
        QTest::newRow("empty") << 0 << -1 << "0/0";
        QTest::newRow("first of five") << 5 << 0 << "  1/  5";
        QTest::newRow("last of five") << 5 << 4 << "  5/  5";
        QTest::newRow("five, none selected") << 5 << -1 << "  0/  5";
        QTest::newRow("third of twelve") << 12 << 2 << "  3/ 12";
        QTest::newRow("last of a thousand") << 1000 << 999 << "1000/1000";
    }
    void theCounterIsCurrentFromStartUpAndCountsFromOne()
    {
        QFETCH(int, entries);
        QFETCH(int, selected);
        QFETCH(QString, shown);
        QStringList list;
        for (int i = 0; i < entries; ++i)
            list << QStringLiteral("t%1.mp3").arg(i);
        player->setEntries(list, selected);
        QCOMPARE(player->Form1()->CountTracks->caption(), shown);
    }

    void theCounterFollowsClearsAndClicks()
    {
        player->setEntries({"a", "b", "c"}, 2);
        QCOMPARE(player->Form1()->CountTracks->caption(), QStringLiteral("  3/  3"));
        // Moving the selection is enough to bring the caption up to date; nothing is played or
        // refilled in between.
        player->PlaylistF()->ListBox1->setItemIndex(0);
        QCOMPARE(player->Form1()->CountTracks->caption(), QStringLiteral("  1/  3"));
        Player::click(player->PlaylistF()->SpeedButton1);
        QCOMPARE(player->Form1()->CountTracks->caption(), QStringLiteral("0/0"));
    }
};

ORVIK_TEST_MAIN(MarqueeTest)
#include "tst_marquee.moc"
