// SPDX-License-Identifier: GPL-3.0-or-later
// Files, folders and playlists dragged from a file manager onto the player's windows,
// delivered as the window system delivers a drag: to the window's widget under the
// pointer, which passes it on to the window.
#include "DesktopFixture.h"
#include "TestMain.h"

#include "desktop/Desktop.h"
#include "device/FileName.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QWindow>

using namespace orvik::test;
using Kind = RecordingBoxes::Kind;

namespace {

enum class Target { MainWindow, PlaylistWindow };

QWidget *windowOf(const DesktopPlayer &player, Target target)
{
    return target == Target::MainWindow ? static_cast<QWidget *>(player.Form1()) : player.PlaylistF();
}

// A point over a child that takes no drops of its own: the play button, the list.
QPoint pointIn(const DesktopPlayer &player, Target target)
{
    QWidget *child = target == Target::MainWindow ? static_cast<QWidget *>(player.Form1()->SpeedButton2)
                                                  : player.PlaylistF()->ListBox1->viewport();
    return child->mapTo(windowOf(player, target), child->rect().center());
}

struct Dropped {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags data onto the window over a child, moves it there and drops it if the window
// takes it; then lets the event loop finish what the drop left for it. With Shift held
// the dragging program proposes a move.
Dropped dragAndDrop(const DesktopPlayer &player, Target target, const QMimeData &data,
                    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QWindow *window = windowOf(player, target)->windowHandle();
    const QPoint at = pointIn(player, target);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &enter);
    Dropped result{enter.isAccepted(), enter.dropAction()};
    if (!result.accepted) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return result;
    }
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &drop);
    QCoreApplication::sendPostedEvents();
    return {drop.isAccepted(), drop.dropAction()};
}

} // namespace

class FileDropTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DesktopPlayer> player;
    QString root;

    // "@/x" is x in the test's folder, "file://@/x" an encoded url of it; anything else
    // stands as it is.
    QString path(const QString &name) const { return name.startsWith("@/") ? root + name.mid(1) : name; }
    QMimeData *urls(const QStringList &names) const
    {
        QList<QUrl> list;
        for (const QString &name : names)
            list << (name.startsWith("@/") ? QUrl::fromLocalFile(path(name))
                     : name.startsWith("file://@/")
                         ? QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(root, "/") + name.mid(8).toLatin1())
                         : QUrl(name));
        auto *data = new QMimeData;
        data->setUrls(list);
        return data;
    }
    static void bothWindows(const char *name, const QStringList &dropped, const QStringList &added)
    {
        QTest::addRow("%s, main window", name) << Target::MainWindow << dropped << added;
        QTest::addRow("%s, playlist window", name) << Target::PlaylistWindow << dropped << added;
    }

private slots:
    void initTestCase() { useNoSessionBus(); }

    void init()
    {
        player = std::make_unique<DesktopPlayer>();
        root = player->folder.path();
        const TempDir &f = player->folder;
        for (const char *name :
             {"music/a.mp3", "music/B.MP3", "music/c.Wav", "music/d.mid", "music/notes.txt", "music/cover.jpg", "album/02.mp3",
              "album/01.mp3", "album/10.mp3", "album/x.wav", "album/readme.txt", "album/sub/deep.mp3", "folder.mp3/inner.mp3"})
            f.write(QString::fromLatin1(name), "x");
        f.mkdir("empty");
        f.write("lists/list.m3u", "#EXTM3U\n#EXTINF:1,A\n../music/a.mp3\n/elsewhere/z.mp3\n");
        f.write("lists/list.orv", "one.mp3\r\ntwo.mp3\r\n");
        f.write("lists/list.pls", "[playlist]\nFile2=second.mp3\nFile1=/elsewhere/first.mp3\nNumberOfEntries=2\n");
        f.write("lists/UPPER.M3U8", "c.mp3\n");
        player->Form1()->show();
        player->PlaylistF()->show();
        player->setEntries({"old.mp3"}, 0);
        player->device.calls.clear();
    }
    void cleanup() { player.reset(); }

    // What a drop adds, at the end of the playlist: tracks as full paths, a folder's
    // MP3 files in name order, a playlist file's entries as Load reads them.
    void dropAddsToThePlaylist_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("added");
        bothWindows("tracks in any letter case", {"@/music/a.mp3", "@/music/B.MP3", "@/music/c.Wav", "@/music/d.mid"},
                    {"@/music/a.mp3", "@/music/B.MP3", "@/music/c.Wav", "@/music/d.mid"});
        bothWindows("other files are left out", {"@/music/notes.txt", "@/music/a.mp3", "@/music/cover.jpg"}, {"@/music/a.mp3"});
        bothWindows("a folder: its MP3 files in name order", {"@/album"}, {"@/album/01.mp3", "@/album/02.mp3", "@/album/10.mp3"});
        bothWindows("a folder named like a track", {"@/folder.mp3"}, {"@/folder.mp3/inner.mp3"});
        bothWindows("M3U: tracks resolved, comments left out", {"@/lists/list.m3u"}, {"@/music/a.mp3", "/elsewhere/z.mp3"});
        bothWindows("M3U8 in upper case", {"@/lists/UPPER.M3U8"}, {"@/lists/c.mp3"});
        bothWindows("the player's own playlist: lines as they are", {"@/lists/list.orv"}, {"one.mp3", "two.mp3"});
        bothWindows("PLS: in the order of its numbers", {"@/lists/list.pls"}, {"/elsewhere/first.mp3", "@/lists/second.mp3"});
        bothWindows("several, in the order dropped", {"@/music/d.mid", "@/album", "@/lists/list.orv"},
                    {"@/music/d.mid", "@/album/01.mp3", "@/album/02.mp3", "@/album/10.mp3", "one.mp3", "two.mp3"});
        // The open would use the name cut at the NUL, and a save would write the NUL.
        bothWindows("a url with %00 in its name is left out", {"file://@/music/a%00.mp3", "file://@/music/a.mp3"},
                    {"@/music/a.mp3"});
        bothWindows("files of other machines are left out",
                    {"http://example.com/x.mp3", "file://otherhost/music/a.mp3", "@/music/a.mp3"}, {"@/music/a.mp3"});
    }
    void dropAddsToThePlaylist()
    {
        QFETCH(Target, target);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, added);
        QVERIFY(!windowOf(*player, target)->childAt(pointIn(*player, target))->acceptDrops());
        const std::unique_ptr<QMimeData> data(urls(dropped));

        const Dropped result = dragAndDrop(*player, target, *data);
        QVERIFY(result.accepted);
        QStringList expected{"old.mp3"};
        for (const QString &name : added)
            expected << path(name);
        QCOMPARE(player->entries(), expected);
        // As after the Add command: nothing selected, nothing playing.
        QCOMPARE(player->selected(), -1);
        QVERIFY(player->device.calls.isEmpty());
        QVERIFY(player->boxes.take().isEmpty());
    }

    // The pointer shows whether a drop would take anything; a drop is always a copy, so
    // the file manager keeps its files.
    void dragIsTakenOnlyWithSomethingToAdd_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<Qt::DropActions>("actions");
        QTest::addColumn<Qt::KeyboardModifiers>("keys");
        QTest::addColumn<bool>("accepted");
        const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("a track offered to copy or move") << QStringList{"@/music/a.mp3"} << copyOrMove << none << true;
        QTest::newRow("a track proposed as a move")
            << QStringList{"@/music/a.mp3"} << copyOrMove << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("a folder") << QStringList{"@/album"} << copyOrMove << none << true;
        QTest::newRow("a playlist") << QStringList{"@/lists/list.pls"} << Qt::DropActions(Qt::CopyAction) << none << true;
        QTest::newRow("a track offered only to move")
            << QStringList{"@/music/a.mp3"} << Qt::DropActions(Qt::MoveAction) << none << false;
        QTest::newRow("other files only") << QStringList{"@/music/notes.txt", "@/music/cover.jpg"} << copyOrMove << none << false;
        QTest::newRow("a web address") << QStringList{"https://example.com/a.mp3"} << copyOrMove << none << false;
        QTest::newRow("no addresses at all") << QStringList() << copyOrMove << none << false;
    }
    void dragIsTakenOnlyWithSomethingToAdd()
    {
        QFETCH(QStringList, dropped);
        QFETCH(Qt::DropActions, actions);
        QFETCH(Qt::KeyboardModifiers, keys);
        QFETCH(bool, accepted);
        for (const Target target : {Target::MainWindow, Target::PlaylistWindow}) {
            std::unique_ptr<QMimeData> data(urls(dropped));
            if (dropped.isEmpty())
                data->setText(root + "/music/a.mp3");
            const Dropped result = dragAndDrop(*player, target, *data, actions, keys);
            QCOMPARE(result.accepted, accepted);
            if (accepted)
                QCOMPARE(result.action, Qt::CopyAction);
            else
                QCOMPARE(player->entries(), QStringList{"old.mp3"});
        }
    }

    void aFolderWithoutTracksChangesNothing()
    {
        const std::unique_ptr<QMimeData> data(urls({"@/empty"}));
        QVERIFY(dragAndDrop(*player, Target::PlaylistWindow, *data).accepted);
        QCOMPARE(player->entries(), QStringList{"old.mp3"});
        QCOMPARE(player->selected(), 0);
    }

    // As with Load, a playlist file that cannot be read shows its error; the drop then
    // adds nothing, not even what came with it.
    void anUnreadablePlaylistShowsItsError()
    {
        const QString gone = root + "/lists/gone.m3u";
        QVERIFY(QFile::link(root + "/nowhere.m3u", gone));
        const std::unique_ptr<QMimeData> data(urls({"@/music/a.mp3", "@/lists/gone.m3u"}));

        QVERIFY(dragAndDrop(*player, Target::MainWindow, *data).accepted);
        const RecordingBoxes::Box error{Kind::DefaultError, "Cannot open file \"" + gone + "\". No such file or directory."};
        QCOMPARE(player->boxes.take(), QList<RecordingBoxes::Box>{error});
        QCOMPARE(player->entries(), QStringList{"old.mp3"});
        QCOMPARE(player->selected(), 0);
    }

    // What the command line names, with the name's own bytes: a name that is not UTF-8
    // (given as bytes or percent-encoded in a URI) keeps them, and a NUL is refused.
    void commandLineArgumentsKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("argument"); // "@" is the current folder
        QTest::addColumn<QByteArray>("path");     // "" for none
        QTest::newRow("a relative Windows-1251 name") << "\xcf\xe5.mp3"_qba
                                                      << "@/\xcf\xe5.mp3"_qba;
        QTest::newRow("dots resolved") << "./sub/../\xcf\xe5.mp3"_qba
                                       << "@/\xcf\xe5.mp3"_qba;
        QTest::newRow("a full path") << "/m/\xcf\xe5.mp3"_qba
                                     << "/m/\xcf\xe5.mp3"_qba;
        QTest::newRow("a URI") << "file:///m/%CF%E5%20x.mp3"_qba
                               << "/m/\xcf\xe5 x.mp3"_qba;
        QTest::newRow("a URI with %00") << "file:///m/a%00.mp3"_qba
                                        << ""_qba;
        QTest::newRow("empty: no file, not the current folder") << ""_qba
                                                                << ""_qba;
        QTest::newRow("a URI of a relative name") << "file:%CF%E5.mp3"_qba
                                                  << "@/\xcf\xe5.mp3"_qba;
    }
    // The program's arguments at its start: empty ones name nothing; a folder alone is the
    // folder command's (its MP3 files listed by name below FolderPath, the first played);
    // anything else is added as a drop adds it and the first of it plays.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folderPath");
        QTest::addColumn<QStringList>("entries"); // after "old.mp3"
        QTest::addColumn<QString>("played");      // "" for none
        QTest::newRow("an empty argument") << QStringList{""} << "" << QStringList{} << "";
        QTest::newRow("empty arguments beside a file")
            << QStringList{"", "@/music/a.mp3", ""} << "" << QStringList{"@/music/a.mp3"} << "@/music/a.mp3";
        QTest::newRow("a folder") << QStringList{"@/album"} << "@/album/" << QStringList{"01.mp3", "02.mp3", "10.mp3"}
                                  << "@/album/01.mp3";
        QTest::newRow("a folder named like a track")
            << QStringList{"@/folder.mp3"} << "@/folder.mp3/" << QStringList{"inner.mp3"} << "@/folder.mp3/inner.mp3";
        QTest::newRow("a folder as a URI") << QStringList{"file://@/album/"} << "@/album/"
                                           << QStringList{"01.mp3", "02.mp3", "10.mp3"} << "@/album/01.mp3";
        QTest::newRow("a folder beside a file") << QStringList{"@/music/a.mp3", "@/folder.mp3"} << ""
                                                << QStringList{"@/music/a.mp3", "@/folder.mp3/inner.mp3"} << "@/music/a.mp3";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folderPath);
        QFETCH(QStringList, entries);
        QFETCH(QString, played);
        for (QString &argument : arguments)
            argument = argument.startsWith("file://@/") ? "file://" + root + argument.mid(8) : path(argument);
        const bool folder = !folderPath.isEmpty();
        QStringList expected = folder ? QStringList{} : QStringList{"old.mp3"};
        for (const QString &entry : entries)
            expected << path(entry);

        orvik::desktop::playCommandLine(player->Form1()->control(), arguments);

        QCOMPARE(player->entries(), expected);
        QCOMPARE(player->Form1()->FolderPath, path(folderPath));
        QCOMPARE(player->device.openFile, path(played));
        QCOMPARE(player->device.mode(), played.isEmpty() ? orvik::MediaMode::NotOpen : orvik::MediaMode::Playing);
        QCOMPARE(player->boxes.take(), QList<RecordingBoxes::Box>{});
    }

    void commandLineArgumentsKeepTheirBytes()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QByteArray, path);
        const QString here = QFile::decodeName(QDir::currentPath().toUtf8());
        const QString got = orvik::desktop::pathOfArgument(orvik::decodeFileName(argument));
        QCOMPARE(orvik::encodeFileName(got), path.replace("@", here.toUtf8()));
    }
};

ORVIK_TEST_MAIN(FileDropTest)
#include "tst_filedrop.moc"
