// SPDX-License-Identifier: GPL-3.0-or-later
// Folder playback, the start-up scan, and loading and saving playlist files from the
// playlist window.
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QFile>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/FileName.h"

using namespace orvik::test;
using Kind = RecordingBoxes::Kind;

// Each test builds its own Player, handing it the names the start-up scan is to find, then queues
// the answers of the file and folder dialogs and presses a button or calls its handler. What comes
// out is read from the playlist's entries and selection, the boxes shown, the saved bytes and the
// file the recorded device was told to open. An answer has to be queued before the command that
// opens its dialog.
class FolderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Player> player;
    // One folder for the whole run, since all the tests run on one object: files written by one
    // test are still there in the next. A test that lists the top of this folder counts on no
    // other test having left an mp3 there before it.
    TempDir music;

private slots:
    // Runs after a failed test too, so no player outlives its test. The tests make their own
    // because their start-up files differ.
    void cleanup() { player.reset(); }

    void startUpListsTheCurrentDirectorysTracks()
    {
        // One name for each rule of the scan: capitals in the extension count and a hidden file is
        // listed, while another extension, a folder that ends in .mp3 and a track in a subfolder
        // are left out.
        player = std::make_unique<Player>(
            QStringList{"b.mp3", "A.MP3", ".hidden.mp3", "c.wav", "notes.txt", "folder.mp3/", "sub/d.mp3"});
        QCOMPARE(player->entries(), (QStringList{".hidden.mp3", "A.MP3", "b.mp3"}));
        QCOMPARE(player->selected(), -1);
        QVERIFY(player->device.calls.isEmpty());
        // With entries but no selection the numbers are padded to three places; the empty list of
        // the next test gives a bare "0/0".
        QCOMPARE(player->Form1()->CountTracks->caption(), QStringLiteral("  0/  3"));
        QVERIFY(player->Form1()->FolderPath.isEmpty());
        // Bare names open relative to the start-up folder.
        Player::click(player->Form1()->SpeedButton2);
        // Nothing was selected, so Play took the first entry.
        QCOMPARE(player->device.openFile, QStringLiteral(".hidden.mp3"));
    }

    void startUpElsewhereLeavesThePlaylistEmpty()
    {
        player = std::make_unique<Player>(QStringList{"readme.txt"});
        QVERIFY(player->entries().isEmpty());
        QCOMPARE(player->Form1()->CountTracks->caption(), QStringLiteral("0/0"));
    }

    void theFolderCommandListsTheFolderAndSelectsTheFirst()
    {
        // The track in the start folder has to be gone from the list once another folder is
        // chosen.
        player = std::make_unique<Player>(QStringList{"here.mp3"});
        for (const char *name : {"02 two.mp3", "01 one.mp3", "03 Three.Mp3", "cover.jpg"})
            music.write(name, "x");
        music.mkdir("album.mp3");
        player->dialogs.answerFolder(music.path());
        Player::click(player->Form1()->SpeedButton4);
        QCOMPARE(player->dialogs.folderCaptions, QStringList{"Выберите папку для воспроизведения"});
        QCOMPARE(player->entries(), (QStringList{"01 one.mp3", "02 two.mp3", "03 Three.Mp3"}));
        QCOMPARE(player->selected(), 0);
        // The path ends in a slash because it is put straight in front of the bare entry names
        // when a track opens.
        QCOMPARE(player->Form1()->FolderPath, music.path() + "/");
        QVERIFY(player->Form1()->TimerTimeShow->enabled());
        QVERIFY(player->device.calls.isEmpty()); // nothing starts
        Player::click(player->Form1()->SpeedButton2);
        QCOMPARE(player->device.openFile, music.file("01 one.mp3"));

        // Again on the same folder: the same list, not a doubled one.
        player->dialogs.answerFolder(music.path());
        player->Form1()->SpeedButton4Click();
        QCOMPARE(player->entries().size(), 3);
    }

    void aCancelledFolderDialogListsTheCurrentDirectory()
    {
        player = std::make_unique<Player>(QStringList{"here.mp3"});
        // A folder set beforehand, so that the empty path below shows the cancel cleared it.
        player->Form1()->FolderPath = "/somewhere/";
        player->Form1()->SpeedButton4Click(); // no answer: cancelled
        QVERIFY(player->Form1()->FolderPath.isEmpty());
        QCOMPARE(player->entries(), QStringList{"here.mp3"});
        // Unlike the start-up scan, which leaves the selection at -1, the command selects the
        // first track even when its dialog was cancelled.
        QCOMPARE(player->selected(), 0);
    }

    void aLongFolderPathIsKeptWhole()
    {
        player = std::make_unique<Player>();
        QString deep;
        // Each turn adds 26 characters, so 12 turns give 312. The length comes from many short
        // names because a single file name is limited far below that.
        while (deep.size() < 300)
            deep += QStringLiteral("a-rather-long-folder-name/");
        music.write(deep + "track.mp3", "x");
        // The last slash is cut off, as a dialog returns a folder without one; the command adds
        // its own.
        player->dialogs.answerFolder(music.file(deep.chopped(1)));
        player->Form1()->SpeedButton4Click();
        QVERIFY(player->Form1()->FolderPath.size() > 300);
        QCOMPARE(player->entries(), QStringList{"track.mp3"});
    }

    // A folder copied from an old disk, "Папка" in Windows-1251, as a dialog gives its
    // name back, read lossily: the command lists the folder of that name and plays from it.
    void aFolderWhoseNameIsNotUtf8IsListedAndPlays()
    {
        player = std::make_unique<Player>();
        const QByteArray folder = QFile::encodeName(music.path()) + "/\xcf\xe0\xef\xea\xe0";
        // Made with the system call because the bytes of this name would not survive a trip
        // through QString.
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        for (const QByteArray &track : {QByteArray("01.mp3"), QByteArray("\xcf\xe5\xf1\xed\xff.mp3")})
            QVERIFY(::close(::open((folder + '/' + track).constData(), O_WRONLY | O_CREAT, 0644)) == 0);
        // Decoding puts replacement characters where the bytes are not valid UTF-8, so this text
        // no longer spells the folder's real name. The command has to find the folder on the disk
        // all the same.
        player->dialogs.answerFolder(QString::fromUtf8(folder));
        player->Form1()->SpeedButton4Click();
        // Compared as bytes: the path kept by the form must lead back to the real name, not to the
        // replacement characters.
        QCOMPARE(orvik::encodeFileName(player->Form1()->FolderPath), folder + '/');
        QCOMPARE(player->entries().size(), 2);
        QCOMPARE(player->selected(), 0);
        Player::click(player->Form1()->SpeedButton3); // Next: the second, not UTF-8 either
        QCOMPARE(orvik::encodeFileName(player->device.openFile), folder + "/\xcf\xe5\xf1\xed\xff.mp3");
        QVERIFY(player->boxes().isEmpty());
        // Removed by its raw bytes, which std::filesystem passes on unchanged here.
        std::filesystem::remove_all(folder.toStdString());
    }

    void loadReplacesTheEntriesAndSaveWritesThemBack()
    {
        player = std::make_unique<Player>();
        // The line ends are mixed on purpose. "\r\n" is one break, but "\n\r" is two, so an empty
        // entry appears between b.mp3 and c.mp3; the last line counts without any break after it.
        const QString file = music.write("list.orv", "/m/a.mp3\r\nb.mp3\n\rc.mp3");
        player->setEntries({"x", "y"}, 1);
        player->dialogs.answerFile(file);
        Player::click(player->PlaylistF()->SpeedButton4);
        QCOMPARE(player->entries(), (QStringList{"/m/a.mp3", "b.mp3", "", "c.mp3"}));
        // Two entries became four, and a changed count drops the selection.
        QCOMPARE(player->selected(), -1);
        QCOMPARE(player->dialogs.fileRequests.last().filter,
                 QStringLiteral("Все плейлисты|*.orv;*.m3u;*.pls|Плейлист Orvik Media Player|*.orv|M3U плейлист|*.m3u"));

        const QString saved = music.file("saved.orv");
        player->dialogs.answerFile(saved);
        Player::click(player->PlaylistF()->SpeedButton5);
        // Bare names are saved as the paths they open: here, in the current folder.
        const QByteArray here = QFile::encodeName(QDir::currentPath());
        // The absolute path is written as it is, the empty entry stays an empty line, and the last
        // line ends in a break too.
        QCOMPARE(readAll(saved), "/m/a.mp3\r\n" + here + "/b.mp3\r\n\r\n" + here + "/c.mp3\r\n");
        const auto &save = player->dialogs.fileRequests.last();
        QCOMPARE(save.mode, orvik::FileDialogRequest::Mode::Save);
        QCOMPARE(save.filter, QStringLiteral("Плейлист Orvik Media Player|*.orv|M3U плейлист|*.m3u"));
        QCOMPARE(save.defaultSuffix, QStringLiteral("orv"));
    }

    void aLoadWithTheSameCountKeepsTheSelection()
    {
        player = std::make_unique<Player>();
        // The break after the last line adds no fourth entry, so the count stays at three and the
        // selection at 2 survives.
        const QString file = music.write("three.orv", "1\r\n2\r\n3\r\n");
        player->setEntries({"a", "b", "c"}, 2);
        player->dialogs.answerFile(file);
        player->PlaylistF()->SpeedButton4Click();
        QCOMPARE(player->entries(), (QStringList{"1", "2", "3"}));
        QCOMPARE(player->selected(), 2);
    }

    void aMissingFileGivesTheOpenErrorAndKeepsTheList()
    {
        player = std::make_unique<Player>();
        player->setEntries({"a"}, 0);
        const QString missing = music.file("missing.orv");
        player->dialogs.answerFile(missing);
        Player::click(player->PlaylistF()->SpeedButton4);
        QCOMPARE(player->boxes(),
                 (QList<RecordingBoxes::Box>{
                     {Kind::DefaultError, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing)}}));
        QCOMPARE(player->entries(), QStringList{"a"});
        QCOMPARE(player->selected(), 0);
    }

    void aFailedSaveShowsItsErrorAndKeepsTheOldFile()
    {
        player = std::make_unique<Player>();
        player->setEntries({"a", "b"});
        // The folder "nowhere" is never made, so the file cannot be created.
        const QString target = music.file("nowhere/list.orv");
        player->dialogs.answerFile(target);
        Player::click(player->PlaylistF()->SpeedButton5);
        const auto shown = player->boxes();
        QCOMPARE(shown.size(), 1);
        // Only the start of the message is compared; the system's reason after it is left open.
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target)), qPrintable(shown[0].text));
        QVERIFY(!QFile::exists(target));
    }

    void playingAnEntryOfALoadedListUsesItsFullPath()
    {
        player = std::make_unique<Player>();
        // A prefix from an earlier scan, which must not end up in front of the loaded entry.
        player->Form1()->FolderPath = "/scanned/folder/";
        const QString file = music.write("list.m3u", "#EXTM3U\n#EXTINF:1,x\nsong.mp3\n");
        player->dialogs.answerFile(file);
        player->PlaylistF()->SpeedButton4Click();
        // The lines that start with # are no entries, and a bare name in an m3u is taken from the
        // folder of the list. In the .orv list loaded above, "b.mp3" stayed bare.
        QCOMPARE(player->entries(), QStringList{music.file("song.mp3")});
        player->Form1()->N7->trigger();
        QCOMPARE(player->device.openFile, music.file("song.mp3"));
    }

    void aFolderSavedAnywhereOpensItsFilesAfterARestart_data()
    {
        // The list is saved away from its tracks in three types, and once beside them, where a
        // bare name would be enough to find them.
        QTest::addColumn<QString>("name");
        QTest::newRow("own type") << "elsewhere/list.orv";
        QTest::newRow("m3u") << "elsewhere/list.m3u";
        QTest::newRow("pls") << "elsewhere/list.pls";
        QTest::newRow("m3u beside the music") << "Музыка/list.m3u";
    }

    void aFolderSavedAnywhereOpensItsFilesAfterARestart()
    {
        QFETCH(QString, name);

        const QStringList names{"01 one.mp3", "02 two.mp3", "Кино - Группа крови.mp3"};
        for (const QString &track : names)
            music.write("Музыка/" + track, "x");
        player = std::make_unique<Player>(QStringList{"here.mp3"});
        player->dialogs.answerFolder(music.file("Музыка"));
        player->Form1()->SpeedButton4Click();
        QCOMPARE(player->entries(), names);
        const QString list = music.file(name);
        // Saving into a folder that does not exist ends in an error box, so the folder is made
        // first.
        QDir().mkpath(QFileInfo(list).path());
        player->dialogs.answerFile(list);
        Player::click(player->PlaylistF()->SpeedButton5);
        QVERIFY(player->boxes().isEmpty());

        // The windows made again: the folder prefix is gone, and so is the start folder.
        player.reset();
        player = std::make_unique<Player>();
        QVERIFY(player->Form1()->FolderPath.isEmpty());
        player->dialogs.answerFile(list);
        Player::click(player->PlaylistF()->SpeedButton4);
        QCOMPARE(player->entries().size(), names.size());
        // Each entry is selected and played in turn, since one wrong path among good ones would
        // not show in the count.
        for (int i = 0; i < names.size(); ++i) {
            player->PlaylistF()->ListBox1->setItemIndex(i);
            player->Form1()->N7->trigger();
            QCOMPARE(player->device.openFile, music.file("Музыка/" + names[i]));
        }
        QVERIFY(player->boxes().isEmpty());
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
ORVIK_TEST_MAIN(FolderTest)
#include "tst_folder.moc"
