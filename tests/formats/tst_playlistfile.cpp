// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"
#include "support/TestMain.h"

#include "formats/PlaylistFile.h"

#include <QDir>
#include <QFileInfo>

#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace orvik::formats;
using namespace orvik::test;

// Both declarations let these types be used as test columns. They have to stand outside any
// namespace and before the first addColumn() or QFETCH that names the type.
Q_DECLARE_METATYPE(PlaylistKind)
Q_DECLARE_METATYPE(std::vector<std::size_t>)

namespace {

// Turns entries into a type that QCOMPARE can compare and print item by item.
QByteArrayList toList(const PlaylistEntries &entries)
{
    QByteArrayList list;
    // A string_view need not end in a zero byte and may contain one, so the length is passed along
    // with the pointer.
    for (const std::string_view entry : entries)
        list << QByteArray(entry.data(), qsizetype(entry.size()));
    return list;
}

// The way back from toList(). toStdString() copies by length, so bytes that are not UTF-8 and
// embedded zeros survive.
PlaylistEntries toEntries(const QByteArrayList &list)
{
    PlaylistEntries entries;
    for (const QByteArray &entry : list)
        entries.push_back(entry.toStdString());
    return entries;
}

// The playlist functions take file names as raw bytes. This gives them in the encoding of the file
// system, so Cyrillic names reach the disk unchanged.
std::string bytesOf(const QString &path) { return QFile::encodeName(path).toStdString(); }

// An error is not caught here, so it fails a test that expects a list. Tests that expect an error
// go through errorOf().
QByteArrayList load(const QString &path) { return toList(loadPlaylist(bytesOf(path))); }

// The what() of the PlaylistFileError that call throws, or "<no error>".
template <typename Call> QString errorOf(Call call)
{
    // Catches this one type. Another exception passes through and fails the test instead of being
    // mistaken for "<no error>".
    try {
        call();
    } catch (const PlaylistFileError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

// text in UTF-16, big-endian or little-endian, without a byte-order mark.
QByteArray utf16(const QByteArray &utf8, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : QString::fromUtf8(utf8)) {
        // Splits each UTF-16 unit into its two bytes. "К" is U+041A: high is 0x04 and low 0x1A,
        // written 1A 04 in little-endian order and 04 1A in big-endian order.
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// The wording of system errors belongs to the platform, so the expected messages are built from
// the same source and not written out.
QString systemText(int error) { return QString::fromStdString(std::system_category().message(error)); }

} // namespace

// Checks reading and writing of playlists on three levels: splitting and joining of lines in
// memory, parsing by kind against a given folder, and loading and saving real files in a temporary
// folder. Most tests are table driven, a _data slot supplying the rows. The file tests also look
// at what is left in the folder, because a save must replace the old file completely or leave it
// as it was. Some need root and some must not have it; those skip themselves.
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
    void otherPlayersPlaylists_data();
    void otherPlayersPlaylists();
    void linesOfTheLongestLength();
    void sizeLimit_data();
    void sizeLimit();
    void savedLines_data();
    void savedLines();
    void nulAndLineEndsAreNeverWritten_data();
    void nulAndLineEndsAreNeverWritten();
    void staleTemporariesGo();
    void ownerAndGroupKept();

private:
    // The working directory belongs to the whole process. The tests that change it store the old
    // one here, and a scope guard puts it back even when a check leaves the function early.
    QString previousDirectory;
};

// CR LF, LF and CR each end a line, and they may be mixed. A line end closes an entry and does not
// open a new one, so "a\r\n" is one entry while "a\r\n\r\n" is two.
void TestPlaylistFile::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    const QByteArrayList abc{"a", "b", "c"};
    QTest::newRow("CR LF") << "a\r\nb\r\nc\r\n"_qba << abc;
    QTest::newRow("LF") << "a\nb\nc\n"_qba << abc;
    QTest::newRow("CR") << "a\rb\rc\r"_qba << abc;
    QTest::newRow("mixed") << "a\rb\nc\r\n"_qba << abc;
    // Only CR followed by LF counts as a pair. In the other order there is an empty line between
    // the two, hence the empty entries.
    QTest::newRow("LF CR is two line ends") << "a\n\rb\n\rc"_qba << QByteArrayList{"a", "", "b", "", "c"};
    QTest::newRow("last line without line end") << "a\r\nb\r\nc"_qba << abc;
    QTest::newRow("line end at the end adds nothing") << "a\r\n"_qba << QByteArrayList{"a"};
    QTest::newRow("empty lines become entries") << "a\r\n\r\n"_qba << QByteArrayList{"a", ""};
    // Step by step: CR LF ends an empty line, LF ends "a", the next LF and the CR each end an
    // empty line, and "b" is closed by the end of the text.
    QTest::newRow("empty lines in the middle") << "\r\na\n\n\rb"_qba << QByteArrayList{"", "a", "", "", "b"};
    QTest::newRow("one empty line") << "\n"_qba << QByteArrayList{""};
    QTest::newRow("0-byte file") << QByteArray() << QByteArrayList{};
    // Reading stops at the first NUL, but what stands before it on the same line still counts: "b"
    // becomes an entry, "c" and "d" do not.
    QTest::newRow("NUL ends the text") << "a\r\nb\0c\r\nd\r\n"_qba << QByteArrayList{"a", "b"};
    QTest::newRow("NUL first") << "\0a\r\n"_qba << QByteArrayList{};
    // The literal is split because a hex escape takes in the hex digits that follow it; written in
    // one piece, \xFE and "a" would run together.
    QTest::newRow("UTF-16 ends at its first NUL") << "\xFF\xFE"
                                                     "a\0\r\0\n\0"_qba
                                                  << QByteArrayList{"\xFF\xFE"
                                                                    "a"};
    // At this level nothing is trimmed, decoded or stripped: blanks, bytes that are not UTF-8, the
    // byte-order mark and the comment sign stay in the entries.
    QTest::newRow("bytes kept verbatim") << "  /музыка/трек 1.mp3 \r\n\xCF\xF0\xE8\r\n\xEF\xBB\xBF#EXTM3U\r\n"_qba
                                         << QByteArrayList{"  /музыка/трек 1.mp3 ", "\xCF\xF0\xE8", "\xEF\xBB\xBF#EXTM3U"};
}

// Splits the text, then joins the result and splits it again. The second pass has to give the same
// list whatever line ends the first text used.
void TestPlaylistFile::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);

    QCOMPARE(toList(splitPlaylistLines(bytes.toStdString())), entries);
    // Saving what was loaded gives the same entries, now each ended by CR LF.
    const std::string saved = joinPlaylistLines(toEntries(entries));
    QCOMPARE(toList(splitPlaylistLines(saved)), entries);
    // Counting the pairs shows that the last entry gets a line end too. It works because no entry
    // in the rows contains one itself.
    QCOMPARE(QByteArray::fromStdString(saved).count("\r\n"), entries.size());
}

void TestPlaylistFile::writesCrLfAfterEveryEntry_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("three full paths") << QByteArrayList{"/m/a.mp3", "/m/b.wav", "/m/c.mid"}
                                      << "/m/a.mp3\r\n/m/b.wav\r\n/m/c.mid\r\n"_qba;
    // An empty list gives an empty text and a single empty entry gives a bare line end, so the two
    // can be told apart when read back.
    QTest::newRow("empty list") << QByteArrayList{} << QByteArray();
    QTest::newRow("one empty entry") << QByteArrayList{""} << "\r\n"_qba;
    QTest::newRow("bare names and blanks") << QByteArrayList{"трек.mp3", " x "} << "трек.mp3\r\n x \r\n"_qba;
}

void TestPlaylistFile::writesCrLfAfterEveryEntry()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, bytes);
    // Compares the exact bytes, which a round trip through splitPlaylistLines() could not prove,
    // since that accepts other line ends as well.
    QCOMPARE(QByteArray::fromStdString(joinPlaylistLines(toEntries(entries))), bytes);
}

// The kind depends on the extension after the last dot of the file name, in any case of letters.
// Whatever is not known is read as plain lines.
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
    // The dot belongs to the folder. Searching the whole path for the last dot would make this an
    // M3U file.
    QTest::newRow("extension of the folder only") << "/lists.m3u/list" << PlaylistKind::Plain;
    // The last extension decides, not an earlier one inside the name.
    QTest::newRow("m3u inside the name") << "list.m3u.orv" << PlaylistKind::Plain;
}

void TestPlaylistFile::kindByExtension()
{
    QFETCH(QString, name);
    QFETCH(PlaylistKind, kind);
    QCOMPARE(playlistKindOf(name.toStdString()), kind);
}

// The rows are read as if the playlist lay in /lists, so a relative path in the input shows up as
// a full path below that folder.
void TestPlaylistFile::m3u_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    QTest::newRow("extended M3U")
        << "#EXTM3U\r\n#EXTINF:215,Кино - Группа крови\r\n/music/a.mp3\r\n#EXTINF:-1,B\r\n/music/b.mp3\r\n"_qba
        << QByteArrayList{"/music/a.mp3", "/music/b.mp3"};
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF#EXTM3U\n/music/a.mp3\n"_qba << QByteArrayList{"/music/a.mp3"};
    // With the mark still in front the line would not begin with a slash, and the path would be
    // taken for a relative one.
    QTest::newRow("mark before a path") << "\xEF\xBB\xBF/music/a.mp3"_qba << QByteArrayList{"/music/a.mp3"};
    // "sub/" is kept, "./" disappears and "../" climbs out of the folder: ../c.mp3 seen from
    // /lists is /c.mp3.
    QTest::newRow("relative paths") << "a.mp3\nsub/b.mp3\n../c.mp3\n./d.mp3\n"_qba
                                    << QByteArrayList{"/lists/a.mp3", "/lists/sub/b.mp3", "/c.mp3", "/lists/d.mp3"};
    QTest::newRow("empty lines skipped") << "\r\n/a.mp3\r\n\r\n"_qba << QByteArrayList{"/a.mp3"};
    QTest::newRow("URL kept") << "http://radio.example/stream\n"_qba << QByteArrayList{"http://radio.example/stream"};
    // A colon alone does not make a scheme, so this name gets the folder in front like any other
    // relative path.
    QTest::newRow("colon in a file name is no URL") << "a:b.mp3\n"_qba << QByteArrayList{"/lists/a:b.mp3"};
    // The sign starts a comment only at the beginning of a line.
    QTest::newRow("number sign inside a line kept") << "track #1.mp3\n"_qba << QByteArrayList{"/lists/track #1.mp3"};
}

void TestPlaylistFile::m3u()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);
    // The folder is handed over as text. It does not exist on disk, and these rows need no files.
    QCOMPARE(toList(parsePlaylist(bytes.toStdString(), PlaylistKind::M3u, "/lists")), entries);
}

void TestPlaylistFile::m3uFromAnotherFolder()
{
    // The player runs in one folder, the playlist lies in another and names its tracks
    // relative to itself: the entries come out as full paths to those tracks.
    TempDir dir;
    const QString music = dir.mkdir(QStringLiteral("Музыка"));
    dir.mkdir("elsewhere");
    const QString list = dir.write(QStringLiteral("lists/Мой.m3u"), "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,One\r\n../Музыка/1.mp3\r\n"
                                                                    "#EXTINF:2,Two\r\n../Музыка/2.mp3\r\n"_qba);
    previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.file("elsewhere")));
    // Declared after the temporary folder and therefore run before it is removed, so the process
    // does not stand in a folder that is being deleted.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previousDirectory); });

    // The path of the playlist is itself relative to the working directory, so two steps are
    // needed: to find the playlist's folder from here and then the tracks from there.
    const QString relative = QStringLiteral("../lists/Мой.m3u");
    // The extra brackets keep the list in one macro argument; the preprocessor does not see braces
    // as grouping and would split at the comma.
    QCOMPARE(load(relative), (QByteArrayList{QFile::encodeName(QDir(music).filePath("1.mp3")),
                                             QFile::encodeName(QDir(music).filePath("2.mp3"))}));
    // The way in which the playlist is named must not change the entries.
    QCOMPARE(load(list), load(relative));
}

// Only keys made of "File" and a number give entries. The other keys, the section line and the
// stated number of entries have no influence on the result.
void TestPlaylistFile::pls_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    QTest::newRow("in the order of N")
        << "[playlist]\r\nFile3=/m/c.mp3\r\nTitle3=C\r\nFile1=/m/a.mp3\r\nLength1=10\r\nFile2=/m/b.mp3\r\n"
           "NumberOfEntries=3\r\nVersion=2\r\n"_qba
        << QByteArrayList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    // Sorted as text, File10 would come before File2.
    QTest::newRow("N past nine sorts as a number") << "File10=/j\nFile9=/i\nFile2=/b\n"_qba << QByteArrayList{"/b", "/i", "/j"};
    QTest::newRow("key in any case") << "[playlist]\nfile1=/a\nFILE2=/b\nfIlE3=/c\n"_qba << QByteArrayList{"/a", "/b", "/c"};
    QTest::newRow("relative paths") << "File1=a.mp3\nFile2=../b.mp3\nFile3=http://x/s\n"_qba
                                    << QByteArrayList{"/lists/a.mp3", "/b.mp3", "http://x/s"};
    // The literal is split because the "F" of File1 is a hex digit and would be drawn into the
    // escape before it.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF"
                                        "File1=/a\n"_qba
                                     << QByteArrayList{"/a"};
    QTest::newRow("first of a repeated N") << "File1=/a\nFile1=/b\n"_qba << QByteArrayList{"/a"};
    // The first equals sign divides key and value; later ones belong to the path.
    QTest::newRow("value keeps its =") << "File1=/a=b c\n"_qba << QByteArrayList{"/a=b c"};
    QTest::newRow("blanks around the key, = and value")
        << " File1 =/a\nFile2 = ../x.mp3 \t\n"_qba << QByteArrayList{"/a", "/x.mp3"};
    // In turn: no number, a letter for a number, a letter after it, other words before it, a sign
    // in it, no equals sign at all, and an empty value.
    QTest::newRow("not file keys") << "File=/x\nFileA=/x\nFile1x=/x\nFiles1=/x\nProfile1=/x\nFile-1=/x\nFile1\nFile2=\n"_qba
                                   << QByteArrayList{};
    // The number does not fit any integer type. The line is left out, so it cannot wrap round to
    // some small number and end up among the real entries.
    QTest::newRow("N too large for any number") << "File99999999999999999999999=/x\nFile1=/a\n"_qba << QByteArrayList{"/a"};
}

void TestPlaylistFile::pls()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);
    // Uses the same folder as the M3U rows, so relative paths can be compared between the two
    // kinds.
    QCOMPARE(toList(parsePlaylist(bytes.toStdString(), PlaylistKind::Pls, "/lists")), entries);
}

void TestPlaylistFile::plainKeepsEveryLine()
{
    // The own type, and any name that is not M3U or PLS, reads M3U text line by line:
    // comments, the mark and relative paths stay as they are.
    TempDir dir;
    // The same bytes go into three files that differ in name alone, so the name is what decides
    // how they are read.
    const QByteArray bytes = "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,One\r\n../a.mp3\r\n\r\n"_qba;
    const QByteArrayList lines{"\xEF\xBB\xBF#EXTM3U", "#EXTINF:1,One", "../a.mp3", ""};
    QCOMPARE(load(dir.write("list.orv", bytes)), lines);
    QCOMPARE(load(dir.write("list.txt", bytes)), lines);
    QCOMPARE(load(dir.write("list", bytes)), lines);
}

// The path of the temporary folder is known only while the test runs, so the rows write <dir> and
// the test puts the real path in.
void TestPlaylistFile::saveAndLoadEveryKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QByteArrayList>("loaded");

    // The own type writes every entry verbatim; M3U and PLS write what they can read
    // back, files below the playlist's folder relative to it.
    QTest::newRow("own type") << "list.orv"
                              << "/m/a.mp3\r\n<dir>/b.mp3\r\n\r\n"_qba << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3", ""};
    QTest::newRow("no extension") << "list"
                                  << "/m/a.mp3\r\n<dir>/b.mp3\r\n\r\n"_qba << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3", ""};
    // The empty entry is gone in M3U and PLS: their readers skip empty lines and values, so it
    // could not be read back.
    QTest::newRow("m3u") << "list.m3u"
                         << "/m/a.mp3\r\nb.mp3\r\n"_qba << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3"};
    QTest::newRow("pls") << "list.pls"
                         << "[playlist]\r\nFile1=/m/a.mp3\r\nFile2=b.mp3\r\nNumberOfEntries=2\r\nVersion=2\r\n"_qba
                         << QByteArrayList{"/m/a.mp3", "<dir>/b.mp3"};
}

// Compares the bytes on disk as well as the list read back. With the list alone, a mistake made by
// both writer and reader would go unnoticed.
void TestPlaylistFile::saveAndLoadEveryKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, saved);
    QFETCH(QByteArrayList, loaded);

    TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString path = dir.file(name);
    // One entry outside the playlist's folder, one directly in it and an empty one, which are the
    // cases the kinds treat differently.
    savePlaylist(bytesOf(path), {"/m/a.mp3", (folder + "/b.mp3").toStdString(), ""});
    QCOMPARE(readAll(path), saved.replace("<dir>", folder));
    for (QByteArray &entry : loaded)
        entry.replace("<dir>", folder);
    QCOMPARE(load(path), loaded);

    // An empty list over a file that has entries: none of the old ones may remain.
    savePlaylist(bytesOf(path), {});
    QCOMPARE(load(path), QByteArrayList{});
}

void TestPlaylistFile::saveOverAnExistingFile()
{
    TempDir dir;
    // The old content is far longer than the new one, so a save that overwrote in place without
    // shortening the file would leave a tail of it.
    const QString path = dir.write("list.orv", QByteArray(5000, 'x'));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = dir.file("link.orv");
    QVERIFY(QFile::link(path, link));

    savePlaylist(bytesOf(path), {"/a.mp3"});
    QCOMPARE(readAll(path), "/a.mp3\r\n"_qba);
    // The replacement keeps the old file's permissions, and no stray file is left.
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    // Qt also reports what the current user may do. Those bits depend on who runs the test, so
    // they are masked out before the comparison.
    QCOMPARE(QFileInfo(path).permissions() & ~userBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // Saving through a link replaces the file it points to and keeps the link.
    savePlaylist(bytesOf(link), {"/b.mp3"});
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(path), "/b.mp3\r\n"_qba);
    // Hidden files are listed because the temporary file of a save has a name that begins with a
    // dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{"link.orv", "list.orv"}));
}

void TestPlaylistFile::loadErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");

    QTest::newRow("missing file") << "missing.orv" << ENOENT;
    // A folder can be opened for reading on Linux without an error. The error therefore has to be
    // raised by a later step, even though the message speaks of opening.
    QTest::newRow("a folder") << "folder.m3u" << EISDIR;
    QTest::newRow("in a missing folder") << "nowhere/list.pls" << ENOENT;
    QTest::newRow("below a file") << "file.orv/list.orv" << ENOTDIR;
}

// Tries each name twice, relative to the working directory and in full, and expects the same
// message from both.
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
    // Ends before the temporary folder does, so the old working directory is back when the folder
    // is removed.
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
    // The name is taken by a folder, which a file cannot replace; the folder must survive the
    // attempt.
    QTest::newRow("a folder of that name") << "folder.orv" << EISDIR;
    QTest::newRow("below a file") << "file.orv/list.orv" << ENOTDIR;
}

// After the error the folder has to look as it did before: the file used as a false folder keeps
// its content, and no temporary file is left.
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
    // A file system of 64 KB of its own, so the disk can be filled without touching the real one.
    const QString mountPoint = dir.mkdir("small");
    // Mounting needs privileges that an ordinary run does not have. The test then reports itself
    // as skipped, with the reason given by the system.
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable("A small tmpfs cannot be mounted here: " + systemText(errno)));
    // Takes the small disk away before the temporary folder is removed. MNT_DETACH detaches it
    // even if something still holds it open.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });

    const QByteArray old = "/old/1.mp3\r\n/old/2.mp3\r\n"_qba;
    const QString path = QDir(mountPoint).filePath("list.orv");
    savePlaylist(bytesOf(path), {"/old/1.mp3", "/old/2.mp3"});
    QCOMPARE(readAll(path), old);

    // Far more than 64 KB: the disk fills while the new file is written.
    const PlaylistEntries many(4000, std::string(60, 'a'));
    // 4000 entries of 60 bytes plus line ends are 248000 bytes, almost four times the disk. The
    // failure comes in the middle of writing and not when the file is created, hence the different
    // message.
    QCOMPARE(errorOf([&] { savePlaylist(bytesOf(path), many); }), QStringLiteral("Stream write error"));
    // The old list can survive because the new one is written to a file beside it, which takes its
    // place only once it is complete.
    QCOMPARE(readAll(path), old);
    // The half-written file has to be removed too; otherwise it would go on filling the disk and
    // the save below would fail.
    QCOMPARE(QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"list.orv"});

    // With the space back, the same list saves.
    savePlaylist(bytesOf(path), PlaylistEntries(10, "/new.mp3"));
    QCOMPARE(load(path).size(), 10);
}

void TestPlaylistFile::withoutWritePermission_data()
{
    QTest::addColumn<bool>("lockFolder");
    QTest::newRow("read-only folder") << true;
    // Replacing a file by a rename asks for write permission on the folder, not on the file. A
    // read-only file is therefore refused only if the save checks for it.
    QTest::newRow("read-only file") << false;
}

void TestPlaylistFile::withoutWritePermission()
{
    QFETCH(bool, lockFolder);
    // Root may write in spite of the permission bits, so the expected error would not occur.
    if (::geteuid() == 0)
        QSKIP("Permissions do not bind the root user: formats_playlistfile_unprivileged runs this as nobody");
    TempDir dir;
    const QString folder = dir.mkdir("locked");
    const QString path = QDir(folder).filePath("list.orv");
    // The first list is saved while writing is still allowed; it is what must be left at the end.
    savePlaylist(bytesOf(path), {"/old.mp3"});
    const QString locked = lockFolder ? folder : path;
    const QFile::Permissions before = QFile::permissions(locked);
    // The execute bit stays set so that a locked folder can still be entered and its files read by
    // the checks below.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // A locked folder would also keep the temporary folder from being cleaned up, so the old
    // permissions come back first.
    const auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, before); });

    QCOMPARE(errorOf([&] { savePlaylist(bytesOf(path), {"/new.mp3"}); }),
             QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemText(EACCES)));
    QCOMPARE(readAll(path), "/old.mp3\r\n"_qba);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"list.orv"});
}

// Rows in the style of other players' files. They differ in how a path is written, such as URIs,
// backslashes, code pages and UTF-16, while the expected entries are plain paths in the bytes of
// the file system.
void TestPlaylistFile::otherPlayersPlaylists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("entries");

    // <dir> is the folder that holds the playlist and, below it, the music of the fixture
    // (see otherPlayersPlaylists). Every entry under <dir> must name a file that opens.
    const QByteArray kino = "<dir>/Музыка/Кино - Группа крови.mp3";
    const QByteArray spaced = "<dir>/Музыка/a b.mp3";
    QTest::newRow("Audacious m3u: file URIs, non-ASCII percent-encoded")
        << "list.m3u"
        << "#EXTM3U\n#EXTINF:245,Кино - Группа крови\nfile://<dir>/%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0/"
           "%D0%9A%D0%B8%D0%BD%D0%BE%20-%20%D0%93%D1%80%D1%83%D0%BF%D0%BF%D0%B0%20%D0%BA%D1%80%D0%BE%D0%B2%D0%B8.mp3\n"
           "file://<dir>/%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0/a%20b.mp3\n"_qba
        << QByteArrayList{kino, spaced};
    // The host may be left out or be localhost; both mean this machine. The second URI holds its
    // Cyrillic letters unencoded, and these are accepted as they are.
    QTest::newRow("Audacious pls")
        << "list.pls"
        << "[playlist]\nNumberOfEntries=2\nFile1=file://<dir>/%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0/a%20b.mp3\n"
           "Title1=a b\nFile2=file://localhost<dir>/Музыка/Кино - Группа крови.mp3\n"_qba
        << QByteArrayList{spaced, kino};
    QTest::newRow("Qmmp m3u: full paths") << "list.m3u"
                                          << "#EXTM3U\n#EXTINF:245,Кино - Группа крови\n" + kino
                                                 + "\n"
                                                   "#EXTINF:10,a b\n"
                                                 + spaced + "\n"
                                          << QByteArrayList{kino, spaced};
    QTest::newRow("Qmmp pls, entries out of order") << "list.pls"
                                                    << "[playlist]\nFile2=" + spaced + "\nTitle2=a b\nLength2=10\nFile1=" + kino
                                                           + "\nTitle1=Кино\nLength1=245\nNumberOfEntries=2\nVersion=2\n"
                                                    << QByteArrayList{kino, spaced};
    // The playlist lies one folder down, so ../ leads back to the folder with the music. The
    // player's own # line is skipped like other comments.
    QTest::newRow("VLC m3u8: relative, ../ and file:///")
        << "lists/list.m3u8"
        << "#EXTM3U\n#EXTINF:245,Кино - Группа крови\n../Музыка/Кино - Группа крови.mp3\n"
           "#EXTVLCOPT:network-caching=1000\nfile://<dir>/%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0/a%20b.mp3\n"_qba
        << QByteArrayList{kino, spaced};
    // Two conversions are needed together: the bytes are Windows-1251 while the name on disk is
    // UTF-8, and the backslashes stand for slashes. CC F3 E7 FB EA E0 is "Музыка".
    QTest::newRow("Winamp m3u: CRLF, backslashes, Windows-1251")
        << "list.m3u"
        << "#EXTM3U\r\n#EXTINF:245,\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8\r\n"
           "\xCC\xF3\xE7\xFB\xEA\xE0\\\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8.mp3\r\n"
           "\xCC\xF3\xE7\xFB\xEA\xE0\\a b.mp3\r\n"_qba
        << QByteArrayList{kino, spaced};
    // The blank and the tab at the end of the first line are not part of the name; left in place,
    // they would make it a file that does not exist.
    QTest::newRow("foobar2000 m3u8: BOM, CRLF, ..\\ and trailing blanks")
        << "lists/list.m3u8"
        << "\xEF\xBB\xBF..\\Музыка\\Кино - Группа крови.mp3 \t\r\n..\\Музыка\\a b.mp3\r\n"_qba << QByteArrayList{kino, spaced};
    QTest::newRow("PLS with blanks around =")
        << "list.pls"
        << "[playlist]\r\nFile1 = Музыка/a b.mp3  \r\nNumberOfEntries = 1\r\n"_qba << QByteArrayList{spaced};
    // Read as bytes the text would end at its first NUL, after one character. The mark shows that
    // it has to be decoded first.
    QTest::newRow("Notepad's Unicode: UTF-16 LE")
        << "list.m3u" << QByteArray("\xFF\xFE", 2) + utf16("Музыка/a b.mp3\r\n#x\r\nМузыка/Кино - Группа крови.mp3\r\n", false)
        << QByteArrayList{spaced, kino};
    QTest::newRow("UTF-16 BE") << "list.m3u" << QByteArray("\xFE\xFF", 2) + utf16("Музыка/a b.mp3\n", true)
                               << QByteArrayList{spaced};
    // A file with exactly these bytes as its name is on disk, so they are kept. The row
    // "Windows-1251 of a UTF-8 name" has no such file, and there the same kind of bytes is
    // converted.
    QTest::newRow("a name in raw Windows-1251 bytes that exists")
        << "list.m3u"
        << "\xCF\xE5\xF1\xED\xFF.mp3\n"_qba << QByteArrayList{"<dir>/\xCF\xE5\xF1\xED\xFF.mp3"};
    QTest::newRow("Windows-1251 of a UTF-8 name") << "list.m3u"
                                                  << "\xCC\xF3\xE7\xFB\xEA\xE0/a b.mp3\n"_qba << QByteArrayList{spaced};
    // A drive letter, a web address and a URI with a foreign host do not name a file here. Putting
    // the playlist's folder in front would spoil them.
    QTest::newRow("other machines and schemes stay as they are")
        << "list.m3u"
        << "C:\\Music\\a.mp3\nd:/x.mp3\nhttp://radio.example/s\nfile://server/share/a.mp3\n"_qba
        << QByteArrayList{"C:\\Music\\a.mp3", "d:/x.mp3", "http://radio.example/s", "file://server/share/a.mp3"};
    // A NUL would cut the name short when it is handed to the system, so this line is dropped, and
    // the next one is read as usual.
    QTest::newRow("a URI with %00 names no file")
        << "list.m3u"
        << "file://<dir>/a%00.mp3\nfile://<dir>/%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0/a%20b.mp3\n"_qba << QByteArrayList{spaced};
    QTest::newRow("the own type stays verbatim")
        << "list.orv"
        << "file:///a%20b.mp3\r\n..\\x.mp3 \r\n\xCF\r\n"_qba << QByteArrayList{"file:///a%20b.mp3", "..\\x.mp3 ", "\xCF"};
}

void TestPlaylistFile::otherPlayersPlaylists()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, entries);

    TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    dir.write(QStringLiteral("Музыка/Кино - Группа крови.mp3"), "x");
    dir.write(QStringLiteral("Музыка/a b.mp3"), "x");
    dir.mkdir("lists");
    // The file name is not valid UTF-8, so it is built as raw bytes and created with system calls
    // instead of the QString-based helper.
    const QByteArray raw = folder + "/\xCF\xE5\xF1\xED\xFF.mp3";
    ::close(::open(raw.constData(), O_WRONLY | O_CREAT, 0600));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto removeRaw = qScopeGuard([&] { ::unlink(raw.constData()); });

    // Replaces in a copy. The entries get the same real path below, so both sides of the
    // comparison use one folder.
    const QString path = dir.write(name, QByteArray(bytes).replace("<dir>", folder));
    const QByteArrayList loaded = load(path);
    for (QByteArray &entry : entries)
        entry.replace("<dir>", folder);
    QCOMPARE(loaded, entries);
    // Equal text is not yet proof that the name works: each entry in the temporary folder is also
    // tried against the disk. Addresses and foreign paths do not start with that folder and are
    // passed over.
    for (const QByteArray &entry : loaded)
        if (entry.startsWith(folder))
            QVERIFY2(::access(entry.constData(), R_OK) == 0, entry.constData());
}

void TestPlaylistFile::linesOfTheLongestLength()
{
    // A line of kLongestLine bytes is an entry; one byte more is no file name and goes,
    // in every kind, without taking its neighbours with it.
    const QByteArray longest(qsizetype(kLongestLine), 'a');
    const QByteArray tooLong = longest + 'a';
    // mid(1) drops one letter and the slash takes its place, so the third line is exactly as long
    // as the limit, while the second is one byte over it.
    const QByteArray text = "/1.mp3\n" + tooLong + "\n/" + longest.mid(1) + "\n/2.mp3";
    QCOMPARE(toList(splitPlaylistLines(text.toStdString())), (QByteArrayList{"/1.mp3", "/" + longest.mid(1), "/2.mp3"}));
    QCOMPARE(toList(parsePlaylist(text.toStdString(), PlaylistKind::M3u, "")),
             (QByteArrayList{"/1.mp3", "/" + longest.mid(1), "/2.mp3"}));
    // The value alone is already longer than the limit here, so the result does not depend on
    // whether the key is counted.
    QCOMPARE(toList(parsePlaylist(("File1=/" + tooLong + "\nFile2=/b").toStdString(), PlaylistKind::Pls, "")),
             QByteArrayList{"/b"});
}

// The limit itself is still allowed. Its nearest neighbour shows where refusal begins, and a
// gigabyte stands for a file that is no playlist at all.
void TestPlaylistFile::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the limit") << qint64(kLargestPlaylist) << false;
    QTest::newRow("one byte over") << qint64(kLargestPlaylist) + 1 << true;
    QTest::newRow("a gigabyte") << (qint64(1) << 30) << true;
}

void TestPlaylistFile::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, refused);

    // Sparse files: the size costs no disk. The rest of the file is NUL bytes, where the
    // text ends.
    TempDir dir;
    // One name for each way of reading, plain lines and M3U, as both have to keep to the limit.
    for (const char *name : {"list.orv", "list.m3u"}) {
        const QString path = dir.write(name, "/a.mp3\n");
        // Enlarging a file this way fills it with zero bytes. At the limit the file is therefore
        // read and still gives the one entry in front of them.
        QVERIFY(QFile::resize(path, size));
        if (refused)
            QCOMPARE(errorOf([&] { loadPlaylist(bytesOf(path)); }),
                     QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemText(EFBIG)));
        else
            QCOMPARE(load(path), QByteArrayList{"/a.mp3"});
    }
}

// The rows show the choice made for each entry: a relative path below the playlist's folder,
// otherwise the full path, and a file URI where the plain path would be read back as something
// else.
void TestPlaylistFile::savedLines_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<PlaylistKind>("kind");
    QTest::addColumn<QByteArray>("line");

    const auto m3u = PlaylistKind::M3u, pls = PlaylistKind::Pls, orv = PlaylistKind::Plain;
    QTest::newRow("below the folder: relative") << "/m/lists/a.mp3"_qba << m3u << "a.mp3"_qba;
    QTest::newRow("deeper below") << "/m/lists/x/Кино.mp3"_qba << pls << "x/Кино.mp3"_qba;
    QTest::newRow("beside the folder: full") << "/m/other/a.mp3"_qba << m3u << "/m/other/a.mp3"_qba;
    // /m/lists2 begins with the same letters as /m/lists but is another folder. The comparison has
    // to include the slash after the name.
    QTest::newRow("a folder with the same start") << "/m/lists2/a.mp3"_qba << m3u << "/m/lists2/a.mp3"_qba;
    QTest::newRow("own type: full") << "/m/lists/a.mp3"_qba << orv << "/m/lists/a.mp3"_qba;
    QTest::newRow("URL") << "http://radio.example/s"_qba << m3u << "http://radio.example/s"_qba;
    // The relative form would be "#1 a.mp3", which a reader skips. In the URI the sign becomes %23
    // and the blank %20, and the path is given in full.
    QTest::newRow("a number sign would read as a comment")
        << "/m/lists/#1 a.mp3"_qba << m3u << "file:///m/lists/%231%20a.mp3"_qba;
    QTest::newRow("blanks at the end would be trimmed") << "/m/a.mp3 "_qba << pls << "file:///m/a.mp3%20"_qba;
    // Relative, this would be a line with a backslash and no slash, which is read as a Windows
    // path.
    QTest::newRow("a backslash would become a slash") << "/m/lists/a\\b.mp3"_qba << m3u << "file:///m/lists/a%5Cb.mp3"_qba;
    // The slash in the line shows that it is no Windows path, so the backslash is left alone on
    // reading and the short form can be used.
    QTest::newRow("a backslash beside a slash stays") << "/m/lists/x/a\\b.mp3"_qba << m3u << "x/a\\b.mp3"_qba;
    // Written raw, these bytes could be taken for Windows-1251 and converted on reading. Percent
    // signs keep the exact bytes.
    QTest::newRow("bytes that are not UTF-8") << "/m/lists/\xCF\xE5.mp3"_qba << pls << "file:///m/lists/%CF%E5.mp3"_qba;
    QTest::newRow("a line feed would end the line") << "/m/lists/a\nb.mp3"_qba << m3u << "file:///m/lists/a%0Ab.mp3"_qba;
    QTest::newRow("a carriage return would end the line") << "/m/c\r.mp3"_qba << pls << "file:///m/c%0D.mp3"_qba;
    // Both characters are encoded one by one, so the name comes back with its two last bytes.
    QTest::newRow("both, at the end") << "/m/lists/d.mp3\r\n"_qba << m3u << "file:///m/lists/d.mp3%0D%0A"_qba;
}

void TestPlaylistFile::savedLines()
{
    QFETCH(QByteArray, entry);
    QFETCH(PlaylistKind, kind);
    QFETCH(QByteArray, line);

    // Gives the bare path or URI without a line end, and for PLS without the key. That is why the
    // check further down can read the line back as M3U for both kinds.
    const std::string written = playlistLineOf(entry.toStdString(), kind, "/m/lists/list.m3u");
    QCOMPARE(QByteArray::fromStdString(written), line);
    // What is written reads back as the entry, wherever a file of that name exists.
    if (kind != PlaylistKind::Plain)
        QCOMPARE(toList(parsePlaylist(written + "\n", PlaylistKind::M3u, "/m/lists")), QByteArrayList{entry});
}

void TestPlaylistFile::nulAndLineEndsAreNeverWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArrayList>("loaded");
    QTest::addColumn<std::vector<std::size_t>>("leftOut");
    // The own format holds each entry verbatim on a line: one with a line end cannot be
    // written. M3U and PLS write it as a URI. A NUL names no file in any of them.
    QTest::newRow("own type") << QStringLiteral("list.orv") << QByteArrayList{"/a.mp3", "", "/e.mp3"}
                              << std::vector<std::size_t>{1, 2, 3};
    // Both kinds lose the entry with the NUL and report it. The empty entry is missing from the
    // loaded list as well, but it is not reported.
    for (const char *name : {"list.m3u", "list.pls"})
        QTest::newRow(name) << QString::fromLatin1(name) << QByteArrayList{"/a.mp3", "/c\r.mp3", "/d\n.mp3", "/e.mp3"}
                            << std::vector<std::size_t>{1};
}

void TestPlaylistFile::nulAndLineEndsAreNeverWritten()
{
    QFETCH(QString, name);
    QFETCH(QByteArrayList, loaded);
    QFETCH(std::vector<std::size_t>, leftOut);
    TempDir dir;
    const QString path = dir.file(name);
    // The positions matter, since savePlaylist() reports entries by index: 1 has the NUL, 2 the
    // CR, 3 the LF, and 4 is empty. The length 7 is given because a plain literal would end at the
    // NUL, after "/b".
    const PlaylistEntries entries{"/a.mp3", std::string_view("/b\0.mp3", 7), "/c\r.mp3", "/d\n.mp3", "", "/e.mp3"};
    QCOMPARE(savePlaylist(bytesOf(path), entries), leftOut);
    // Checks the file itself: load() stops at a NUL and would not show one that stands after the
    // last entry.
    QVERIFY(!readAll(path).contains('\0'));
    QCOMPARE(load(path), loaded);
}

void TestPlaylistFile::staleTemporariesGo()
{
    // What a save killed before its rename leaves, and names of the same look that are not
    // this target's: only the first kind goes, and only when older than the save.
    TempDir dir;
    const QString path = dir.write("list.orv", "/old.mp3\r\n");
    // The form of a temporary name is a dot, the target's name, another dot and eight small
    // letters or digits.
    const QStringList stale{".list.orv.a1b2c3d4", ".list.orv.zzzzzzzz"};
    // Each name misses the form in one point: too short, capitals, another target, no dot in
    // front, something after it. The last one fits the form and is kept because of its age alone,
    // and it has to stay last for the loop below.
    const QStringList kept{".list.orv.short",   ".list.orv.ABCDEFGH",     ".other.orv.a1b2c3d4",
                           "list.orv.a1b2c3d4", ".list.orv.a1b2c3d4.bak", ".list.orv.fresh123"};
    for (const QString &name : stale + kept)
        dir.write(name, QByteArray(1000, 'x'));
    const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    // All but the fresh one are made old. Otherwise the names of the wrong form would survive
    // because they are new, and the test would say nothing about their form.
    for (const QString &name : stale + kept.mid(0, kept.size() - 1))
        QCOMPARE(::utimes(QFile::encodeName(dir.file(name)).constData(), old), 0);
    // Written after the save began (a save running beside this one): in the future.
    const struct timeval later[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
    // An hour ahead leaves no doubt that the file is newer than the start of the save, however
    // coarse the clock of the file system is.
    QCOMPARE(::utimes(QFile::encodeName(dir.file(".list.orv.fresh123")).constData(), later), 0);

    savePlaylist(bytesOf(path), {"/new.mp3"});
    QCOMPARE(readAll(path), "/new.mp3\r\n"_qba);
    QStringList expected = kept;
    expected << "list.orv";
    // The list from the folder comes sorted by name, so the expected one has to be sorted too.
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestPlaylistFile::ownerAndGroupKept()
{
    // Why the save is its own and not QSaveFile: both keep the permissions and write
    // through a link, but QSaveFile gives a replaced file to the one who saves, where the
    // own save keeps its owner and group (root saving in another user's folder; a user
    // saving a list of a group he belongs to). It also makes the rename durable.
    if (::geteuid() != 0)
        QSKIP("Giving a file to another owner needs root");
    TempDir dir;
    const QString own = dir.write("own.orv", "/old.mp3\r\n");
    const QString qt = dir.write("qt.orv", "/old.mp3\r\n");
    for (const QString &path : {own, qt}) {
        // Numbers are enough here; no user or group with these IDs has to exist. They differ from
        // each other and from root's 0, so a mix-up would show.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 1234, 4321), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    }
    savePlaylist(bytesOf(own), {"/new.mp3"});
    // The same replacement through Qt, as the measure: up to the owner both files should turn out
    // alike.
    QSaveFile saved(qt);
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.write("/new.mp3\r\n");
    // The new content takes the old file's place at commit(), so the attributes can be compared
    // only after it.
    QVERIFY(saved.commit());

    struct stat ownInfo {
    }, qtInfo{};
    QCOMPARE(::stat(QFile::encodeName(own).constData(), &ownInfo), 0);
    QCOMPARE(::stat(QFile::encodeName(qt).constData(), &qtInfo), 0);
    QCOMPARE(readAll(own), readAll(qt));
    // The mask removes the file type from st_mode and leaves the permission bits.
    QCOMPARE(ownInfo.st_mode & 07777, 0640u);
    QCOMPARE(qtInfo.st_mode & 07777, 0640u);
    QCOMPARE(ownInfo.st_uid, 1234u);
    QCOMPARE(ownInfo.st_gid, 4321u);
    QCOMPARE(qtInfo.st_uid, 0u); // QSaveFile: the owner is lost
}

// The generated moc code is included after this because the class and its slots are declared in
// this .cpp file and not in a header.
ORVIK_TEST_MAIN(TestPlaylistFile)
#include "tst_playlistfile.moc"
