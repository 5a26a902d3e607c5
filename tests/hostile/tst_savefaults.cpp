// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the playlist where the file system will not take it: a full disk, a folder that
// cannot be written, a file that cannot be replaced. Each save shows the playlist file's
// error in the default error box and leaves the file that was there byte for byte, with
// nothing beside it and the list unchanged. As root, whom permissions do not stop,
// read-only mounts stand in for them.
#include "RealPlayer.h"
#include "TestMain.h"

#include "forms/PlaylistForm.h"
#include "toolkit/PlaylistFiles.h"

#include <QDir>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik::test;

namespace {

enum class Fault { FullDisk, FolderNotWritable, FileReadOnly };

const QByteArray kOldBytes = "/music/old 1.mp3\r\n/music/old 2.mp3\r\n";

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isRoot() { return ::geteuid() == 0; }

} // namespace

class SaveFaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<RealPlayer> player;
    std::unique_ptr<TempDir> dir;
    QList<std::function<void()>> undo; // newest first: unmounts and permissions

    QByteArray raw(const QString &path) const { return QFile::encodeName(path); }

    // A tmpfs of `size` at a new folder `name`; false when this process may not mount.
    bool mountTmpfs(const QString &name, const char *size)
    {
        const QString folder = dir->mkdir(name);
        if (::mount("tmpfs", raw(folder).constData(), "tmpfs", 0, size) != 0)
            return false;
        undo.prepend([this, folder] { ::umount2(raw(folder).constData(), MNT_DETACH); });
        return true;
    }
    bool remountReadOnly(const QString &target, unsigned long bind)
    {
        return ::mount(nullptr, raw(target).constData(), nullptr, MS_REMOUNT | MS_RDONLY | bind, nullptr) == 0;
    }
    void chmodUntilCleanup(const QString &path, mode_t mode)
    {
        struct stat before {};
        QVERIFY(::stat(raw(path).constData(), &before) == 0);
        QVERIFY(::chmod(raw(path).constData(), mode) == 0);
        undo.prepend([this, path, before] { ::chmod(raw(path).constData(), before.st_mode & 07777); });
    }

    static QStringList listing(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase() { player = std::make_unique<RealPlayer>(); }
    void cleanupTestCase() { player.reset(); }
    void init() { dir = std::make_unique<TempDir>(); }
    void cleanup()
    {
        for (const auto &step : std::as_const(undo))
            step();
        undo.clear();
        dir.reset();
    }

    void failedSaveShowsTheErrorAndKeepsTheOldFile_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("full disk") << Fault::FullDisk;
        QTest::newRow("folder without write permission") << Fault::FolderNotWritable;
        QTest::newRow("read-only file") << Fault::FileReadOnly;
    }

    void failedSaveShowsTheErrorAndKeepsTheOldFile()
    {
        QFETCH(Fault, fault);
        QString folder = dir->mkdir("lists");
        if (fault == Fault::FullDisk || (fault == Fault::FolderNotWritable && isRoot())) {
            if (!mountTmpfs("lists", "size=16k"))
                QSKIP(qPrintable("A small tmpfs cannot be mounted here: " + systemText(errno)));
        }
        const QString path = QDir(folder).filePath("list.orv");
        dir->write("lists/list.orv", kOldBytes);

        QString expected;
        switch (fault) {
        case Fault::FullDisk: {
            // Whatever room is left goes to a filler, so the first block of the new file fails.
            QFile filler(QDir(folder).filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'f');
            while (filler.write(block) == block.size()) {
            }
            filler.close();
            expected = QStringLiteral("Stream write error.");
            break;
        }
        case Fault::FolderNotWritable:
            if (isRoot())
                QVERIFY2(remountReadOnly(folder, 0), qPrintable(systemText(errno)));
            else
                chmodUntilCleanup(folder, 0555);
            expected = QStringLiteral("Cannot create file \"%1\". %2.").arg(path, systemText(isRoot() ? EROFS : EACCES));
            break;
        case Fault::FileReadOnly:
            if (isRoot()) {
                // The file mounted over itself, read-only: root cannot write it either.
                if (::mount(raw(path).constData(), raw(path).constData(), nullptr, MS_BIND, nullptr) != 0)
                    QSKIP(qPrintable("A file cannot be bind-mounted here: " + systemText(errno)));
                undo.prepend([this, path] { ::umount2(raw(path).constData(), MNT_DETACH); });
                QVERIFY2(remountReadOnly(path, MS_BIND), qPrintable(systemText(errno)));
            } else {
                chmodUntilCleanup(path, 0444);
            }
            expected = QStringLiteral("Cannot create file \"%1\". %2.").arg(path, systemText(isRoot() ? EROFS : EACCES));
            break;
        }
        const QStringList before = listing(folder);

        // Far more than the disk's 16 KB.
        QStringList entries;
        for (int i = 0; i < 500; ++i)
            entries << QStringLiteral("/music/a folder with a long name/track %1.mp3").arg(i);
        player->setEntries(entries, 3);
        player->dialogs.answerFile(path);
        player->PlaylistF()->SpeedButton5->click();

        QCOMPARE(player->boxes(), QList<RecordingBoxes::Box>({{RecordingBoxes::Kind::DefaultError, expected}}));
        QCOMPARE(readAll(path), kOldBytes);
        QCOMPARE(listing(folder), before);
        QCOMPARE(player->entries(), entries);
        QCOMPARE(player->PlaylistF()->ListBox1->itemIndex(), 3);
    }

    // Names may hold line ends (a file manager makes them): M3U and PLS save them as URIs
    // that load back as the same names; the own format, which holds each entry as it is on
    // a line, saves the rest and names the rows it could not write.
    void namesWithLineEndsAreSavedOrNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box"); // "%1": the file's full path; empty: none
        QTest::newRow("M3U") << QStringLiteral("list.m3u") << QString();
        QTest::newRow("PLS") << QStringLiteral("list.pls") << QString();
        QTest::newRow("own type") << QStringLiteral("list.orv")
                                  << QStringLiteral("Не удалось записать в файл \"%1\" записи № 6, 12: в этом формате имя "
                                                    "не может содержать перевод строки.");
    }
    void namesWithLineEndsAreSavedOrNamed()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        QStringList entries;
        for (int i = 0; i < 16; ++i)
            entries << dir->file(QStringLiteral("track %1.mp3").arg(i));
        entries[5] = dir->file(QStringLiteral("two\nlines.mp3"));
        entries[11] = dir->file(QStringLiteral("carriage\rreturn.mp3"));
        player->setEntries(entries, 3);
        const QString path = dir->file(name);
        player->dialogs.answerFile(path);
        player->PlaylistF()->SpeedButton5->click();

        QStringList saved = entries;
        QList<RecordingBoxes::Box> boxes;
        if (!box.isEmpty()) {
            saved.removeAt(11);
            saved.removeAt(5);
            boxes << RecordingBoxes::Box{RecordingBoxes::Kind::DefaultError, box.arg(path)};
        }
        QCOMPARE(player->boxes(), boxes);
        QCOMPARE(orvik::loadPlaylistFile(path), saved);
        QCOMPARE(player->entries(), entries);
    }
};

ORVIK_TEST_MAIN(SaveFaultsTest)
#include "tst_savefaults.moc"
