// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"
#include "support/TempDir.h"
#include "common/Id3Fixtures.h"

#include "formats/Genres.h"
#include "formats/Id3v1.h"

#include <sys/stat.h>

using namespace orvik::formats;
using namespace orvik::test;

// Checks the reading of the 128-byte ID3v1 tag, both from bytes in memory and from the end of a
// file. The memory tests build blocks with the id3v1 fixture, pass them to parseId3v1 through
// bytesOf and compare the decoded fields as UTF-8 text. The file tests write into a temporary
// folder of their own and call readId3v1File with the encoded path. Both functions return a result
// that may be empty, which is how a missing tag and an unreadable file are told.
class TestId3v1 : public QObject {
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void genreByte_data();
    void genreByte();
    void noTag_data();
    void noTag();
    void readsOnlyTheEndOfAFile();
    void unreadableFiles();
};

void TestId3v1::fields_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("year");

    // "Группа крови", "Кино" and "Ёлка" in Windows-1251.
    const QByteArray title("\xC3\xF0\xF3\xEF\xEF\xE0\x20\xEA\xF0\xEE\xE2\xE8");
    const QByteArray artist("\xCA\xE8\xED\xEE");
    const QByteArray album("\xA8\xEB\xEA\xE0");
    // The title takes 12 of its 30 bytes, so 18 zeros follow that must not reach the result.
    QTest::newRow("padded with zeros") << id3v1(title, artist, album, "1988", 17) << "Группа крови"
                                       << "Кино"
                                       << "Ёлка"
                                       << "1988";
    QTest::newRow("padded with blanks") << id3v1(title, artist, album, "1988", 17, ' ') << "Группа крови"
                                        << "Кино"
                                        << "Ёлка"
                                        << "1988";
    // A full field has no zero to end it. Reading must stop at the width, or the title would run
    // on into the artist.
    QTest::newRow("fields filling their width")
        << id3v1(QByteArray(30, 'T'), QByteArray(30, 'A'), QByteArray(30, 'L'), "1988", 17) << QString(30, 'T')
        << QString(30, 'A') << QString(30, 'L') << "1988";
    // The _qba literals keep the zeros inside them, where a plain char pointer would end at the
    // first. Each field must be cut there too, although more text follows within its width.
    QTest::newRow("text after a zero is not the field's") << id3v1("Title\0junk"_qba, "Art\0ist"_qba, {},
                                                                   "19\0"
                                                                   "8"_qba,
                                                                   0)
                                                          << "Title"
                                                          << "Art"
                                                          << ""
                                                          << "19";
    // Only blanks at the end are dropped: the leading one and the two in the middle stay, and the
    // last goes even though zeros follow it.
    QTest::newRow("blanks inside a field kept") << id3v1(" A  B ", {}, {}, {}, 0) << " A  B"
                                                << ""
                                                << ""
                                                << "";
    // The marker alone makes a tag, so a block without any text is still found and gives empty
    // fields.
    QTest::newRow("empty tag") << id3v1({}, {}, {}, {}, 255) << ""
                               << ""
                               << ""
                               << "";

    // The fields of one tag share the code page of the system that wrote them.
    const auto russian = [](const QString &text) { return codePageBytes(text, CodePage::Windows1251); };
    // The same byte is a letter in both pages: "é" is 0xE9 in Windows-1252, which Windows-1251
    // reads as "й". The parser is given no page and has to judge it from the text.
    const auto western = [](const QString &text) { return codePageBytes(text, CodePage::Windows1252); };
    QTest::newRow("Western tag") << id3v1(western("Café Müller"), western("Björk"), western("Ærøskøbing"), "2005", 0)
                                 << "Café Müller"
                                 << "Björk"
                                 << "Ærøskøbing"
                                 << "2005";
    // The title has one byte above 0x7F, 0xE8, which would be "è" in a Western tag. The 14
    // Cyrillic letters of the artist settle the page for both fields.
    QTest::newRow("a short Russian field read with the others")
        << id3v1(russian("Tom и Jerry"), russian("Союзмультфильм"), {}, "1975", 0) << "Tom и Jerry"
        << "Союзмультфильм"
        << ""
        << "1975";
    // The reverse case: 0xD6 alone could as well be the Russian "Ц", and the artist's mostly Latin
    // letters decide for "Ö".
    QTest::newRow("a short Western field read with the others") << id3v1(western("Ö"), western("Monica Sjöö"), {}, {}, 0) << "Ö"
                                                                << "Monica Sjöö"
                                                                << ""
                                                                << "";
}

void TestId3v1::fields()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, year);

    // Tests the fixture first: 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128. A block of another size would
    // otherwise look like a fault of the parser.
    QCOMPARE(block.size(), 128);
    const auto tag = parseId3v1(bytesOf(block));
    // QVERIFY leaves the function when it fails, so an empty result is not dereferenced below.
    QVERIFY(tag);
    QCOMPARE(QString::fromStdString(tag->title), title);
    QCOMPARE(QString::fromStdString(tag->artist), artist);
    QCOMPARE(QString::fromStdString(tag->album), album);
    QCOMPARE(QString::fromStdString(tag->year), year);
}

void TestId3v1::genreByte_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("name");

    QTest::newRow("0") << 0 << "Blues";
    QTest::newRow("17") << 17 << "Rock";
    QTest::newRow("147, the last") << 147 << "SynthPop";
    QTest::newRow("148, past the list") << 148 << "";
    QTest::newRow("255, no genre") << 255 << "";
}

void TestId3v1::genreByte()
{
    QFETCH(int, genre);
    QFETCH(QString, name);

    // bytesOf only points into the block, a temporary that lives until the end of this statement,
    // so building and parsing stay in one expression.
    const auto tag = parseId3v1(bytesOf(id3v1("T", "A", "L", "2000", quint8(genre))));
    QVERIFY(tag);
    // The byte is kept as read even when it names nothing: 255 stays 255, and only genreName turns
    // it into an empty string.
    QCOMPARE(int(tag->genre), genre);
    QCOMPARE(QString::fromStdString(std::string(genreName(tag->genre))), name);
}

void TestId3v1::noTag_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray block = id3v1("Title", "Artist", "Album", "1999", 17);
    QTest::newRow("empty") << QByteArray();
    // Dropping the first byte leaves one too few and also takes the "T" of the marker.
    QTest::newRow("127 bytes") << block.mid(1);
    // Three bytes replace three, so the length stays 128 and the marker is the only reason to
    // refuse the block.
    QTest::newRow("no TAG") << "TAB" + block.mid(3);
    QTest::newRow("lower-case tag") << "tag" + block.mid(3);
    // In these 129 bytes the last 128 begin at "AG", so a marker at the very start does not count.
    QTest::newRow("TAG not at the last 128 bytes") << block + QByteArray(1, '\0');
    // An ID3v1.2 "TAG+" block sits before the ID3v1 block, never in its place, but its
    // first three bytes alone do not make a tag at the end.
    QTest::newRow("audio only") << QByteArray(4096, '\xFF');
}

void TestId3v1::noTag()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!parseId3v1(bytesOf(bytes)));
}

void TestId3v1::readsOnlyTheEndOfAFile()
{
    TempDir dir;
    // An ID3v1-looking block inside the audio must not be taken for the tag.
    const QByteArray decoy = id3v1("Decoy", "Decoy", {}, {}, 1);
    // The file is 128 + 10000 + 128 bytes long. A search from the front would return "Decoy" and
    // genre 1 instead of the tag at offset 10128.
    const QString tagged = dir.write(QStringLiteral("Песня.mp3"),
                                     decoy + QByteArray(10000, '\xAA') + id3v1("Title", "Artist", {}, {}, 147));
    const auto tag = readId3v1File(QFile::encodeName(tagged).toStdString());
    QVERIFY(tag);
    QCOMPARE(tag->title, std::string("Title"));
    QCOMPARE(tag->artist, std::string("Artist"));
    QCOMPARE(int(tag->genre), 147);

    // With exactly 128 bytes the tag starts at offset 0, the smallest file that can hold one.
    const QString exact = dir.write("exact.mp3", id3v1("Only", {}, {}, {}, 2));
    QCOMPARE(readId3v1File(QFile::encodeName(exact).toStdString())->title, std::string("Only"));
    // The last 128 of these 328 bytes are all 0xAA, so the block at the front must not be used as
    // a fallback.
    const QString untagged = dir.write("untagged.mp3", decoy + QByteArray(200, '\xAA'));
    QVERIFY(!readId3v1File(QFile::encodeName(untagged).toStdString()));
}

void TestId3v1::unreadableFiles()
{
    TempDir dir;
    // Three bytes hold the marker but no block; going back 128 bytes from the end would land
    // before the start of the file.
    QVERIFY(!readId3v1File(QFile::encodeName(dir.write("short.mp3", "TAG")).toStdString()));
    QVERIFY(!readId3v1File(QFile::encodeName(dir.write("empty.mp3")).toStdString()));
    QVERIFY(!readId3v1File(QFile::encodeName(dir.file("missing.mp3")).toStdString()));
    // On Linux a folder can be opened for reading although its bytes cannot be read, so a
    // successful open is not enough to go on.
    QVERIFY(!readId3v1File(QFile::encodeName(dir.path()).toStdString()));
    // A FIFO without a writer is refused at once instead of holding the reader.
    const QByteArray fifo = QFile::encodeName(dir.file("fifo.mp3"));
    // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a reader
    // that waits would hang the test instead of failing it.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!readId3v1File(fifo.toStdString()));
}

// The class is declared in a .cpp file, so the code moc generates for its slots has to be included
// after it, as the last line does.
ORVIK_TEST_MAIN(TestId3v1)
#include "tst_id3v1.moc"
