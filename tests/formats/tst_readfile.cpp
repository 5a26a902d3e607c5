// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"
#include "support/TestMain.h"

#include "formats/ReadFile.h"

#include <cerrno>
#include <sys/stat.h>

using namespace orvik::formats;
using namespace orvik::test;

// Checks ReadOnlyFile against real files in a temporary directory: how an open is classified, how
// much a whole read returns, and what a read at an offset gives. Each test builds its own TempDir,
// so no files are shared between tests or rows. Qt Test pairs a slot with the slot of the same
// name ending in _data and runs it once per row. The metatype declaration lets the Kind enum
// travel through such a table.
Q_DECLARE_METATYPE(ReadOnlyFile::Kind)

namespace {
// Paths go through encodeName because the file system takes bytes in its own encoding, not
// QString's UTF-16.
std::string bytesOf(const QString &path) { return QFile::encodeName(path).toStdString(); }
QByteArray toBytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}
} // namespace

// Q_OBJECT in a .cpp file is why the generated .moc is included at the end.
class TestReadFile : public QObject {
    Q_OBJECT

private slots:
    void whatWasOpened_data();
    void whatWasOpened();
    void readWholeStopsAtTheLimit_data();
    void readWholeStopsAtTheLimit();
    void readAtPastTheEnd();
    void aStopByteEndsTheReadEarly();
};

void TestReadFile::whatWasOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::addColumn<ReadOnlyFile::Kind>("kind");

    QTest::newRow("regular file") << "file" << 0 << ReadOnlyFile::Kind::Regular;
    QTest::newRow("folder") << "folder" << 0 << ReadOnlyFile::Kind::Folder;
    // A FIFO without a writer: the open must return at once, not wait for one.
    QTest::newRow("FIFO") << "fifo" << 0 << ReadOnlyFile::Kind::Other;
    QTest::newRow("missing") << "missing" << ENOENT << ReadOnlyFile::Kind::Other;
    // "file" is a regular file, so looking up "x" beneath it gives ENOTDIR rather than ENOENT. A
    // failed open is expected to report Kind::Other.
    QTest::newRow("below a file") << "file/x" << ENOTDIR << ReadOnlyFile::Kind::Other;
}

void TestReadFile::whatWasOpened()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(ReadOnlyFile::Kind, kind);

    TempDir dir;
    dir.write("file", "12345");
    dir.mkdir("folder");
    QCOMPARE(::mkfifo(QFile::encodeName(dir.file("fifo")).constData(), 0600), 0);

    const ReadOnlyFile file(bytesOf(dir.file(name)));
    QCOMPARE(file.isOpen(), error == 0);
    QCOMPARE(file.error(), error);
    QCOMPARE(file.kind(), kind);
    QCOMPARE(file.isRegular(), kind == ReadOnlyFile::Kind::Regular);
    if (file.isRegular())
        QCOMPARE(file.size(), 5u);
}

void TestReadFile::readWholeStopsAtTheLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty") << 0 << 100 << 0;
    QTest::newRow("below the limit") << 10 << 100 << 10;
    QTest::newRow("at the limit") << 100 << 100 << 100;
    QTest::newRow("over the limit") << 101 << 100 << 100;
    // Longer than one step of the read loop.
    QTest::newRow("several steps") << 300 * 1024 << 1 << 1;
    QTest::newRow("several steps, whole") << 300 * 1024 + 7 << 1024 * 1024 << 300 * 1024 + 7;
}

void TestReadFile::readWholeStopsAtTheLimit()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(int, expected);

    TempDir dir;
    QByteArray content(size, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 1 and byte 65536 is 5. A block read twice or misplaced by such a step therefore shows up in
    // the comparison.
    for (int i = 0; i < size; ++i)
        content[i] = char(i * 7 + i / 251);
    const ReadOnlyFile file(bytesOf(dir.write("f", content)));
    std::vector<std::uint8_t> out;
    const ReadResult result = file.readWhole(out, std::uint64_t(limit));
    QCOMPARE(result.error, 0);
    QCOMPARE(result.count, std::size_t(expected));
    QCOMPARE(toBytes(out), content.left(expected));
}

void TestReadFile::readAtPastTheEnd()
{
    TempDir dir;
    const ReadOnlyFile file(bytesOf(dir.write("f", "abcdef")));
    std::uint8_t buffer[4] = {};
    // Four bytes are asked for at offset 4 of a six-byte file, so only "ef" is left: a short
    // count, not an error.
    ReadResult r = file.readAt(4, buffer);
    QCOMPARE(r.count, 2u);
    QCOMPARE(r.error, 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), 2), "ef");
    r = file.readAt(100, buffer);
    QCOMPARE(r.count, 0u);

    // A folder opens, and its read fails with the system's reason.
    const ReadOnlyFile folder(bytesOf(dir.path()));
    r = folder.readAt(0, buffer);
    QCOMPARE(r.count, 0u);
    QCOMPARE(r.error, EISDIR);
}

void TestReadFile::aStopByteEndsTheReadEarly()
{
    // Eight MiB, a NUL at 100 bytes: the read ends within the first MiB, and what it gives
    // is the file's start as it is. Without the stop byte it reads the whole.
    TempDir dir;
    const QString path = dir.write("f", "0123456789");
    // Growing the file fills it with zeros, so the first NUL is at offset 10, right after the
    // digits.
    QVERIFY(QFile::resize(path, 8 * 1024 * 1024));
    const ReadOnlyFile file(bytesOf(path));
    std::vector<std::uint8_t> out;
    file.readWhole(out, UINT64_MAX, 0);
    // The lower bound of 100 lies beyond that NUL, so the result is not cut at the stop byte.
    QVERIFY(out.size() >= 100 && out.size() <= 1024 * 1024);
    QCOMPARE(toBytes(out).left(10), "0123456789");
    // The vector still holds the earlier bytes; the exact size below requires readWhole to replace
    // them, not append.
    file.readWhole(out, UINT64_MAX);
    QCOMPARE(out.size(), std::size_t(8 * 1024 * 1024));
    // A stop byte that never comes: the whole file, in steps.
    file.readWhole(out, UINT64_MAX, 'x');
    QCOMPARE(out.size(), std::size_t(8 * 1024 * 1024));
}

ORVIK_TEST_MAIN(TestReadFile)
#include "tst_readfile.moc"
