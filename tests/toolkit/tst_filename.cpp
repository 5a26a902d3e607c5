// SPDX-License-Identifier: GPL-3.0-or-later
// The file-name codec: any bytes a file system may hold come back from decodeFileName and
// encodeFileName unchanged, and names in UTF-8 read as their text.
#include "TestMain.h"

#include "device/FileName.h"

namespace {
// UTF-16 code units as they are, lone surrogates included.
QString units(const char16_t *text) { return QStringView(text).toString(); }
} // namespace

// Runs three table-driven checks of decodeFileName, encodeFileName and readableFileName. Qt Test
// calls a slot's _data function first, then the slot once for each row, which it fetches by column
// name and type. The rows share no state, so each starts from its own bytes or text. The cases
// cluster where a decoder could accept too much, lose a byte or confuse an escaped byte with a
// real character.
class FileNameTest : public QObject {
    Q_OBJECT

private slots:
    void bytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown"); // what the decoded name reads as, "" to skip

        QTest::newRow("ASCII") << QByteArray("01 one.mp3") << QStringLiteral("01 one.mp3");
        QTest::newRow("UTF-8 Cyrillic") << QByteArray("Кино - Группа крови.mp3") << QStringLiteral("Кино - Группа крови.mp3");
        QTest::newRow("four-byte UTF-8") << QByteArray("\xF0\x9F\x8E\xB5.mp3") << QString::fromUtf8("\xF0\x9F\x8E\xB5.mp3");
        // F4 8F BF BF gives 0x10FFFF, the highest code point; the row "above U+10FFFF" is one step
        // further, 0x110000, and must be escaped instead.
        QTest::newRow("U+10FFFF, the last") << QByteArray("\xF4\x8F\xBF\xBF") << QString::fromUcs4(U"\U0010FFFF", 1);
        // A byte that is not part of valid UTF-8 becomes the lone low surrogate 0xDC00 plus the
        // byte, so 0xCF reads as U+DCCF. Valid UTF-8 never yields a lone surrogate, so encoding
        // can tell the two apart.
        QTest::newRow("Windows-1251") << QByteArray("\xCF\xE5\xF1\xED\xFF.mp3") << units(u"\xDCCF\xDCE5\xDCF1\xDCED\xDCFF.mp3");
        QTest::newRow("UTF-8 beside raw bytes") << QByteArray("Пе\xF1\xED\xFF") << units(u"Пе\xDCF1\xDCED\xDCFF");
        QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << units(u"a\xDC80z");
        // Read loosely, C0 AF would give 0x2F, a slash: the name would gain a path separator and
        // encode back as one byte instead of two.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << units(u"\xDCC0\xDCAF");
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << units(u"\xDCE0\xDC80\xDCAF");
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << units(u"\xDCED\xDCA0\xDC80");
        // ED B2 80 would give U+DC80, the very escape for a raw 0x80, and three bytes would come
        // back as one.
        QTest::newRow("escape-range surrogate") << QByteArray("\xED\xB2\x80") << units(u"\xDCED\xDCB2\xDC80");
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << units(u"\xDCF4\xDC90\xDC80\xDC80");
        QTest::newRow("cut short at the end") << QByteArray("ab\xE2\x82") << units(u"ab\xDCE2\xDC82");
        // The z must survive: a broken sequence may not swallow the byte after it.
        QTest::newRow("cut short before ASCII") << QByteArray("\xE2\x82z") << units(u"\xDCE2\xDC82z");
        QTest::newRow("0xFE and 0xFF") << QByteArray("\xFE\xFF") << units(u"\xDCFE\xDCFF");
        // ASCII names are read a word of eight bytes at a time, the rest byte by byte.
        QTest::newRow("long ASCII") << QByteArray("/home/listener/Music/Artist 0001/01 - Title.mp3")
                                    << QStringLiteral("/home/listener/Music/Artist 0001/01 - Title.mp3");
        // Eight letters fill the first word, so 0xFF is the first byte of the second.
        QTest::newRow("raw byte in the second word") << QByteArray("abcdefgh\xFFjklmnop") << units(u"abcdefgh\xDCFFjklmnop");
        // Eleven bytes make one word and three left over, with the raw byte last among them.
        QTest::newRow("raw byte after the last word") << QByteArray("abcdefghij\xCF") << units(u"abcdefghij\xDCCF");
        QTest::newRow("UTF-8 after two words") << QByteArray("abcdefghijklmnop\xD0\x9F") << QStringLiteral("abcdefghijklmnopП");
        // U+FEFF is a character of the name wherever it stands, not a byte-order mark.
        QTest::newRow("U+FEFF first") << QByteArray("\xEF\xBB\xBF"
                                                    "bom.mp3")
                                      << units(u"\xFEFF"
                                               "bom.mp3");
        // The literals are split because a hex escape takes all the hex digits that follow, and
        // "a" is one.
        QTest::newRow("U+FEFF twice first") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                          "a")
                                            << units(u"\xFEFF\xFEFF"
                                                     "a");
        QTest::newRow("U+FEFF alone") << QByteArray("\xEF\xBB\xBF") << units(u"\xFEFF");
        QTest::newRow("U+FEFF within") << QByteArray("a\xEF\xBB\xBF"
                                                     "b")
                                       << units(u"a\xFEFF"
                                                "b");
        QTest::newRow("U+FEFF first beside a raw byte") << QByteArray("\xEF\xBB\xBF"
                                                                      "a\xFF")
                                                        << units(u"\xFEFF"
                                                                 "a\xDCFF");
        QTest::newRow("U+FEFF within beside a raw byte") << QByteArray("\xFF\xEF\xBB\xBF") << units(u"\xDCFF\xFEFF");
        // An empty "shown" skips the comparison of the text, so only the way back to bytes is
        // checked.
        QTest::newRow("empty") << QByteArray() << QString();
        QByteArray all;
        // NUL cannot stand in a file name. In rising order no lead byte is followed by a
        // continuation byte, so all 128 bytes from 0x80 up need escaping.
        for (int b = 1; b < 256; ++b)
            all += char(b);
        QTest::newRow("every byte but NUL") << all << QString();
    }

    void bytesRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);

        const QString name = orvik::decodeFileName(bytes);
        if (!shown.isEmpty())
            QCOMPARE(name, shown);
        QCOMPARE(orvik::encodeFileName(name), bytes);
    }

    void textEncodesAsUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Cyrillic") << QStringLiteral("Песня.mp3");
        QTest::newRow("accents") << QStringLiteral("Café Müller.mp3");
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x8E\xB5");
        // U+FFFD is what decoders commonly put for bad input; here it is a real character and must
        // keep its own three bytes.
        QTest::newRow("U+FFFD itself") << units(u"\xFFFD.mp3");
    }

    void textEncodesAsUtf8()
    {
        QFETCH(QString, text);
        QCOMPARE(orvik::encodeFileName(text), text.toUtf8());
        QCOMPARE(orvik::decodeFileName(text.toUtf8()), text);
    }

    // What the windows show of a name read from the disk: bytes that are not UTF-8 in the
    // code page they read in, each part of the path on its own; the rest as it is.
    void namesReadInTheirCodePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Windows-1251") << QByteArray("/m/\xCF\xE5\xF1\xED\xFF.mp3") << QStringLiteral("/m/Песня.mp3");
        QTest::newRow("Windows-1252") << QByteArray("/m/Caf\xE9 M\xFCller.mp3") << QStringLiteral("/m/Café Müller.mp3");
        // The folder needs Windows-1251 and the file Windows-1252: one page for the whole path
        // would show 0xE9 as "й" in "Café".
        QTest::newRow("each part its own page")
            << QByteArray("/\xCF\xE0\xEF\xEA\xE0/Caf\xE9.mp3") << QStringLiteral("/Папка/Café.mp3");
        QTest::newRow("UTF-8 beside the bytes stays") << QByteArray("Пе\xF1\xED\xFF") << QStringLiteral("Песня");
        QTest::newRow("UTF-8 folder, Windows-1251 name")
            << QByteArray("/Музыка/\xCF\xE5\xF1\xED\xFF.mp3") << QStringLiteral("/Музыка/Песня.mp3");
        // The first character is the pair U+D83D U+DC80, whose second half equals the escape for
        // byte 0x80. It must be taken as a pair, not turned into a code-page letter.
        QTest::newRow("a four-byte character is no byte")
            << QByteArray("\xF0\x9F\x92\x80 \xCF\xE5\xF1\xED\xFF") << QString::fromUtf8("\xF0\x9F\x92\x80 Песня");
        QTest::newRow("all UTF-8") << QByteArray("/m/Кино.mp3") << QStringLiteral("/m/Кино.mp3");
    }
    void namesReadInTheirCodePage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = orvik::decodeFileName(bytes);
        QCOMPARE(orvik::readableFileName(name), shown);
        QCOMPARE(orvik::encodeFileName(name), bytes); // the name itself keeps its bytes
    }
};

ORVIK_TEST_MAIN(FileNameTest)
#include "tst_filename.moc"
