// SPDX-License-Identifier: GPL-3.0-or-later
// A track whose name is not UTF-8 ("Песня.mp3" in Windows-1251 bytes, as files copied
// from old Windows disks are named), through everything the user does with it: the
// start-up scan lists it, Enter plays it (sound from SDL's disk driver), the information
// dialog shows its tags, the title and the boxes read it, and a saved playlist holds its
// bytes and opens it again.
#include "RecordingBoxes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestMain.h"

#include "forms/InfoForm.h"
#include "forms/PlayerWindows.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "formats/Product.h"
#include "toolkit/Application.h"
#include "toolkit/ErrorHandler.h"
#include "device/FileName.h"
#include "toolkit/Label.h"
#include "toolkit/ListReading.h"
#include "toolkit/MessageBoxes.h"
#include "media/AudioDevice.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <functional>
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

// The player's boxes, recorded and answered at once; while onScreen is set, each is shown
// by the player's own boxes as well, for a test to read it on the screen.
class Boxes final : public orvik::MessageBoxes {
public:
    void defaultError(const QString &text) override
    {
        recorded.defaultError(text);
        if (onScreen)
            real.defaultError(text);
    }
    void message(const QString &text) override
    {
        recorded.message(text);
        if (onScreen)
            real.message(text);
    }
    void errorBox(const QString &text) override
    {
        recorded.errorBox(text);
        if (onScreen)
            real.errorBox(text);
    }

    RecordingBoxes recorded;
    orvik::QtMessageBoxes real;
    bool onScreen = false;
};

// Cyrillic text in Windows-1251 bytes, as an old Windows disk names its files.
QByteArray windows1251(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? char(u) : u == u'Ё' ? '\xa8' : u == u'ё' ? '\xb8' : char(0xC0 + (u - u'А'));
    }
    return bytes;
}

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
    Boxes boxes;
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

    // The picture of the box that raise() makes the player show, on the screen; the box is
    // then answered.
    QImage boxRaisedBy(const std::function<void()> &raise)
    {
        QImage picture;
        QTimer::singleShot(0, [&] {
            QWidget *box = nullptr;
            if (QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 5000)) {
                if (QTest::qWaitForWindowExposed(box))
                    picture = box->grab().toImage();
                box->close();
            }
        });
        boxes.onScreen = true;
        raise();
        boxes.onScreen = false;
        return picture;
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
        QVERIFY(boxes.recorded.shown.isEmpty());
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

    // The title, its marquee and the box of a file that cannot play read the name as its
    // twin named in UTF-8 does, pixel for pixel: the box that Play raises, then the title
    // label after three turns of the marquee.
    void theTitleAndTheFailureBoxReadTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short: the title stands") << QStringLiteral("Плохой.mp3");
        QTest::newRow("long: the title runs") << QStringLiteral("Очень длинное название плохой песни из старого сборника.mp3");
    }
    void theTitleAndTheFailureBoxReadTheName()
    {
        QFETCH(QString, name);
        struct Shown {
            QImage box, title;
            QString windowTitle;
        };
        const auto playAndLook = [&](const QByteArray &bytes) {
            Shown shown;
            // In the start-up folder, listed by its bare name as the start-up scan lists it.
            const QByteArray path = music + '/' + bytes;
            if (!writeRaw(path, QByteArray(8192, 'x'))) // not audio: Play raises its box
                return shown;
            windows->Form1()->N8Click();
            // A box's caption is the title, which the marquee before may have left running.
            orvik::Application::setTitle(QString::fromUtf8(orvik::product::kApplicationTitle));
            windows->PlaylistF()->ListBox1->assign({orvik::decodeFileName(bytes)});
            windows->PlaylistF()->ListBox1->setItemIndex(0);
            shown.box = boxRaisedBy([&] { windows->Form1()->N7Click(); });
            for (int turn = 0; turn < 3 && windows->Form1()->Timer2->enabled(); ++turn)
                windows->Form1()->Timer2Timer();
            shown.title = windows->Form1()->Label1->grab().toImage();
            shown.windowTitle = windows->Form1()->windowTitle();
            ::unlink(path.constData());
            return shown;
        };
        const QStringList listed = windows->PlaylistF()->ListBox1->items();
        const Shown legacy = playAndLook(windows1251(name));
        const bool running = windows->Form1()->Timer2->enabled();
        const Shown utf8 = playAndLook(name.toUtf8());
        windows->PlaylistF()->ListBox1->assign(listed);
        QCOMPARE(running, name.size() > 20);
        const QList<RecordingBoxes::Box> recorded = boxes.recorded.take();
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded[0].text, QStringLiteral("Невозможно воспроизвести файл ") + name);
        QVERIFY(!utf8.box.isNull() && !utf8.title.isNull());
        QVERIFY(legacy.box == utf8.box);
        QVERIFY(legacy.title == utf8.title);
        QCOMPARE(legacy.windowTitle, utf8.windowTitle);
    }

    // A playlist that cannot be read is named in its box as the list would name it: the box
    // for a Windows-1251 name is the box for its twin named in UTF-8.
    void aListThatCannotBeReadIsNamedReadable()
    {
        const QString name = QStringLiteral("Пропавший список.orv");
        const auto loadAndLook = [&](const QByteArray &bytes) {
            // Gone from its folder since it was chosen.
            dialogs.answerFile(orvik::decodeFileName(QFile::encodeName(dir.path()) + '/' + bytes));
            return boxRaisedBy([&] { orvik::ErrorHandler::run([&] { windows->PlaylistF()->SpeedButton4Click(); }); });
        };
        const QImage legacy = loadAndLook(windows1251(name));
        const QImage utf8 = loadAndLook(name.toUtf8());
        const QList<RecordingBoxes::Box> recorded = boxes.recorded.take();
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded[0],
                 (RecordingBoxes::Box{
                     RecordingBoxes::Kind::DefaultError,
                     QStringLiteral("Cannot open file \"%1/%2\". No such file or directory.").arg(dir.path(), name)}));
        QVERIFY(!utf8.isNull());
        QVERIFY(legacy == utf8);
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
        boxes.recorded.shown.clear();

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
        QVERIFY(boxes.recorded.shown.isEmpty());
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
        boxes.recorded.shown.clear();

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
        QCOMPARE(boxes.recorded.take(), QList<RecordingBoxes::Box>{expected});
        QCOMPARE(filesIn(folder), 2);
        for (const QByteArray &twin : {first, second})
            QCOMPARE(readRaw(twin), suffix == ".mp3" ? content : QByteArray("/m/a.mp3\r\n"));
    }
};

ORVIK_TEST_MAIN(LegacyNamesTest)
#include "tst_legacynames.moc"
