// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"
#include "common/Id3Fixtures.h"

#include "formats/Id3v2.h"

#include "support/TempDir.h"

#include <sys/stat.h>

using namespace orvik::formats;
using namespace orvik::test;

namespace {

// "Кино" as Windows-1251, and "Моя" whose last letter is the byte 0xFF.
const QByteArray kKino1251("\xCA\xE8\xED\xEE");
// The last byte matters: 0xFF is the byte after which unsynchronisation puts a 0x00, so this word
// shows whether that zero was taken out again.
const QByteArray kMoya1251("\xCC\xEE\xFF");

// Version 2.2 uses three-letter frame IDs, 2.3 and 2.4 four-letter ones. The tests use the same
// helper to build a frame and to look it up, so a row that loops over versions stays consistent.
const char *titleId(int version) { return version == 2 ? "TT2" : "TIT2"; }
const char *albumId(int version) { return version == 2 ? "TAL" : "TALB"; }

// An empty optional means that the bytes are no tag at all. That is a different result from a tag
// without readable frames, and the tests below keep the two apart.
std::optional<Id3v2Tag> parse(const QByteArray &bytes) { return parseId3v2(bytesOf(bytes)); }

// The text of a frame, or "<none>" when the tag has no readable frame with that ID.
QString textOf(const std::optional<Id3v2Tag> &tag, const char *id)
{
    // A marker of its own tells a rejected tag from a missing frame in the output of a failed
    // comparison. No row expects this text, so a rejected tag cannot pass by accident.
    if (!tag)
        return QStringLiteral("<no tag>");
    const auto text = tag->text(id);
    return text ? QString::fromStdString(*text) : QStringLiteral("<none>");
}

} // namespace

// Feeds tags built byte by byte to the ID3v2 reader and compares what comes out. The fixture
// functions assemble frames and headers, parse() turns them into an optional tag, and the checks
// look either at one frame through textOf() or at the collected fields through id3v2Texts(). The
// last two tests go through readId3v2File() with real files. The tests share no state, so they can
// run alone or in any order.
class TestId3v2 : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds the rows of a test by name: it runs the slot with the suffix _data first, then
    // the slot without it once per row. Renaming one of a pair without the other leaves the test
    // without its rows.
    void textEncodings_data();
    void textEncodings();
    void singleByteFramesShareTheTagsCodePage_data();
    void singleByteFramesShareTheTagsCodePage();
    void fieldsOfEachVersion_data();
    void fieldsOfEachVersion();
    void yearFrames_data();
    void yearFrames();
    void unsynchronisation_data();
    void unsynchronisation();
    void extendedHeader_data();
    void extendedHeader();
    void frameFlags_data();
    void frameFlags();
    void missingAndUnreadableFrames();
    void frameSizesThatLie_data();
    void frameSizesThatLie();
    void tagSizePastTheEnd();
    void notATag_data();
    void notATag();
    void damagedTagsNeverReadPastTheBuffer();
    void readsFromFile();
    void fileClaimingAHugeTag();
};

// Crosses eleven kinds of content with the three versions, 33 rows in all, because the text
// encoding byte is expected to mean the same in each version. The version is part of the row name,
// so a failure shows which one broke.
void TestId3v2::textEncodings_data()
{
    // The values streamed into a row must follow the order and the exact types of these columns,
    // and QFETCH later asks for them by the same names.
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // The note sign has no byte in Windows-1251, so the single-byte rows use the plain word below
    // and the Unicode rows use this one.
    const QString word = QStringLiteral("Кино ♫");
    const QString bmp = QStringLiteral("Кино");
    // In the row on the even offset the bytes after the mark are 41 00, 00 04, 00 00, that is
    // U+0041, U+0400 and the terminator. The first two zero bytes are neighbours but belong to
    // different units, so a search for 00 00 byte by byte would cut the text after "A". The row
    // without a mark expects little-endian order.
    for (int version : {2, 3, 4}) {
        // Returns a pointer because a lambda with a deduced return type would drop the reference
        // that newRow() gives and try to copy the row, which QTestData does not allow.
        const auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QStringLiteral("2.%1 %2").arg(version).arg(name)));
        };
        *row("Windows-1251") << version << textContent(0, kKino1251 + '\0') << bmp;
        *row("Windows-1251 without terminator") << version << textContent(0, kKino1251) << bmp;
        *row("UTF-16 little endian") << version << textContent(1, utf16(word, false, true) + QByteArray(2, '\0')) << word;
        *row("UTF-16 big endian by its mark") << version << textContent(1, utf16(word, true, true)) << word;
        *row("UTF-16 without a mark") << version << textContent(1, utf16(word, false, false)) << word;
        *row("UTF-16BE") << version << textContent(2, utf16(word, true, false) + QByteArray(2, '\0')) << word;
        *row("UTF-8") << version << textContent(3, word.toUtf8() + '\0') << word;
        *row("UTF-8 with a mark") << version << textContent(3, "\xEF\xBB\xBF" + word.toUtf8()) << word;
        *row("second value dropped") << version << textContent(3, "Rock\0Pop"_qba) << QStringLiteral("Rock");
        *row("UTF-16 terminator on an even offset only")
            << version << textContent(1, "\xFF\xFE\x41\x00\x00\x04\x00\x00"_qba) << QStringLiteral("AЀ");
        *row("empty frame") << version << QByteArray() << QString();
    }
}

// The tag holds this one frame, so in the Windows-1251 rows the reader has nothing but a
// four-letter word from which to settle the code page.
void TestId3v2::textEncodings()
{
    QFETCH(int, version);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    const auto tag = parse(id3v2(version, textFrame(version, titleId(version), content)));
    QCOMPARE(textOf(tag, titleId(version)), expected);
}

// Frames marked ISO-8859-1 hold the tagger's code page; every such frame of a tag was
// written in the same one.
void TestId3v2::singleByteFramesShareTheTagsCodePage_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");

    // Both helpers write encoding byte 0, so the frame itself does not say which code page it
    // holds. The byte 0xE9, for instance, is "й" in Windows-1251 and "é" in Windows-1252, and the
    // reader has to settle it from the text.
    const auto russian = [](const QString &text) { return textContent(0, codePageBytes(text, CodePage::Windows1251)); };
    const auto western = [](const QString &text) { return textContent(0, codePageBytes(text, CodePage::Windows1252)); };
    QTest::newRow("Russian") << id3v2(3, frame23("TIT2", russian("Группа крови")) + frame23("TPE1", russian("Кино")))
                             << "Группа крови"
                             << "Кино";
    QTest::newRow("Western") << id3v2(3, frame23("TIT2", western("Café Müller")) + frame23("TPE1", western("Björk")))
                             << "Café Müller"
                             << "Björk";
    // The title has a single byte outside ASCII, 0xE8, which is "и" in one code page and "è" in
    // the other. The fourteen Cyrillic letters of the artist settle it for both frames.
    QTest::newRow("a short title read with its artist")
        << id3v2(4, frame24("TIT2", russian("Tom и Jerry")) + frame24("TPE1", russian("Союзмультфильм"))) << "Tom и Jerry"
        << "Союзмультфильм";
    // The Cyrillic artist is in UTF-16 and needs no code page. If it were counted as evidence, the
    // title would come out in Windows-1251 as "Dйjа vu".
    QTest::newRow("frames in UTF-16 do not count")
        << id3v2(3, frame23("TIT2", western("Déjà vu")) + frame23("TPE1", textContent(1, utf16("Кино", false, true))))
        << "Déjà vu"
        << "Кино";
    QTest::newRow("2.2") << id3v2(2, frame22("TT2", western("Mötley Crüe")) + frame22("TP1", western("Sjöö"))) << "Mötley Crüe"
                         << "Sjöö";
}

void TestId3v2::singleByteFramesShareTheTagsCodePage()
{
    QFETCH(QByteArray, tag);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    const auto parsed = parse(tag);
    // QVERIFY leaves the function when it fails, so the dereference below is not reached with an
    // empty optional. The other tests that use *tag or tag-> are guarded in the same way.
    QVERIFY(parsed);
    const Id3v2Texts texts = id3v2Texts(*parsed);
    QCOMPARE(QString::fromStdString(texts.title), title);
    QCOMPARE(QString::fromStdString(texts.artist), artist);
}

// One row per version, with the IDs in a fixed order that fieldsOfEachVersion() pairs with its
// values by index.
void TestId3v2::fieldsOfEachVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("ids"); // title, artist, album, genre, file type, size

    QTest::newRow("2.2") << 2 << QStringList{"TT2", "TP1", "TAL", "TCO", "TFT", "TSI"};
    QTest::newRow("2.3") << 3 << QStringList{"TIT2", "TPE1", "TALB", "TCON", "TFLT", "TSIZ"};
    QTest::newRow("2.4") << 4 << QStringList{"TIT2", "TPE1", "TALB", "TCON", "TFLT", "TSIZ"};
}

void TestId3v2::fieldsOfEachVersion()
{
    QFETCH(int, version);
    QFETCH(QStringList, ids);

    // Runs parallel to the ids column: values[i] goes into the frame ids[i], so both lists need
    // the same length and order. The genre is written as a number in brackets and is expected back
    // as a name.
    const QByteArrayList values{kKino1251, "Artist", "Album", "(17)", "MPG/3", "123456"};
    QByteArray body;
    // The array made by toLatin1() lives until the end of the full statement, so the pointer into
    // it is still valid while textFrame() runs.
    for (int i = 0; i < ids.size(); ++i)
        body += textFrame(version, ids[i].toLatin1().constData(), textContent(0, values[i]));
    // Of two frames with one ID the first counts.
    body += textFrame(version, ids[0].toLatin1().constData(), textContent(0, "Second title"));

    // The 32 zero bytes are padding after the last frame. The reader has to stop there without
    // making a frame of them or refusing the tag.
    const auto tag = parse(id3v2(version, body + QByteArray(32, '\0')));
    QVERIFY(tag);
    QCOMPARE(tag->majorVersion, version);
    const Id3v2Texts texts = id3v2Texts(*tag);
    QCOMPARE(QString::fromStdString(texts.title), QStringLiteral("Кино"));
    QCOMPARE(texts.artist, std::string("Artist"));
    QCOMPARE(texts.album, std::string("Album"));
    // "(17)" went in: the reference to the numbered genre list is resolved to its name.
    QCOMPARE(texts.genre, std::string("Rock"));
    QCOMPARE(texts.fileType, std::string("MPG/3"));
    // The size frame is text in the tag and a number in the result.
    QCOMPARE(texts.size, 123456u);
}

// The year lives in a different frame in each version, and a frame with day and month sits beside
// it. "1503" means 15 March but has four digits, so it would pass for a year if that frame were
// consulted.
void TestId3v2::yearFrames_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("year");

    QTest::newRow("2.2 TYE") << 2 << frame22("TYE", textContent(0, "1987")) << "1987";
    QTest::newRow("2.3 TYER") << 3 << frame23("TYER", textContent(0, "1987")) << "1987";
    QTest::newRow("2.3 TDAT is day and month, not a year") << 3 << frame23("TDAT", textContent(0, "1503")) << "";
    // The date frame stands first here, so taking the first four-digit text in the tag would give
    // 1503.
    QTest::newRow("2.3 TYER beside TDAT") << 3
                                          << frame23("TDAT", textContent(0, "1503")) + frame23("TYER", textContent(0, "1987"))
                                          << "1987";
    QTest::newRow("2.4 TDRC full time") << 4 << frame24("TDRC", textContent(3, "1987-03-15T10:00")) << "1987";
    QTest::newRow("2.4 TDRC year only") << 4 << frame24("TDRC", textContent(0, "1987")) << "1987";
    // The cut to four places counts decoded characters. Cutting the UTF-16 bytes instead would
    // leave two digits or fewer.
    QTest::newRow("2.4 TDRC in UTF-16") << 4 << frame24("TDRC", textContent(1, utf16("1987-03", false, true))) << "1987";
    // Text with fewer than four characters is passed on whole and not dropped.
    QTest::newRow("2.4 TDRC shorter than a year") << 4 << frame24("TDRC", textContent(0, "87")) << "87";
    QTest::newRow("2.2 no year") << 2 << frame22("TDA", textContent(0, "1503")) << "";
}

void TestId3v2::yearFrames()
{
    QFETCH(int, version);
    QFETCH(QByteArray, body);
    QFETCH(QString, year);

    const auto tag = parse(id3v2(version, body));
    QVERIFY(tag);
    QCOMPARE(QString::fromStdString(id3v2Texts(*tag).year), year);
}

// Covers the places where the scheme can be switched on: in the tag header for 2.2 and 2.3, and in
// the single frame or the header for 2.4.
void TestId3v2::unsynchronisation_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("album");

    // The title ends in 0xFF and the album is UTF-16 with the mark FF FE: both grow a
    // 0x00 under unsynchronisation, and the frame sizes count the bytes without it.
    const QString moya = QStringLiteral("Моя");
    const QString kino = QStringLiteral("Кино");
    for (int version : {2, 3}) {
        // The frames are joined first and lengthened afterwards as one block, so their size fields
        // do not know of the inserted zeros. The reader has to take the zeros out before it walks
        // the frames; walking first, it would look for the album one byte too early.
        const QByteArray body = textFrame(version, titleId(version), textContent(0, kMoya1251))
                                + textFrame(version, albumId(version), textContent(1, utf16(kino, false, true)));
        QTest::newRow(qPrintable(QStringLiteral("2.%1 whole tag").arg(version)))
            << id3v2(version, unsynchronised(body), 0x80) << moya << kino;
    }

    const QByteArray title = textContent(0, kMoya1251);
    const QByteArray album = textContent(1, utf16(kino, false, true));
    // In 2.4 the order is reversed: a frame size counts the stored bytes, inserted zeros included.
    // The reader has to cut out the frame first and undo the scheme inside it afterwards.
    QTest::newRow("2.4 per frame") << id3v2(4, frame24("TIT2", unsynchronised(title), 0x0002)
                                                   + frame24("TALB", unsynchronised(album), 0x0002))
                                   << moya << kino;
    // In 2.4 a frame without the flag is taken as it stands, even where it holds FF 00.
    QTest::newRow("2.4 only the flagged frame")
        << id3v2(4, frame24("TIT2", unsynchronised(title), 0x0002) + frame24("TALB", textContent(0, "A\xFF\x00"_qba))) << moya
        << QStringLiteral("Aя");
    // The frames carry no flag of their own here; 0x80 in the tag header alone has to be enough.
    QTest::newRow("2.4 header flag covers every frame")
        << id3v2(4, frame24("TIT2", unsynchronised(title)) + frame24("TALB", unsynchronised(album)), 0x80) << moya << kino;
}

void TestId3v2::unsynchronisation()
{
    QFETCH(QByteArray, tag);
    QFETCH(QString, title);
    QFETCH(QString, album);

    const auto parsed = parse(tag);
    // Without a tag there is no version to ask for. The fallback merely picks an ID, textOf()
    // answers "<no tag>", and the comparison fails with a readable message instead of a crash.
    const int version = parsed ? parsed->majorVersion : 3;
    QCOMPARE(textOf(parsed, titleId(version)), title);
    QCOMPARE(textOf(parsed, albumId(version)), album);
}

// Header flag 0x40 announces an extended header before the first frame. The good rows show that it
// is skipped by the right number of bytes, the bad ones that a nonsensical size gives a tag
// without frames and not a refusal.
void TestId3v2::extendedHeader_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("title");

    const QByteArray title3 = frame23("TIT2", textContent(0, "Title"));
    const QByteArray title4 = frame24("TIT2", textContent(0, "Title"));
    // 2.3: size without its own four bytes (6), two flag bytes, four bytes of padding size.
    const QByteArray extended3 = bigEndian(6, 4) + QByteArray(2, '\0') + bigEndian(0, 4);
    // 2.3 with a CRC: size 10.
    const QByteArray extended3Crc = bigEndian(10, 4) + "\x80\x00"_qba + bigEndian(0, 4) + bigEndian(0xDEADBEEF, 4);
    // 2.4: syncsafe size including itself, one flag byte count, the flags.
    const QByteArray extended4 = syncsafe32(6) + "\x01\x00"_qba;
    // Size 12 is the sum of four size bytes, the flag byte count, the flags, the length byte 5 and
    // five bytes of CRC.
    const QByteArray extended4Crc = syncsafe32(12) + "\x01\x20\x05"_qba + QByteArray(5, '\x7F');

    QTest::newRow("2.3") << id3v2(3, extended3 + title3, 0x40) << "Title";
    QTest::newRow("2.3 with CRC") << id3v2(3, extended3Crc + title3, 0x40) << "Title";
    // 0xC0 is 0x80 and 0x40 together. In 2.3 the scheme covers the extended header as well, so it
    // is undone before the header's size is read.
    QTest::newRow("2.3 unsynchronised") << id3v2(3, unsynchronised(extended3Crc + title3), 0xC0) << "Title";
    QTest::newRow("2.4") << id3v2(4, extended4 + title4, 0x40) << "Title";
    QTest::newRow("2.4 with CRC") << id3v2(4, extended4Crc + title4, 0x40) << "Title";
    QTest::newRow("2.2 has none: the flag means compression") << id3v2(2, frame22("TT2", textContent(0, "T")), 0x40) << "<none>";
    QTest::newRow("size past the tag") << id3v2(3, bigEndian(5000, 4) + title3, 0x40) << "<none>";
    // The size counts its own four bytes, so a value of 2 would place the first frame inside the
    // size field.
    QTest::newRow("2.4 size below its minimum") << id3v2(4, syncsafe32(2) + title4, 0x40) << "<none>";
    QTest::newRow("tag too short for one") << id3v2(4, "\x00\x00"_qba, 0x40) << "<none>";
}

// The tag itself has to be accepted in each row, even where the extended header is damaged; what
// differs is whether the title can be found.
void TestId3v2::extendedHeader()
{
    QFETCH(QByteArray, tag);
    QFETCH(QString, title);

    const auto parsed = parse(tag);
    QVERIFY(parsed);
    QCOMPARE(textOf(parsed, parsed->majorVersion == 2 ? "TT2" : "TIT2"), title);
}

void TestId3v2::frameFlags_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("title");

    const QByteArray text = textContent(0, "Title");
    // Flag 0x0020 puts one group byte before the text. If it were not skipped, 0x07 would be taken
    // for the encoding byte, and a value above 3 makes the frame unreadable.
    QTest::newRow("2.3 grouping byte") << id3v2(3, frame23("TIT2", "\x07" + text, 0x0020)) << "Title";
    // The lookup does not stop at the compressed frame: the second frame with the same ID supplies
    // the title.
    QTest::newRow("2.3 compressed is skipped")
        << id3v2(3, frame23("TIT2", bigEndian(6, 4) + "x\x9C..."_qba, 0x0080) + frame23("TIT2", text)) << "Title";
    QTest::newRow("2.3 encrypted is skipped") << id3v2(3, frame23("TIT2", "\x01garbage"_qba, 0x0040)) << "<none>";
    QTest::newRow("2.3 status flags change nothing") << id3v2(3, frame23("TIT2", text, 0xE000)) << "Title";
    // Flag 0x0001 puts a four-byte syncsafe length before the text. It has to be stepped over, or
    // its first zero byte would be read as the encoding.
    QTest::newRow("2.4 data length indicator")
        << id3v2(4, frame24("TIT2", syncsafe32(quint32(text.size())) + text, 0x0001)) << "Title";
    // 0x0041 joins grouping, 0x40, and data length, 0x01. The extra fields stand in this order:
    // the group byte first, then the four length bytes.
    QTest::newRow("2.4 grouping and data length")
        << id3v2(4, frame24("TIT2", "\x07" + syncsafe32(quint32(text.size())) + text, 0x0041)) << "Title";
    QTest::newRow("2.4 unsynchronised with data length")
        << id3v2(4, frame24("TIT2", syncsafe32(3) + unsynchronised(textContent(0, kMoya1251)), 0x0003)) << QStringLiteral("Моя");
    QTest::newRow("2.4 compressed is skipped") << id3v2(4, frame24("TIT2", "x\x9C..."_qba, 0x0009)) << "<none>";
    // The flag promises four length bytes, but the frame holds two. Such a frame counts as
    // unreadable; nothing is borrowed from what follows it.
    QTest::newRow("2.4 data length field missing") << id3v2(4, frame24("TIT2", "\x00\x01"_qba, 0x0001)) << "<none>";
}

void TestId3v2::frameFlags()
{
    QFETCH(QByteArray, tag);
    QFETCH(QString, title);
    QCOMPARE(textOf(parse(tag), "TIT2"), title);
}

void TestId3v2::missingAndUnreadableFrames()
{
    // An encoding byte above 3 makes only that frame unreadable: the lookup passes on
    // to the next frame with the ID, and frames after it are read as usual.
    const QByteArray body = frame23("TIT2", textContent(4, "bad")) + frame23("TPE1", textContent(0xFF, "bad"))
                            + frame23("TIT2", textContent(0, "Second")) + frame23("TCON", textContent(0, "Rock"));
    const auto tag = parse(id3v2(3, body));
    QVERIFY(tag);
    // Unreadable frames still stay in the list. Their text is judged when it is asked for, which
    // is why the count is 4 while two of the frames give no text.
    QCOMPARE(tag->frames.size(), std::size_t(4));
    QCOMPARE(textOf(tag, "TIT2"), QStringLiteral("Second"));
    QCOMPARE(textOf(tag, "TPE1"), QStringLiteral("<none>"));
    QCOMPARE(textOf(tag, "TALB"), QStringLiteral("<none>"));
    QVERIFY(!decodeTextFrame(bytesOf(textContent(4, "x")), CodePage::Windows1251));

    // The collected fields have no marker for "missing": absent and unreadable frames both come
    // out as empty strings, and the size as 0.
    const Id3v2Texts texts = id3v2Texts(*tag);
    QCOMPARE(texts.title, std::string("Second"));
    QCOMPARE(texts.artist, std::string());
    QCOMPARE(texts.album, std::string());
    QCOMPARE(texts.year, std::string());
    QCOMPARE(texts.genre, std::string("Rock"));
    QCOMPARE(texts.size, 0u);

    // A tag with the header alone, or padding alone, is a tag without frames.
    for (const QByteArray &empty : {id3v2(3, {}), id3v2(4, QByteArray(64, '\0'))}) {
        const auto none = parse(empty);
        QVERIFY(none);
        QVERIFY(none->frames.empty());
        QCOMPARE(id3v2Texts(*none).title, std::string());
    }
}

// In each row the expected list of IDs shows how far the reader got. A frame whose size cannot be
// right ends the walk, and the frames read before it are kept.
void TestId3v2::frameSizesThatLie_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QStringList>("frameIds");
    QTest::addColumn<QString>("album");

    const QByteArray title3 = frame23("TIT2", textContent(0, "Title"));
    const QByteArray album3 = frame23("TALB", textContent(0, "Album"));
    const QByteArray album4 = frame24("TALB", textContent(0, "Album"));

    QByteArray tooLong = album3;
    tooLong[7] = char(0x60); // claims 0x60 + 6 bytes, the tag holds fewer
    QTest::newRow("size past the tag") << id3v2(3, title3 + tooLong) << QStringList{"TIT2"} << "<none>";

    // The true size is 7, the encoding byte and "Artist". With 3 the frame ends after "Ar", and
    // the next ID is read from "tist", which ends the walk before the album.
    QByteArray tooShort = frame23("TPE1", textContent(0, "Artist"));
    tooShort[7] = char(3); // the rest of its text looks like no frame ID
    QTest::newRow("size too short") << id3v2(3, title3 + tooShort + album3) << QStringList{"TIT2", "TPE1"} << "<none>";

    // Added to an offset in 32 bits this size would wrap round to a place before the frame. The
    // check has to compare it with the bytes that remain.
    QTest::newRow("size of 0xFFFFFFFF") << id3v2(3, title3 + "TALB\xFF\xFF\xFF\xFF\x00\x00"_qba + album3) << QStringList{"TIT2"}
                                        << "<none>";

    // Size 0 is valid: the frame is listed and the walk goes on right behind its header.
    QTest::newRow("empty frame") << id3v2(3, frame23("TIT2", {}) + album3) << QStringList{"TIT2", "TALB"} << "Album";

    QTest::newRow("lower-case ID ends the frames")
        << id3v2(3, title3 + frame23("tit2", textContent(0, "x")) + album3) << QStringList{"TIT2"} << "<none>";

    // Some writers put plain 32-bit sizes in 2.4 frames; above 127 bytes the two
    // readings differ, and only the plain one lands on the next frame.
    const QByteArray longText = textContent(0, QByteArray(200, 'a'));
    // Put together by hand because the size has to be plain. The content is 201 bytes, 0xC9 as a
    // plain number but 01 49 as a syncsafe one.
    const QByteArray plainSized = "TIT2" + bigEndian(quint32(longText.size()), 4) + QByteArray(2, '\0') + longText;
    QTest::newRow("2.4 plain size") << id3v2(4, plainSized + album4) << QStringList{"TIT2", "TALB"} << "Album";
    // No frame follows here to confirm the plain reading; that it ends exactly with the tag has to
    // do.
    QTest::newRow("2.4 plain size, last frame") << id3v2(4, album4 + plainSized) << QStringList{"TALB", "TIT2"} << "Album";
    // The counterpart: 01 49 is 201 when read as syncsafe but 329 when read as plain, so here the
    // syncsafe reading has to win.
    QTest::newRow("2.4 syncsafe size of the same length")
        << id3v2(4, frame24("TIT2", longText) + album4) << QStringList{"TIT2", "TALB"} << "Album";
    QByteArray notSyncsafe = album4;
    // The size bytes are now 00 00 80 06. Read as plain that is 32774, far past the tag, so
    // neither reading fits and no frame is left.
    notSyncsafe[6] = char(0x80); // a byte with the top bit cannot be a syncsafe size
    QTest::newRow("2.4 size with a top bit set") << id3v2(4, notSyncsafe) << QStringList{} << "<none>";
}

void TestId3v2::frameSizesThatLie()
{
    QFETCH(QByteArray, tag);
    QFETCH(QStringList, frameIds);
    QFETCH(QString, album);

    const auto parsed = parse(tag);
    QVERIFY(parsed);
    QStringList ids;
    for (const Id3v2Frame &frame : parsed->frames)
        ids << QString::fromStdString(frame.id);
    QCOMPARE(ids, frameIds);
    QCOMPARE(textOf(parsed, "TALB"), album);
}

// The size in the header and the bytes at hand both limit the frames; whichever ends first counts.
void TestId3v2::tagSizePastTheEnd()
{
    // The header claims far more than there is: the frames that are wholly present are
    // read, the one cut off is not.
    const QByteArray body = frame24("TIT2", textContent(0, "Title")) + frame24("TALB", textContent(0, "Album"))
                            + frame24("TPE1", textContent(0, "Artist"));
    // The last argument replaces the size that the header states. Three bytes are cut from the
    // end, so the last frame lacks the tail of its text.
    const auto tag = parse(id3v2(4, body.left(body.size() - 3), 0, 0x0FFFFFFF));
    QVERIFY(tag);
    QCOMPARE(tag->frames.size(), std::size_t(2));
    QCOMPARE(textOf(tag, "TALB"), QStringLiteral("Album"));
    QCOMPARE(textOf(tag, "TPE1"), QStringLiteral("<none>"));

    // A size that ends the tag early hides the frames after it, even though the bytes
    // are there: they belong to the audio.
    const QByteArray title = frame24("TIT2", textContent(0, "Title"));
    const auto shortTag = parse(id3v2(4, title + frame24("TALB", textContent(0, "Album")), 0, title.size()));
    QVERIFY(shortTag);
    QCOMPARE(shortTag->frames.size(), std::size_t(1));
}

void TestId3v2::notATag_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray good = id3v2(3, frame23("TIT2", textContent(0, "T")));
    // Works on a copy, so each row differs from a good tag in a single header byte: 0 to 2 are the
    // marker, 3 the version, 4 the revision, 5 the flags and 6 to 9 the size.
    const auto changed = [&](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    QTest::newRow("empty") << QByteArray();
    // A header is ten bytes long, so nine are one short.
    QTest::newRow("shorter than a header") << good.left(9);
    QTest::newRow("no ID3") << changed(0, 'X');
    QTest::newRow("ID3v1 marker") << QByteArray("TAG") + good.mid(3);
    // 1 and 5 are the nearest values on either side of the accepted versions 2 to 4.
    QTest::newRow("version 1") << changed(3, 1);
    QTest::newRow("version 5") << changed(3, 5);
    QTest::newRow("revision 0xFF") << changed(4, char(0xFF));
    QTest::newRow("size byte with the top bit") << changed(8, char(0x80));
}

void TestId3v2::notATag()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!parse(bytes));
}

void TestId3v2::damagedTagsNeverReadPastTheBuffer()
{
    // Every prefix of a tag and every byte of it set to each of a few telling values:
    // each gives a tag or no tag. Under the sanitizers this catches a read one past.
    const QByteArray extended = syncsafe32(6) + "\x01\x00"_qba;
    // One tag per version, chosen to pass through different paths: UTF-16 with a mark and a genre
    // number, whole-tag unsynchronisation, and an extended header with a frame that has a group
    // byte, its own unsynchronisation and a data length.
    const QList<QByteArray> tags{
        id3v2(2, frame22("TT2", textContent(1, utf16("Ab", false, true))) + frame22("TCO", textContent(0, "(17)"))),
        id3v2(3, unsynchronised(frame23("TIT2", textContent(0, kMoya1251)) + frame23("TALB", textContent(2, "\x00x"_qba))), 0x80),
        id3v2(4,
              extended + frame24("TIT2", syncsafe32(3) + textContent(3, "Ab"), 0x0043) + frame24("TDRC", textContent(0, "1987")),
              0x40),
    };
    // Values at which a decision changes: 3 and 4 around the highest text encoding, 0x7F and 0x80
    // around the syncsafe limit, 0xFE and 0xFF for byte-order marks and unsynchronisation, and
    // letters that can stand in an ID.
    const QList<char> values{'\0', '\x01', '\x03', '\x04', '\x7F', '\x80', '\xFE', '\xFF', 'I', 'T'};
    int parsed = 0;
    for (const QByteArray &tag : tags) {
        // Runs from the empty buffer up to and including the undamaged tag.
        for (int length = 0; length <= tag.size(); ++length) {
            // A copy of exactly this length, so a read past it is a read past the buffer.
            const QByteArray prefix(tag.constData(), length);
            parsed += parse(prefix).has_value();
        }
        for (int at = 0; at < tag.size(); ++at) {
            for (char value : values) {
                QByteArray damaged = tag;
                damaged[at] = value;
                if (const auto result = parse(damaged)) {
                    // The result is of no interest, the call is: it makes the reader decode the
                    // texts, which parsing alone does not do.
                    id3v2Texts(*result);
                    ++parsed;
                }
            }
        }
    }
    // Guards against a loop that proves nothing because each input was refused before its frames
    // were looked at.
    QVERIFY(parsed > 0);
}

void TestId3v2::readsFromFile()
{
    TempDir dir;
    // 100 bytes of padding are part of the tag; the 5000 bytes added below lie behind it, where
    // the audio would be.
    const QByteArray tag = id3v2(3, frame23("TIT2", textContent(0, kKino1251)) + QByteArray(100, '\0'));
    const QString tagged = dir.write(QStringLiteral("Кино.mp3"), tag + QByteArray(5000, '\xAA'));
    const QString untagged = dir.write("plain.wav", "RIFF....WAVE"_qba);
    const QString headerOnly = dir.write("cut.mp3", tag.left(6));

    // The reader takes the name as raw bytes. encodeName() gives them in the form the file system
    // uses, which matters for this Cyrillic name.
    const auto read = readId3v2File(QFile::encodeName(tagged).toStdString());
    QCOMPARE(textOf(read, "TIT2"), QStringLiteral("Кино"));
    QVERIFY(!readId3v2File(QFile::encodeName(untagged).toStdString()));
    QVERIFY(!readId3v2File(QFile::encodeName(headerOnly).toStdString()));
    // A missing file and a folder give the same empty result as a file without a tag; the caller
    // gets no separate error.
    QVERIFY(!readId3v2File(QFile::encodeName(dir.file("missing.mp3")).toStdString()));
    QVERIFY(!readId3v2File(QFile::encodeName(dir.path()).toStdString()));
    // A FIFO without a writer is refused at once instead of holding the reader.
    const QByteArray fifo = QFile::encodeName(dir.file("fifo.mp3"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing. A reader
    // without a guard against that would hang this test instead of failing it.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!readId3v2File(fifo.toStdString()));
}

void TestId3v2::fileClaimingAHugeTag()
{
    // The largest size a header can state, 256 MB, on a file of a few hundred bytes:
    // what the file holds is read and nothing more is asked for.
    TempDir dir;
    const QByteArray body = frame23("TIT2", textContent(0, "Title")) + frame23("TALB", textContent(0, "Album"));
    const QString path = dir.write("huge.mp3", id3v2(3, body, 0, 0x0FFFFFFF));
    const auto tag = readId3v2File(QFile::encodeName(path).toStdString());
    QCOMPARE(textOf(tag, "TIT2"), QStringLiteral("Title"));
    QCOMPARE(textOf(tag, "TALB"), QStringLiteral("Album"));
}

// The class is declared in a .cpp file, so the code that moc generates for it has to be included
// here, after the declaration.
ORVIK_TEST_MAIN(TestId3v2)
#include "tst_id3v2.moc"
