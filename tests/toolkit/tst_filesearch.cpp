// SPDX-License-Identifier: GPL-3.0-or-later
// The folder scan: which names it lists, in which order, and that each comes back with the
// bytes the file system holds.
#include "TempDir.h"
#include "TestMain.h"

#include "device/FileName.h"
#include "toolkit/FileSearch.h"

#include <QRandomGenerator>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace orvik::test;

namespace {

// Creates a file from the bytes of its name (QFile would change those that are not UTF-8).
void touch(const QString &folder, const QByteArray &name)
{
    const QByteArray path = orvik::encodeFileName(folder) + '/' + name;
    ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0600));
}

// The order the scan promises, written the slow and obvious way: by the case-folded name,
// then by the name's bytes.
QList<QByteArray> expectedOrder(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
        const QByteArray fa = orvik::encodeFileName(orvik::decodeFileName(a).toCaseFolded());
        const QByteArray fb = orvik::encodeFileName(orvik::decodeFileName(b).toCaseFolded());
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

} // namespace

class FileSearchTest : public QObject {
    Q_OBJECT

private slots:
    void orderAndBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");

        QTest::newRow("case does not count") << QList<QByteArray>{"b.mp3", "A.MP3", "a.mp3", "C.Mp3", ".hidden.mp3"};
        QTest::newRow("a long shared start") << QList<QByteArray>{
            "Artist Name - Album Title - 10.mp3", "Artist Name - Album Title - 02.mp3", "Artist Name - Album Title - 1.mp3",
            "Artist Name - Album Title.mp3",      "artist name - album title - 01.mp3", "Artist Name - Album.mp3"};
        QTest::newRow("shorter than sixteen bytes") << QList<QByteArray>{"ab.mp3", "a.mp3", "A.mp3", "abc.mp3", "b.mp3"};
        QTest::newRow("Cyrillic and raw bytes") << QList<QByteArray>{
            "Кино.mp3", "кино.mp3", "Ария.mp3", "\xcf\xe5\xf1\xed\xff.mp3", "\xc0\xf0\xe8\xff.mp3", "zz.mp3"};
        QList<QByteArray> many;
        QRandomGenerator random(7);
        const QByteArray letters = "abcABC019 -_.\xd0\x96\xcf";
        while (many.size() < 3000) {
            QByteArray name = "Track ";
            for (int i = 0, n = int(random.bounded(1, 30)); i < n; ++i)
                name += letters[int(random.bounded(letters.size()))];
            name += ".mp3";
            if (!many.contains(name))
                many << name;
        }
        QTest::newRow("3000 random names") << many;
    }

    void orderAndBytes()
    {
        QFETCH(QList<QByteArray>, names);

        TempDir dir;
        for (const QByteArray &name : names)
            touch(dir.path(), name);
        // Neither of these is listed: another suffix, and a folder of the right name.
        touch(dir.path(), "notes.txt");
        dir.mkdir("folder.mp3");

        QList<QByteArray> found;
        for (const QString &name : orvik::findFilesWithSuffix(dir.path(), QStringLiteral(".mp3")))
            found << orvik::encodeFileName(name);
        QCOMPARE(found, expectedOrder(names));
        for (const QByteArray &name : names)
            ::unlink((orvik::encodeFileName(dir.path()) + '/' + name).constData());
    }
};

ORVIK_TEST_MAIN(FileSearchTest)
#include "tst_filesearch.moc"
