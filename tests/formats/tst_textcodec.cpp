#include "support/TestMain.h"
#include "common/Id3Fixtures.h"

#include "formats/TextCodec.h"

using namespace orvik::formats;
using namespace orvik::test;

namespace {
const QString kReplacement(QChar(0xFFFD));
}

class TestTextCodec : public QObject {
    Q_OBJECT

private slots:
    void windows1251_data();
    void windows1251();
    void everyByteDecodes();
    void utf16Decoding_data();
    void utf16Decoding();
    void utf8Prefix_data();
    void utf8Prefix();
};

void TestTextCodec::windows1251_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ASCII") << QByteArray("Track 01.mp3") << "Track 01.mp3";
    QTest::newRow("Cyrillic") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << "Привет";
    QTest::newRow("yo and ya") << QByteArray("\xA8\xB8\xFF\xDF") << "ЁёяЯ";
    QTest::newRow("number sign, euro, dash") << QByteArray("\xB9\x35 \x88 \x96") << "№5 € –";
    QTest::newRow("the undefined byte 0x98") << QByteArray("a\x98z") << "a" + kReplacement + "z";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("zero byte kept") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
}

void TestTextCodec::windows1251()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(windows1251ToUtf8(bytes.toStdString())), expected);
}

void TestTextCodec::everyByteDecodes()
{
    // Each byte is one character, so a long text keeps its length: no byte is lost or
    // swallowed at the boundaries of the converter's buffer.
    QByteArray all;
    for (int i = 0; i < 1000; ++i)
        all += char(i % 256);
    const QString decoded = QString::fromStdString(windows1251ToUtf8(all.toStdString()));
    QCOMPARE(decoded.size(), all.size());
    QCOMPARE(decoded.at(0xC0), QChar(u'А'));
    QCOMPARE(decoded.at(256 + 0xFF), QChar(u'я'));
    QCOMPARE(decoded.at(512 + 0x98), QChar(0xFFFD));
}

void TestTextCodec::utf16Decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("expected");

    const QString text = QStringLiteral("Кино ♫");
    QTest::newRow("little endian") << utf16(text, false, false) << false << text;
    QTest::newRow("big endian") << utf16(text, true, false) << true << text;
    QTest::newRow("surrogate pair") << QByteArray("\x3D\xD8\x75\xDC", 4) << false << QStringLiteral("👵");
    QTest::newRow("lone high surrogate") << QByteArray("\x3D\xD8\x41\x00", 4) << false << kReplacement + "A";
    QTest::newRow("lone low surrogate") << QByteArray("\x75\xDC", 2) << false << kReplacement;
    QTest::newRow("high surrogate at the end") << QByteArray("\x41\x00\x3D\xD8", 4) << false << "A" + kReplacement;
    QTest::newRow("odd last byte dropped") << QByteArray("\x41\x00\x42", 3) << false << "A";
    QTest::newRow("mark is not looked at") << QByteArray("\x41\x00\xFF\xFE", 4) << false
                                           << "A" + QString(QChar(0xFEFF));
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
    QCOMPARE(QString::fromStdString(std::string(orvik::formats::utf8Prefix(utf8, std::size_t(count)))), expected);
}

ORVIK_TEST_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
