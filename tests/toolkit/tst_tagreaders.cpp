// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"
#include "support/TestMain.h"
#include "formats/common/Id3Fixtures.h"

#include "toolkit/TagReaders.h"

using namespace orvik;
using namespace orvik::test;

namespace orvik {
// The genre byte as the reader stored it; 255 without a tag.
struct Id3v1ReaderProbe {
    // The raw byte tells cases apart that texts() can't: 148 and 255 both give an empty genre
    // name.
    static int genreByte(const Id3v1Reader &reader) { return reader.genre; }
};
} // namespace orvik

namespace {

// An MP3-like file: an ID3v2.3 tag with the given text frames (encoding 0), a little
// audio, and an ID3v1 block when one is given.
QByteArray mp3(const QList<std::pair<const char *, QByteArray>> &frames, const QByteArray &v1 = {})
{
    // With no frames this body is dropped and no ID3v2 tag is written at all, so mp3({}) is just
    // filler audio. Otherwise 16 zero bytes of padding follow the last frame inside the tag. The
    // ID3v1 block goes last because that tag is looked for at the end of a file.
    QByteArray body;
    for (const auto &[id, value] : frames)
        body += frame23(id, textContent(0, value));
    return (frames.isEmpty() ? QByteArray() : id3v2(3, body + QByteArray(16, '\0'))) + QByteArray(2000, '\xAA') + v1;
}

// Flattens the tags into one list in a fixed order, so a single QCOMPARE also catches a field that
// should have stayed empty. Expected lists in the tests must keep this order.
QStringList valuesOf(const TrackTags &t)
{
    return {t.title, t.artist, t.album, t.year, t.genre, t.fileType, QString::number(t.size)};
}

// The last entry is "0" and not "" because the size is a number turned into text.
const QStringList kEmpty{"", "", "", "", "", "", "0"};

} // namespace

// The two readers load at different moments: Id3v2Reader needs a file name and the active state,
// while Id3v1Reader reads as soon as it gets a name.
class TestTagReaders : public QObject {
    Q_OBJECT

private slots:
    void id3v2ReadsOnlyWhileActive();
    void id3v2SameNameDoesNotReread();
    void id3v2NeverFails_data();
    void id3v2NeverFails();
    void id3v1ReadsAtOnce();
    void id3v1GenreByte_data();
    void id3v1GenreByte();
    void merged_data();
    void merged();

private:
    // One folder serves every test and data row, so files stay behind for later ones. No test may
    // write "missing.mp3", which two of them expect not to exist.
    TempDir dir;
};

void TestTagReaders::id3v2ReadsOnlyWhileActive()
{
    // The title bytes are Windows-1251 in a frame marked as encoding 0, and must come out as
    // Cyrillic.
    const QString a = dir.write(QStringLiteral("Кино - Группа крови.mp3"),
                                mp3({{"TIT2", "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8"}, {"TSIZ", "4096"}}));
    // Has no TSIZ frame, so the 4096 from the first file must go back to 0 when this one is read.
    const QString b = dir.write("b.mp3", mp3({{"TIT2", "B"}, {"TFLT", "MPG/3"}}));

    Id3v2Reader reader;
    QVERIFY(!reader.active());
    QCOMPARE(valuesOf(reader.texts()), kEmpty);

    // While inactive a name is only stored.
    reader.setFileName(a);
    QCOMPARE(reader.fileName(), a);
    QCOMPARE(valuesOf(reader.texts()), kEmpty);

    reader.setActive(true);
    QVERIFY(reader.active());
    QCOMPARE(reader.texts().title, QStringLiteral("Группа крови"));
    QCOMPARE(reader.texts().size, 4096u);

    // Another name while active drops the old frames and reads the new file.
    reader.setFileName(b);
    QCOMPARE(valuesOf(reader.texts()), (QStringList{"B", "", "", "", "", "MPG/3", "0"}));

    // Deactivating drops the values but keeps the name.
    reader.setActive(false);
    QCOMPARE(valuesOf(reader.texts()), kEmpty);
    QCOMPARE(reader.fileName(), b);
}

void TestTagReaders::id3v2SameNameDoesNotReread()
{
    const QString path = dir.write("same.mp3", mp3({{"TIT2", "First"}}));
    Id3v2Reader reader;
    reader.setFileName(path);
    reader.setActive(true);
    dir.write("same.mp3", mp3({{"TIT2", "Second"}}));

    // The file now holds "Second", so a title of "First" shows that neither repeated call opened
    // it again.
    reader.setFileName(path);
    reader.setActive(true);
    QCOMPARE(reader.texts().title, QStringLiteral("First"));

    // The comparison is exact: another spelling of the same file is another name.
    reader.setFileName(dir.path() + "/./same.mp3");
    QCOMPARE(reader.texts().title, QStringLiteral("Second"));
}

void TestTagReaders::id3v2NeverFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.mp3";
    QTest::newRow("a folder") << ".";
    QTest::newRow("no tag") << "plain.wav";
    QTest::newRow("empty name") << "";
}

void TestTagReaders::id3v2NeverFails()
{
    QFETCH(QString, name);
    // The _qba literal keeps the embedded zero bytes; a conversion from a plain C string would
    // stop at the first one.
    dir.write("plain.wav", "RIFF\0\0\0\0WAVEfmt "_qba);
    const QString path = name.isEmpty() ? QString() : dir.file(name);

    Id3v2Reader reader;
    // A good tag is loaded first, so that empty values afterwards prove the old ones were cleared,
    // not merely that nothing was ever read.
    reader.setFileName(dir.write("tagged.mp3", mp3({{"TIT2", "Old"}})));
    reader.setActive(true);
    reader.setFileName(path);
    QVERIFY(reader.active());
    QCOMPARE(reader.fileName(), path);
    QCOMPARE(valuesOf(reader.texts()), kEmpty);
}

void TestTagReaders::id3v1ReadsAtOnce()
{
    const QString tagged = dir.write("v1.mp3", mp3({}, id3v1("Title", "\xCA\xE8\xED\xEE", "Album", "1988", 17)));
    // Eight bytes in all, shorter than the 128 bytes of an ID3v1 block.
    const QString untagged = dir.write("none.mid", "MThd\0\0\0\x06"_qba);

    Id3v1Reader reader;
    QCOMPARE(reader.fileName(), QString());
    QCOMPARE(valuesOf(reader.texts()), kEmpty);
    QCOMPARE(Id3v1ReaderProbe::genreByte(reader), 255);

    reader.setFileName(tagged);
    QCOMPARE(valuesOf(reader.texts()), (QStringList{"Title", "Кино", "Album", "1988", "Rock", "", "0"}));
    QCOMPARE(Id3v1ReaderProbe::genreByte(reader), 17);

    // The same name leaves the values as first read, even if the file changed since.
    dir.write("v1.mp3", mp3({}, id3v1("Changed", {}, {}, {}, 0)));
    reader.setFileName(tagged);
    QCOMPARE(reader.texts().title, QStringLiteral("Title"));

    // Another name clears everything, also when the new file has no tag.
    reader.setFileName(untagged);
    QCOMPARE(valuesOf(reader.texts()), kEmpty);
    QCOMPARE(Id3v1ReaderProbe::genreByte(reader), 255);
    reader.setFileName(dir.file("missing.mp3"));
    QCOMPARE(Id3v1ReaderProbe::genreByte(reader), 255);
}

void TestTagReaders::id3v1GenreByte_data()
{
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("name");
    QTest::newRow("17") << 17 << "Rock";
    // 147 is the last byte expected to have a name and 148 the first without one; the byte itself
    // must still be stored unchanged.
    QTest::newRow("147") << 147 << "SynthPop";
    QTest::newRow("148") << 148 << "";
    QTest::newRow("255") << 255 << "";
}

void TestTagReaders::id3v1GenreByte()
{
    QFETCH(int, genre);
    QFETCH(QString, name);
    Id3v1Reader reader;
    // Here the file is the ID3v1 block alone, with no audio before it.
    reader.setFileName(dir.write(QStringLiteral("genre%1.mp3").arg(genre), id3v1("T", {}, {}, {}, quint8(genre))));
    QCOMPARE(Id3v1ReaderProbe::genreByte(reader), genre);
    QCOMPARE(reader.texts().genre, name);
}

void TestTagReaders::merged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("values"); // title, artist, album, year, genre, file type, size

    const QByteArray v1 = id3v1("V1 title", "V1 artist", "V1 album", "1999", 17);
    QTest::newRow("no tags") << mp3({}) << kEmpty;
    QTest::newRow("only ID3v1") << mp3({}, v1) << QStringList{"V1 title", "V1 artist", "V1 album", "1999", "Rock", "", "0"};
    QTest::newRow("only ID3v2") << mp3(
        {{"TIT2", "T"}, {"TPE1", "A"}, {"TALB", "L"}, {"TYER", "2004"}, {"TCON", "(8)"}, {"TFLT", "MPG/3"}, {"TSIZ", "77"}})
                                << QStringList{"T", "A", "L", "2004", "Jazz", "MPG/3", "77"};
    // TPE1 and TYER are absent, so artist and year come from ID3v1. TDAT holds only day and month
    // and must not end up as the year. A genre in free text wins over ID3v1's "Rock".
    QTest::newRow("both: ID3v2 first, ID3v1 fills the gaps")
        << mp3({{"TIT2", "T"}, {"TALB", "L"}, {"TCON", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9\x20\xF0\xEE\xEA"}, {"TDAT", "1503"}}, v1)
        << QStringList{"T", "V1 artist", "L", "1999", "Русский рок", "", "0"};
    // "(148)" refers to a genre without a name, so it counts as empty and byte 17 supplies "Rock".
    QTest::newRow("empty ID3v2 frames fall back") << mp3({{"TIT2", ""}, {"TPE1", ""}, {"TCON", "(148)"}}, v1)
                                                  << QStringList{"V1 title", "V1 artist", "V1 album", "1999", "Rock", "", "0"};
}

void TestTagReaders::merged()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, values);

    // As the Open command hands a file to the two readers.
    const QString path = dir.write(QString::fromLatin1(QTest::currentDataTag()) + ".mp3", file);
    Id3v2Reader v2;
    Id3v1Reader v1;
    v2.setFileName(path);
    v2.setActive(true);
    v1.setFileName(path);
    QCOMPARE(valuesOf(mergedTags(v2, v1)), values);

    // An inactive ID3v2 reader gives nothing, so only the ID3v1 values remain.
    v2.setActive(false);
    // File type and size have no counterpart in ID3v1, so they must be empty and 0 even in rows
    // where the ID3v2 tag had set them.
    const TrackTags onlyV1 = mergedTags(v2, v1);
    QCOMPARE(onlyV1.artist, v1.texts().artist);
    QCOMPARE(onlyV1.fileType, QString());
    QCOMPARE(onlyV1.size, 0u);
}

ORVIK_TEST_MAIN(TestTagReaders)
#include "tst_tagreaders.moc"
