// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestMain.h"
#include "common/Id3Fixtures.h"

#include "formats/TextCodec.h"

using namespace orvik::formats;
using namespace orvik::test;

namespace {
// Checks the text decoders against tables of raw bytes and the text they must give: the two
// single-byte code pages, the guess between them, UTF-16 in both byte orders, and the cutting of
// UTF-8 by characters. A slot ending in _data fills a table, and Qt Test then runs the slot of the
// same name once per row. QFETCH finds a column by its name and type, so a column renamed or
// retyped in the table must change in the test too. The constant is the character expected
// wherever the input cannot be decoded.
const QString kReplacement(QChar(0xFFFD));
}

class TestTextCodec : public QObject {
    Q_OBJECT

private slots:
    void singleByte_data();
    void singleByte();
    void everyByteDecodes();
    void tagTextsReadInTheirCodePage_data();
    void tagTextsReadInTheirCodePage();
    void utf16Decoding_data();
    void utf16Decoding();
    void utf8Prefix_data();
    void utf8Prefix();
};

void TestTextCodec::singleByte_data()
{
    QTest::addColumn<CodePage>("page");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const CodePage russian = CodePage::Windows1251, western = CodePage::Windows1252;
    QTest::newRow("ASCII") << russian << QByteArray("Track 01.mp3") << "Track 01.mp3";
    QTest::newRow("Cyrillic") << russian << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << "Привет";
    QTest::newRow("yo and ya") << russian << QByteArray("\xA8\xB8\xFF\xDF") << "ЁёяЯ";
    // The digit 5 is spelled \x35 because a hex escape takes in as many hex digits as follow it:
    // "\xB95" would be one escape too large for a char.
    QTest::newRow("number sign, euro, dash") << russian << QByteArray("\xB9\x35 \x88 \x96") << "№5 € –";
    QTest::newRow("the undefined byte 0x98") << russian << QByteArray("a\x98z") << "a" + kReplacement + "z";
    QTest::newRow("empty") << russian << QByteArray() << "";
    // Both sides give the length 3, since a string built from a bare pointer would end at the zero
    // byte and leave just "a".
    QTest::newRow("zero byte kept") << russian << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
    QTest::newRow("Western letters") << western << QByteArray("Caf\xE9 \xC6\xF8\xDF\xFF") << "Café Æøßÿ";
    QTest::newRow("euro, oe, quotes") << western << QByteArray("\x80\x9C\x93\x94") << "€œ“”";
    QTest::newRow("an undefined byte of 1252") << western << QByteArray("a\x81z") << "a" + kReplacement + "z";
}

void TestTextCodec::singleByte()
{
    QFETCH(CodePage, page);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(singleByteToUtf8(bytes.toStdString(), page)), expected);
}

void TestTextCodec::everyByteDecodes()
{
    // Each byte is one character, so a long text keeps its length: no byte is lost or
    // swallowed at the boundaries of the converter's buffer.
    QByteArray all;
    // 1000 bytes are three full rounds of 0 to 255 and then 0 to 231, so the indexes below look at
    // the same table in its first, second and third round.
    for (int i = 0; i < 1000; ++i)
        all += char(i % 256);
    const QString decoded = QString::fromStdString(windows1251ToUtf8(all.toStdString()));
    // The sizes can be compared because these characters take one UTF-16 unit each in a QString,
    // the replacement character included. An undefined byte must therefore give exactly one
    // character too.
    QCOMPARE(decoded.size(), all.size());
    QCOMPARE(decoded.at(0xC0), QChar(u'А'));
    QCOMPARE(decoded.at(256 + 0xFF), QChar(u'я'));
    // 512 + 0x98 is byte 0x98 in the third round, the one that code page 1251 leaves undefined.
    QCOMPARE(decoded.at(512 + 0x98), QChar(0xFFFD));
    const QString western = QString::fromStdString(singleByteToUtf8(all.toStdString(), CodePage::Windows1252));
    QCOMPARE(western.size(), all.size());
    QCOMPARE(western.at(0xC0), QChar(u'À'));
    QCOMPARE(western.at(256 + 0x80), QChar(u'€'));
}

// Each text as the tagger wrote it, in the code page of its system; the guess must find
// that page, so the text reads back as written.
void TestTextCodec::tagTextsReadInTheirCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CodePage>("page");

    const CodePage russian = CodePage::Windows1251, western = CodePage::Windows1252;
    QTest::newRow("Москва 2005") << "Москва 2005" << russian;
    QTest::newRow("a name") << "Виктор Цой" << russian;
    QTest::newRow("Russian words") << "Группа крови" << russian;
    QTest::newRow("an all-caps title") << "ГРУППА КРОВИ" << russian;
    QTest::newRow("three capitals") << "ДДТ" << russian;
    QTest::newRow("Ёлка") << "Ёлка" << russian;
    QTest::newRow("yo inside a word") << "Алла Пугачёва" << russian;
    // The text is the single byte 0xDF, which page 1252 reads as ß. A lone high byte must be able
    // to count as a Russian word.
    QTest::newRow("a one-letter word") << "Я" << russian;
    QTest::newRow("a one-letter word and digits") << "В 2005" << russian;
    QTest::newRow("a one-letter word after Latin words") << "Tokio Hotel – Я" << russian;
    QTest::newRow("two letters and a digit") << "Би-2" << russian;
    QTest::newRow("Latin and Cyrillic words") << "DJ Грув" << russian;
    QTest::newRow("quotes and a dash") << "«Сплин» – Выхода нет" << russian;
    // The first letter is a Latin K, so the bytes are one ASCII letter followed by three high
    // ones, and a word that mixes both must still be taken for Russian.
    QTest::newRow("a Latin look-alike letter") << "Kино" << russian;
    QTest::newRow("an apostrophe") << "П'ять" << russian;

    QTest::newRow("Café Müller") << "Café Müller" << western;
    QTest::newRow("Björk") << "Björk" << western;
    QTest::newRow("Ærøskøbing") << "Ærøskøbing" << western;
    QTest::newRow("Mötley Crüe") << "Mötley Crüe" << western;
    // The two letters are the byte 0xF6 twice, "цц" in page 1251, so two high bytes in a row are
    // not enough to make a text Russian.
    QTest::newRow("two accents in a row") << "Sjöö" << western;
    QTest::newRow("an accent at the end") << "Bruuë" << western;
    QTest::newRow("accents and a dash") << "Sigur Rós – Hoppípolla" << western;
    // À is the byte 0xC0, the Cyrillic А of page 1251. It stands alone like the one-letter Russian
    // words above, yet the guess must go the other way.
    QTest::newRow("a capital A grave alone") << "À bout de souffle" << western;
    QTest::newRow("an e grave behind an apostrophe") << "C'è la luna" << western;
    QTest::newRow("an e grave alone") << "Tutto è" << western;
    QTest::newRow("an oe ligature") << "Œuvre complète" << western;
    QTest::newRow("Déjà vu") << "Déjà vu" << western;

    // ASCII bytes read the same in both pages, and an empty text has none to judge by; these two
    // rows fix Windows1252 as the answer for both.
    QTest::newRow("pure ASCII") << "AC/DC - Back In Black (1980)" << western;
    QTest::newRow("empty") << "" << western;
}

void TestTextCodec::tagTextsReadInTheirCodePage()
{
    QFETCH(QString, text);
    QFETCH(CodePage, page);
    const QByteArray bytes = codePageBytes(text, page);
    // The view points into bytes, which has to stay alive and unchanged while the view is used.
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    // The guess is compared by itself because the text cannot show a wrong one for pure ASCII,
    // where both pages decode alike.
    QCOMPARE(guessCodePage(view), page);
    QCOMPARE(QString::fromStdString(singleByteToUtf8(view, guessCodePage(view))), text);
}

void TestTextCodec::utf16Decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("expected");

    const QString text = QStringLiteral("Кино ♫");
    QTest::newRow("little endian") << utf16(text, false, false) << false << text;
    QTest::newRow("big endian") << utf16(text, true, false) << true << text;
    // The units are 0xD83D and 0xDC75, low byte first: 0x10000 + 0x3D * 0x400 + 0x75 = 0x1F475,
    // one character made from two units.
    QTest::newRow("surrogate pair") << QByteArray("\x3D\xD8\x75\xDC", 4) << false << QStringLiteral("👵");
    // The unit after the lone surrogate is 0x0041. It must survive as "A" and not be swallowed as
    // the missing half of the pair.
    QTest::newRow("lone high surrogate") << QByteArray("\x3D\xD8\x41\x00", 4) << false << kReplacement + "A";
    QTest::newRow("lone low surrogate") << QByteArray("\x75\xDC", 2) << false << kReplacement;
    QTest::newRow("high surrogate at the end") << QByteArray("\x41\x00\x3D\xD8", 4) << false << "A" + kReplacement;
    QTest::newRow("odd last byte dropped") << QByteArray("\x41\x00\x42", 3) << false << "A";
    // In little endian the bytes FF FE are the unit 0xFEFF. It comes out as a character and does
    // not change the byte order, which is the caller's choice.
    QTest::newRow("mark is not looked at") << QByteArray("\x41\x00\xFF\xFE", 4) << false << "A" + QString(QChar(0xFEFF));
}

void TestTextCodec::utf16Decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, bigEndian);
    QFETCH(QString, expected);
    const std::string utf8 = utf16ToUtf8(bytesOf(bytes), bigEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
    QCOMPARE(QString::fromStdString(utf8), expected);
}

void TestTextCodec::utf8Prefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ASCII") << "1987-03-15" << 4 << "1987";
    QTest::newRow("two-byte characters") << "Кино" << 2 << "Ки";
    // The count is in whole characters: 2 keeps eight bytes of UTF-8 here, and four bytes in the
    // row above. It is not in QString units either, as one of these characters takes two.
    QTest::newRow("four-byte character") << "👵👵👵" << 2 << "👵👵";
    QTest::newRow("shorter text") << "87" << 4 << "87";
    QTest::newRow("none") << "abc" << 0 << "";
}

void TestTextCodec::utf8Prefix()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, expected);
    const std::string utf8 = text.toStdString();
    // The full name is needed because inside this class utf8Prefix alone means the test slot.
    QCOMPARE(QString::fromStdString(std::string(orvik::formats::utf8Prefix(utf8, std::size_t(count)))), expected);
}

ORVIK_TEST_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
