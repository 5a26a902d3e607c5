// SPDX-License-Identifier: GPL-3.0-or-later
// A track whose name is not UTF-8 ("Песня.mp3" in Windows-1251 bytes, as files copied
// from old Windows disks are named), through everything the user does with it: the
// start-up scan lists it, Enter plays it (sound from SDL's disk driver), the information
// dialog shows its tags, and a saved playlist holds its bytes and opens it again.
#include "RecordingBoxes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestMain.h"

#include "forms/InfoForm.h"
#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ErrorHandler.h"
#include "device/FileName.h"
#include "toolkit/Label.h"
#include "toolkit/ListReading.h"
#include "media/AudioDevice.h"

#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik::test;

namespace {
const QByteArray kName = "\xcf\xe5\xf1\xed\xff.mp3";     // "Песня.mp3" in Windows-1251
const QByteArray kFolder = "\xcf\xe0\xef\xea\xe0";       // "Папка"
const QByteArray kList = "\xd1\xef\xe8\xf1\xee\xea.orv"; // "Список.orv"

// A name as Qt's file dialogs read it from the folder and give it back: every byte that
// is not UTF-8 turned into U+FFFD.
QString asQtReadsIt(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArray readRaw(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

// The entries of folder, hidden ones (a save's temporary file) too. QDir would look at
// each by its name read lossily, which names nothing.
int filesIn(const QByteArray &folder)
{
    int count = 0;
    DIR *dir = ::opendir(folder.constData());
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr)
        count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    if (dir)
        ::closedir(dir);
    return count;
}
} // namespace

class LegacyNamesTest : public QObject {
    Q_OBJECT
    TempDir dir;
    QByteArray music; // the folder's bytes
    QString previous;
    std::unique_ptr<orvik::AudioDevice> device;
    RecordingBoxes boxes;
    ScriptedDialogs dialogs;
    orvik::ListReading listReading;
    std::unique_ptr<orvik::PlayerWindows> windows;

    QString output() const { return dir.file("out.raw"); }
    QByteArray lists() const { return QFile::encodeName(dir.path()) + '/' + kFolder; }
    QByteArray twins() const { return QFile::encodeName(dir.path()) + "/twins"; }

    // Whether the disk driver has written sound (not silence) since offset.
    bool soundSince(qint64 offset) const
    {
        QFile f(output());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
            return false;
        const QByteArray bytes = f.readAll();
        const auto *samples = reinterpret_cast<const float *>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size() / qsizetype(sizeof(float)); ++i)
            if (std::abs(samples[i]) > 0.05f)
                return true;
        return false;
    }

    // Plays the selected entry with Enter and waits for its sound.
    void enterAndListen()
    {
        const qint64 from = QFileInfo(output()).size();
        windows->Form1()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(windows->Form1()));
        QTest::keyClick(windows->Form1(), Qt::Key_Return);
        QCOMPARE(device->mode(), orvik::MediaMode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(soundSince(from), 5000);
        QVERIFY(boxes.shown.isEmpty());
    }

private slots:
    void initTestCase()
    {
        music = QFile::encodeName(dir.mkdir("music"));
        const QString wav = dir.file("tone.wav"), mp3 = dir.file("tone.mp3");
        QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", wav, "synth", "3", "sine", "440", "vol", "0.5"}), 0);
        QCOMPARE(QProcess::execute("lame", {"--quiet", "--add-id3v2", "--tt", "Song", "--ta", "Singer", wav, mp3}), 0);
        QVERIFY(QFile::rename(mp3, QFile::decodeName(music) + "/plain.mp3"));
        // The name is made from its bytes: QFile would turn them into other ones.
        QCOMPARE(::rename(QFile::encodeName(dir.file("music/plain.mp3")).constData(), (music + '/' + kName).constData()), 0);

        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output()));
        qputenv("SDL_DISKAUDIODELAY", "1");
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QFile::decodeName(music)));
        device = orvik::createAudioDevice();
        windows = std::make_unique<orvik::PlayerWindows>(orvik::PlayerServices{*device, *device, boxes, dialogs, listReading});
        windows->Form1()->show();
    }

    void cleanupTestCase()
    {
        windows.reset();
        device.reset();
        QDir::setCurrent(previous);
        // QTemporaryDir cannot name these to remove them.
        ::unlink((music + '/' + kName).constData());
        for (const QByteArray &folder : {lists(), twins()})
            std::filesystem::remove_all(folder.toStdString());
    }

    void theScanListsItAndEnterPlaysIt()
    {
        const QString entry = orvik::decodeFileName(kName);
        QCOMPARE(windows->PlaylistF()->ListBox1->items(), QStringList{entry});
        QCOMPARE(orvik::encodeFileName(entry), kName);
        enterAndListen();
    }

    void theInformationDialogShowsItsTags()
    {
        QStringList shown;
        QTimer::singleShot(0, windows->InfoF(), [&] {
            shown = QStringList{windows->InfoF()->iTitle->caption(), windows->InfoF()->iArtist->caption()};
            windows->InfoF()->Button1->click();
        });
        windows->Form1()->Label1Click();
        QCOMPARE(shown, (QStringList{"Song", "Singer"}));
    }

    // The list's row and the information dialog's path read "Песня.mp3", as its tags
    // would: the row is drawn as a list of that text draws it, and the path is that text.
    void theListAndTheInformationDialogShowTheNameReadable()
    {
        const QString readable = QStringLiteral("Песня.mp3");
        windows->PlaylistF()->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows->PlaylistF()));
        orvik::PlaylistBox *list = windows->PlaylistF()->ListBox1;
        QStringListModel reference({readable});
        QListView drawn(windows->PlaylistF());
        drawn.setModel(&reference);
        drawn.setGeometry(list->geometry());
        drawn.setFont(list->font());
        drawn.setFocusPolicy(Qt::NoFocus);
        list->clearFocus();
        list->setItemIndex(-1);
        drawn.show();
        QCOMPARE(list->viewport()->grab().toImage(), drawn.viewport()->grab().toImage());
        drawn.hide();
        list->setItemIndex(0);

        QString path;
        QTimer::singleShot(0, windows->InfoF(), [&] {
            path = windows->InfoF()->iName->text();
            windows->InfoF()->Button1->click();
        });
        windows->Form1()->Label1Click();
        QCOMPARE(path, readable); // the start-up scan's bare name
        // And the file is still its own bytes: it plays.
        windows->Form1()->N8Click();
        enterAndListen();
    }

    void aSavedPlaylistHoldsItsBytesAndOpensItAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("line");
        // The own type writes the full path as it is; M3U a line that reads back whatever
        // the reader takes bytes that are not UTF-8 for.
        QTest::newRow("own type") << "list.orv" << music + '/' + kName + "\r\n";
        QTest::newRow("m3u elsewhere") << "lists/list.m3u"
                                       << "file://" + music + "/%CF%E5%F1%ED%FF.mp3\r\n";
    }

    void aSavedPlaylistHoldsItsBytesAndOpensItAgain()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, line);

        const QString list = dir.write(name);
        dialogs.answerFile(list);
        windows->PlaylistF()->SpeedButton5Click();
        QCOMPARE(readAll(list), line);

        windows->PlaylistF()->ListBox1->clear();
        dialogs.answerFile(list);
        windows->PlaylistF()->SpeedButton4Click();
        QCOMPARE(windows->PlaylistF()->ListBox1->count(), 1);
        QCOMPARE(orvik::encodeFileName(windows->PlaylistF()->ListBox1->item(0)), music + '/' + kName);
        windows->Form1()->N8Click();
        windows->PlaylistF()->ListBox1->setItemIndex(0);
        enterAndListen();
    }

    // Qt's file dialogs give the name back as they read it, lossily; each command then
    // works on the file of that name in its folder (also in a folder of such a name).
    void whatTheDialogsGiveNamesTheFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Open plays it") << "open";
        QTest::newRow("Add lists it") << "add";
        QTest::newRow("Load reads a list so named, in a folder so named") << "load";
        QTest::newRow("Save replaces that list") << "save";
    }
    void whatTheDialogsGiveNamesTheFile()
    {
        QFETCH(QString, command);
        const QByteArray track = music + '/' + kName;
        const QByteArray list = lists() + '/' + kList;
        QVERIFY(::mkdir(lists().constData(), 0755) == 0 || errno == EEXIST);
        QVERIFY(writeRaw(list, track + "\r\n"));
        windows->Form1()->N8Click();
        windows->PlaylistF()->ListBox1->assign({"/m/other.mp3"});
        boxes.shown.clear();

        dialogs.answerFile(asQtReadsIt(command == "load" || command == "save" ? list : track));
        if (command == "open") {
            windows->Form1()->OpenBClick();
            QCOMPARE(device->mode(), orvik::MediaMode::Playing);
            QCOMPARE(device->fileName(), orvik::decodeFileName(track));
        } else if (command == "add") {
            windows->PlaylistF()->SpeedButton3Click();
        } else if (command == "load") {
            windows->PlaylistF()->SpeedButton4Click();
        } else {
            windows->PlaylistF()->ListBox1->assign({"/m/saved.mp3"});
            windows->PlaylistF()->SpeedButton5Click();
            QCOMPARE(readRaw(list), "/m/saved.mp3\r\n");
            QCOMPARE(filesIn(lists()), 1);
        }
        if (command != "save")
            QCOMPARE(windows->PlaylistF()->ListBox1->items().last(), orvik::decodeFileName(track));
        QVERIFY(boxes.shown.isEmpty());
    }

    // Two names that read the same way lossily: the dialog's answer could be either, and
    // the player takes neither. Open fails as for a missing file; Save writes nothing.
    void aNameThatCouldBeEitherOfTwoFilesIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("suffix");
        QTest::newRow("Open") << "open" << QByteArray(".mp3");
        QTest::newRow("Load") << "load" << QByteArray(".orv");
        QTest::newRow("Save") << "save" << QByteArray(".orv");
    }
    void aNameThatCouldBeEitherOfTwoFilesIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, suffix);
        const QByteArray folder = twins() + '/' + command.toLatin1();
        QVERIFY(std::filesystem::create_directories(folder.toStdString()));
        const QByteArray first = folder + "/\xcf\xe5" + suffix, second = folder + "/\xd0\xe5" + suffix;
        const QByteArray content = readRaw(music + '/' + kName);
        for (const QByteArray &twin : {first, second})
            QVERIFY(writeRaw(twin, suffix == ".mp3" ? content : QByteArray("/m/a.mp3\r\n")));
        const QString shown = asQtReadsIt(first);
        QCOMPARE(asQtReadsIt(second), shown);
        windows->Form1()->N8Click();
        windows->PlaylistF()->ListBox1->assign({"/m/kept.mp3"});
        boxes.shown.clear();

        dialogs.answerFile(shown);
        RecordingBoxes::Box expected;
        if (command == "open") {
            windows->Form1()->OpenBClick();
            expected = {RecordingBoxes::Kind::Message, QStringLiteral("Невозможно воспроизвести файл ") + shown};
        } else {
            orvik::ErrorHandler::run([&] {
                if (command == "load")
                    windows->PlaylistF()->SpeedButton4Click();
                else
                    windows->PlaylistF()->SpeedButton5Click();
            });
            const QString reason = command == "load" ? "No such file or directory" : "File exists";
            const QString what = command == "load" ? "open" : "create";
            expected = {RecordingBoxes::Kind::DefaultError,
                        QStringLiteral("Cannot %1 file \"%2\". %3.").arg(what, shown, reason)};
            QCOMPARE(windows->PlaylistF()->ListBox1->items(), QStringList{"/m/kept.mp3"});
        }
        QCOMPARE(boxes.take(), QList<RecordingBoxes::Box>{expected});
        QCOMPARE(filesIn(folder), 2);
        for (const QByteArray &twin : {first, second})
            QCOMPARE(readRaw(twin), suffix == ".mp3" ? content : QByteArray("/m/a.mp3\r\n"));
    }
};

ORVIK_TEST_MAIN(LegacyNamesTest)
#include "tst_legacynames.moc"
