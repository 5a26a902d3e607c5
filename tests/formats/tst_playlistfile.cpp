#include "support/TempDir.h"
#include "support/TestMain.h"

#include "formats/PlaylistFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

using namespace orvik::formats;
using namespace orvik::test;

Q_DECLARE_METATYPE(PlaylistKind)

namespace {

QByteArrayList toList(const PlaylistEntries &entries)
{
    QByteArrayList list;
    for (const std::string_view entry : entries)
        list << QByteArray(entry.data(), qsizetype(entry.size()));
    return list;
}

PlaylistEntries toEntries(const QByteArrayList &list)
{
    PlaylistEntries entries;
    for (const QByteArray &entry : list)
        entries.push_back(entry.toStdString());
    return entries;
}

std::string bytesOf(const QString &path) { return QFile::encodeName(path).toStdString(); }

QByteArrayList load(const QString &path) { return toList(loadPlaylist(bytesOf(path))); }

// The what() of the PlaylistFileError that call throws, or "<no error>".
template <typename Call> QString errorOf(Call call)
{
    try {
        call();
    } catch (const PlaylistFileError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

QString systemText(int error) { return QString::fromStdString(std::system_category().message(error)); }

} // namespace

class TestPlaylistFile : public QObject {
    Q_OBJECT

private slots:
    void lineEnds_data();
    void lineEnds();
    void writesCrLfAfterEveryEntry_data();
    void writesCrLfAfterEveryEntry();
    void kindByExtension_data();
    void kindByExtension();
    void m3u_data();
    void m3u();
    void m3uFromAnotherFolder();
    void pls_data();
    void pls();
    void plainKeepsEveryLine();
    void saveAndLoadEveryKind_data();
    void saveAndLoadEveryKind();
    void saveOverAnExistingFile();
    void loadErrors_data();
    void loadErrors();
    void saveErrors_data();
    void saveErrors();
    void fullDiskLeavesTheOldFile();
    void withoutWritePermission_data();
    void withoutWritePermission();

private:
    QString previousDirectory;
};

void TestPlaylistFile::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    const QByteArrayList abc{"a", "b", "c"};
    QTest::newRow("CR LF") << "a\r\nb\r\nc\r\n"_qba << abc;
    QTest::newRow("LF") << "a\nb\nc\n"_qba << abc;
    QTest::newRow("CR") << "a\rb\rc\r"_qba << abc;
    QTest::newRow("mixed") << "a\rb\nc\r\n"_qba << abc;
    QTest::newRow("LF CR is two line ends") << "a\n\rb\n\rc"_qba << QByteArrayList{"a", "", "b", "", "c"};
    QTest::newRow("last line without line end") << "a\r\nb\r\nc"_qba << abc;
    QTest::newRow("line end at the end adds nothing") << "a\r\n"_qba << QByteArrayList{"a"};
    QTest::newRow("empty lines become entries") << "a\r\n\r\n"_qba << QByteArrayList{"a", ""};
    QTest::newRow("empty lines in the middle") << "\r\na\n\n\rb"_qba << QByteArrayList{"", "a", "", "", "b"};
    QTest::newRow("one empty line") << "\n"_qba << QByteArrayList{""};
    QTest::newRow("0-byte file") << QByteArray() << QByteArrayList{};
    QTest::newRow("NUL ends the text") << "a\r\nb\0c\r\nd\r\n"_qba << QByteArrayList{"a", "b"};
    QTest::newRow("NUL first") << "\0a\r\n"_qba << QByteArrayList{};
    QTest::newRow("UTF-16 ends at its first NUL") << "\xFF\xFE" "a\0\r\0\n\0"_qba << QByteArrayList{"\xFF\xFE" "a"};
    QTest::newRow("bytes kept verbatim")
        << "  /музыка/трек 1.mp3 \r\n\xCF\xF0\xE8\r\n\xEF\xBB\xBF#EXTM3U\r\n"_qba
        << QByteArrayList{"  /музыка/трек 1.mp3 ", "\xCF\xF0\xE8", "\xEF\xBB\xBF#EXTM3U"};
}

void TestPlaylistFile::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);

    QCOMPARE(toList(splitPlaylistLines(bytes.toStdString())), entries);
    // Saving what was loaded gives the same entries, now each ended by CR LF.
    const std::string saved = joinPlaylistLines(toEntries(entries));
    QCOMPARE(toList(splitPlaylistLines(saved)), entries);
    QCOMPARE(QByteArray::fromStdString(saved).count("\r\n"), entries.size());
}

void TestPlaylistFile::writesCrLfAfterEveryEntry_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("three full paths") << QByteArrayList{"/m/a.mp3", "/m/b.wav", "/m/c.mid"}
                                      << "/m/a.mp3\r\n/m/b.wav\r\n/m/c.mid\r\n"_qba;
    QTest::newRow("empty list") << QByteArrayList{} << QByteArray();
    QTest::newRow("one empty entry") << QByteArrayList{""} << "\r\n"_qba;
    QTest::newRow("bare names and blanks") << QByteArrayList{"трек.mp3", " x "} << "трек.mp3\r\n x \r\n"_qba;
}

void TestPlaylistFile::writesCrLfAfterEveryEntry()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(joinPlaylistLines(toEntries(entries))), bytes);
}

void TestPlaylistFile::kindByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<PlaylistKind>("kind");

    QTest::newRow("own type") << "/home/u/list.orv" << PlaylistKind::Plain;
    QTest::newRow("m3u") << "list.m3u" << PlaylistKind::M3u;
    QTest::newRow("M3U in capitals") << "LIST.M3U" << PlaylistKind::M3u;
    QTest::newRow("m3u8") << "list.m3u8" << PlaylistKind::M3u;
    QTest::newRow("pls") << "list.Pls" << PlaylistKind::Pls;
    QTest::newRow("text file") << "list.txt" << PlaylistKind::Plain;
    QTest::newRow("no extension") << "m3u" << PlaylistKind::Plain;
    QTest::newRow("extension of the folder only") << "/lists.m3u/list" << PlaylistKind::Plain;
    QTest::newRow("m3u inside the name") << "list.m3u.orv" << PlaylistKind::Plain;
}

void TestPlaylistFile::kindByExtension()
{
    QFETCH(QString, name);
    QFETCH(PlaylistKind, kind);
    QCOMPARE(playlistKindOf(name.toStdString()), kind);
}

void TestPlaylistFile::m3u_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    QTest::newRow("extended M3U")
        << "#EXTM3U\r\n#EXTINF:215,Кино - Группа крови\r\n/music/a.mp3\r\n#EXTINF:-1,B\r\n/music/b.mp3\r\n"_qba
        << QByteArrayList{"/music/a.mp3", "/music/b.mp3"};
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF#EXTM3U\n/music/a.mp3\n"_qba << QByteArrayList{"/music/a.mp3"};
    QTest::newRow("mark before a path") << "\xEF\xBB\xBF/music/a.mp3"_qba << QByteArrayList{"/music/a.mp3"};
    QTest::newRow("relative paths") << "a.mp3\nsub/b.mp3\n../c.mp3\n./d.mp3\n"_qba
                                    << QByteArrayList{"/lists/a.mp3", "/lists/sub/b.mp3", "/c.mp3", "/lists/d.mp3"};
    QTest::newRow("empty lines skipped") << "\r\n/a.mp3\r\n\r\n"_qba << QByteArrayList{"/a.mp3"};
    QTest::newRow("URL kept") << "http://radio.example/stream\n"_qba
                              << QByteArrayList{"http://radio.example/stream"};
    QTest::newRow("colon in a file name is no URL") << "a:b.mp3\n"_qba << QByteArrayList{"/lists/a:b.mp3"};
    QTest::newRow("number sign inside a line kept") << "track #1.mp3\n"_qba << QByteArrayList{"/lists/track #1.mp3"};
}

void TestPlaylistFile::m3u()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);
    QCOMPARE(toList(parsePlaylist(bytes.toStdString(), PlaylistKind::M3u, "/lists")), entries);
}

void TestPlaylistFile::m3uFromAnotherFolder()
{
    // The player runs in one folder, the playlist lies in another and names its tracks
    // relative to itself: the entries come out as full paths to those tracks.
    TempDir dir;
    const QString music = dir.mkdir(QStringLiteral("Музыка"));
    dir.mkdir("elsewhere");
    const QString list = dir.write(QStringLiteral("lists/Мой.m3u"),
                                   "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,One\r\n../Музыка/1.mp3\r\n"
                                   "#EXTINF:2,Two\r\n../Музыка/2.mp3\r\n"_qba);
    previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.file("elsewhere")));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previousDirectory); });

    const QString relative = QStringLiteral("../lists/Мой.m3u");
    QCOMPARE(load(relative), (QByteArrayList{QFile::encodeName(QDir(music).filePath("1.mp3")),
                                              QFile::encodeName(QDir(music).filePath("2.mp3"))}));
    QCOMPARE(load(list), load(relative));
}

void TestPlaylistFile::pls_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    QTest::newRow("in the order of N")
        << "[playlist]\r\nFile3=/m/c.mp3\r\nTitle3=C\r\nFile1=/m/a.mp3\r\nLength1=10\r\nFile2=/m/b.mp3\r\n"
           "NumberOfEntries=3\r\nVersion=2\r\n"_qba
        << QByteArrayList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    QTest::newRow("N past nine sorts as a number") << "File10=/j\nFile9=/i\nFile2=/b\n"_qba
                                                    << QByteArrayList{"/b", "/i", "/j"};
    QTest::newRow("key in any case") << "[playlist]\nfile1=/a\nFILE2=/b\nfIlE3=/c\n"_qba
                                      << QByteArrayList{"/a", "/b", "/c"};
    QTest::newRow("relative paths") << "File1=a.mp3\nFile2=../b.mp3\nFile3=http://x/s\n"_qba
                                     << QByteArrayList{"/lists/a.mp3", "/b.mp3", "http://x/s"};
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" "File1=/a\n"_qba << QByteArrayList{"/a"};
    QTest::newRow("first of a repeated N") << "File1=/a\nFile1=/b\n"_qba << QByteArrayList{"/a"};
    QTest::newRow("value keeps its =") << "File1=/a=b c\n"_qba << QByteArrayList{"/a=b c"};
    QTest::newRow("blanks around the key, = and value") << " File1 =/a\nFile2 = ../x.mp3 \t\n"_qba
                                                         << QByteArrayList{"/a", "/x.mp3"};
    QTest::newRow("not file keys")
        << "File=/x\nFileA=/x\nFile1x=/x\nFiles1=/x\nProfile1=/x\nFile-1=/x\nFile1\nFile2=\n"_qba
        << QByteArrayList{};
    QTest::newRow("N too large for any number") << "File99999999999999999999999=/x\nFile1=/a\n"_qba
                                                 << QByteArrayList{"/a"};
}

void TestPlaylistFile::pls()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);
    QCOMPARE(toList(parsePlaylist(bytes.toStdString(), PlaylistKind::Pls, "/lists")), entries);
}

void TestPlaylistFile::plainKeepsEveryLine()
{
    // The own type, and any name that is not M3U or PLS, reads M3U text line by line:
    // comments, the mark and relative paths stay as they are.
    TempDir dir;
    const QByteArray bytes = "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,One\r\n../a.mp3\r\n\r\n"_qba;
    const QByteArrayList lines{"\xEF\xBB\xBF#EXTM3U", "#EXTINF:1,One", "../a.mp3", ""};
    QCOMPARE(load(dir.write("list.orv", bytes)), lines);
    QCOMPARE(load(dir.write("list.txt", bytes)), lines);
    QCOMPARE(load(dir.write("list", bytes)), lines);
}

void TestPlaylistFile::saveAndLoadEveryKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QByteArrayList>("loaded");

    // The own type writes every entry verbatim; M3U and PLS write what they can read
    // back, files below the playlist's folder relative to it.
    QTest::newRow("own type") << "list.orv" << "/m/a.mp3\r\n<dir>/b.mp3\r\n\r\n"_qba
                              << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3", ""};
    QTest::newRow("no extension") << "list" << "/m/a.mp3\r\n<dir>/b.mp3\r\n\r\n"_qba
                                  << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3", ""};
    QTest::newRow("m3u") << "list.m3u" << "/m/a.mp3\r\nb.mp3\r\n"_qba << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3"};
    QTest::newRow("pls") << "list.pls"
                         << "[playlist]\r\nFile1=/m/a.mp3\r\nFile2=b.mp3\r\nNumberOfEntries=2\r\nVersion=2\r\n"_qba
                         << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3"};
}

void TestPlaylistFile::saveAndLoadEveryKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, saved);
    QFETCH(QByteArrayList, loaded);

    TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString path = dir.file(name);
    savePlaylist(bytesOf(path), {"/m/a.mp3", (folder + "/b.mp3").toStdString(), ""});
    QCOMPARE(readAll(path), saved.replace("<dir>", folder));
    for (QByteArray &entry : loaded)
        entry.replace("<dir>", folder);
    QCOMPARE(load(path), loaded);

    savePlaylist(bytesOf(path), {});
    QCOMPARE(load(path), QByteArrayList{});
}

void TestPlaylistFile::saveOverAnExistingFile()
{
    TempDir dir;
    const QString path = dir.write("list.orv", QByteArray(5000, 'x'));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = dir.file("link.orv");
    QVERIFY(QFile::link(path, link));

    savePlaylist(bytesOf(path), {"/a.mp3"});
    QCOMPARE(readAll(path), "/a.mp3\r\n"_qba);
    // The replacement keeps the old file's permissions, and no stray file is left.
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFileInfo(path).permissions() & ~userBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // Saving through a link replaces the file it points to and keeps the link.
    savePlaylist(bytesOf(link), {"/b.mp3"});
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(path), "/b.mp3\r\n"_qba);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"link.orv", "list.orv"}));
}

void TestPlaylistFile::loadErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");

    QTest::newRow("missing file") << "missing.orv" << ENOENT;
    QTest::newRow("a folder") << "folder.m3u" << EISDIR;
    QTest::newRow("in a missing folder") << "nowhere/list.pls" << ENOENT;
    QTest::newRow("below a file") << "file.orv/list.orv" << ENOTDIR;
}

void TestPlaylistFile::loadErrors()
{
    QFETCH(QString, name);
    QFETCH(int, error);

    TempDir dir;
    dir.mkdir("folder.m3u");
    dir.write("file.orv", "x");
    // The message names the file by its full path even when it was given relative.
    previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previousDirectory); });

    const QString expected =
        QStringLiteral("Cannot open file \"%1\". %2").arg(QDir(dir.path()).filePath(name), systemText(error));
    QCOMPARE(errorOf([&] { loadPlaylist(bytesOf(name)); }), expected);
    QCOMPARE(errorOf([&] { loadPlaylist(bytesOf(dir.file(name))); }), expected);
}

void TestPlaylistFile::saveErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");

    QTest::newRow("missing folder") << "nowhere/list.orv" << ENOENT;
    QTest::newRow("a folder of that name") << "folder.orv" << EISDIR;
    QTest::newRow("below a file") << "file.orv/list.orv" << ENOTDIR;
}

void TestPlaylistFile::saveErrors()
{
    QFETCH(QString, name);
    QFETCH(int, error);

    TempDir dir;
    dir.mkdir("folder.orv");
    dir.write("file.orv", "x");
    const QString path = dir.file(name);
    QCOMPARE(errorOf([&] { savePlaylist(bytesOf(path), {"/a.mp3"}); }),
             QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemText(error)));
    QCOMPARE(readAll(dir.file("file.orv")), "x"_qba);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"file.orv", "folder.orv"}));
}

void TestPlaylistFile::fullDiskLeavesTheOldFile()
{
    TempDir dir;
    const QString mountPoint = dir.mkdir("small");
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable("A small tmpfs cannot be mounted here: " + systemText(errno)));
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });

    const QByteArray old = "/old/1.mp3\r\n/old/2.mp3\r\n"_qba;
    const QString path = QDir(mountPoint).filePath("list.orv");
    savePlaylist(bytesOf(path), {"/old/1.mp3", "/old/2.mp3"});
    QCOMPARE(readAll(path), old);

    // Far more than 64 KB: the disk fills while the new file is written.
    const PlaylistEntries many(4000, std::string(60, 'a'));
    QCOMPARE(errorOf([&] { savePlaylist(bytesOf(path), many); }), QStringLiteral("Stream write error"));
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"list.orv"});

    // With the space back, the same list saves.
    savePlaylist(bytesOf(path), PlaylistEntries(10, "/new.mp3"));
    QCOMPARE(load(path).size(), 10);
}

void TestPlaylistFile::withoutWritePermission_data()
{
    QTest::addColumn<bool>("lockFolder");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("read-only file") << false;
}

void TestPlaylistFile::withoutWritePermission()
{
    QFETCH(bool, lockFolder);
    if (::geteuid() == 0)
        QSKIP("Permissions do not bind the root user");
    TempDir dir;
    const QString folder = dir.mkdir("locked");
    const QString path = QDir(folder).filePath("list.orv");
    savePlaylist(bytesOf(path), {"/old.mp3"});
    const QString locked = lockFolder ? folder : path;
    const QFile::Permissions before = QFile::permissions(locked);
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, before); });

    QCOMPARE(errorOf([&] { savePlaylist(bytesOf(path), {"/new.mp3"}); }),
             QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemText(EACCES)));
    QCOMPARE(readAll(path), "/old.mp3\r\n"_qba);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"list.orv"});
}

ORVIK_TEST_MAIN(TestPlaylistFile)
#include "tst_playlistfile.moc"
