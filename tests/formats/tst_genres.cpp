// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"

#include "formats/Genres.h"

using namespace orvik::formats;

namespace {
// Checks the table of ID3 genre names and the way a genre frame's text is turned into one name. Qt
// Test calls each _data slot first, then runs the slot of the same name once per row, which
// compares the library's answer with the expected column. Table lookups go through the helper
// here, and an empty string means that a number has no name. The slots share no state, so no order
// between them matters.
QString name(int genre) { return QString::fromStdString(std::string(genreName(genre))); }
} // namespace

class TestGenres : public QObject {
    Q_OBJECT

private slots:
    void listNames_data();
    void listNames();
    void bytesPastTheList();
    void frameText_data();
    void frameText();
};

void TestGenres::listNames_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("expected");

    // Both ends of both halves, and the entries whose spelling differs between copies
    // of the list that circulate.
    const QList<std::pair<int, const char *>> rows{
        {0, "Blues"},         {17, "Rock"},   {31, "Trance"},  {67, "Psychedelic"}, {79, "Hard Rock"},
        {80, "Folk"},         {85, "Bebob"},  {101, "Speech"}, {123, "A capella"},  {131, "Indie"},
        {144, "Trash Metal"}, {145, "Anime"}, {146, "JPop"},   {147, "SynthPop"},
    };
    for (const auto &[genre, expected] : rows)
        QTest::newRow(qPrintable(QString::number(genre))) << genre << QString::fromLatin1(expected);
}

void TestGenres::listNames()
{
    QFETCH(int, genre);
    QFETCH(QString, expected);
    QCOMPARE(name(genre), expected);
}

void TestGenres::bytesPastTheList()
{
    QCOMPARE(kGenreCount, 148);
    // Walks all 148 numbers, so a blank entry fails even where listNames has no row for it.
    for (int genre = 0; genre < kGenreCount; ++genre)
        QVERIFY2(!name(genre).isEmpty(), qPrintable(QString::number(genre)));
    // 148 is the first number past the end and 255 the highest a byte holds. 256 cut down to a
    // byte would be 0 and wrongly answer "Blues".
    for (int genre : {148, 200, 254, 255, 256, -1})
        QCOMPARE(name(genre), QString());
}

void TestGenres::frameText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("reference") << "(17)"
                               << "Rock";
    QTest::newRow("reference and refinement") << "(17)Rock"
                                              << "Rock";
    // Text after a reference replaces the name the number stands for.
    QTest::newRow("refinement wins") << "(4)Eurodisco"
                                     << "Eurodisco";
    QTest::newRow("number alone") << "17"
                                  << "Rock";
    QTest::newRow("number past the list") << "(148)"
                                          << "";
    // Up to 255 a bare number counts as a genre byte and gives nothing when it has no name, while
    // 1000 below stays as text.
    QTest::newRow("bare number past the list") << "255"
                                               << "";
    QTest::newRow("plain text") << "Русский рок"
                                << "Русский рок";
    QTest::newRow("text with a number inside") << "Top 40"
                                               << "Top 40";
    QTest::newRow("first of several references") << "(17)(18)"
                                                 << "Rock";
    // An unknown reference is skipped only because a usable one follows; standing alone, as
    // "(Rock)" below, it is returned with its brackets.
    QTest::newRow("unknown reference, then a known one") << "(xx)(18)"
                                                         << "Techno";
    QTest::newRow("remix") << "(RX)"
                           << "Remix";
    QTest::newRow("cover") << "(CR)"
                           << "Cover";
    QTest::newRow("escaped bracket") << "((Rock)"
                                     << "(Rock)";
    // The doubled bracket starts a refinement, not a second reference, so it wins over 17 and
    // loses one bracket.
    QTest::newRow("reference then escaped bracket") << "(17)((live)"
                                                    << "(live)";
    QTest::newRow("unclosed bracket") << "(17"
                                      << "(17";
    QTest::newRow("unknown reference kept") << "(Rock)"
                                            << "(Rock)";
    QTest::newRow("number out of range kept") << "1000"
                                              << "1000";
    QTest::newRow("negative number kept") << "-1"
                                          << "-1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestGenres::frameText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Both conversions use UTF-8, so the Cyrillic row also shows that bytes above 0x7F pass
    // through unchanged.
    QCOMPARE(QString::fromStdString(genreFromFrameText(text.toStdString())), expected);
}

ORVIK_TEST_MAIN(TestGenres)
#include "tst_genres.moc"
