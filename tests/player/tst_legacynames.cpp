// SPDX-License-Identifier: GPL-3.0-or-later
// A track whose name is not UTF-8 ("Песня.mp3" in Windows-1251 bytes, as files copied
// from old Windows disks are named), through everything the user does with it: the
// start-up scan lists it, Enter plays it (sound from SDL's disk driver), the information
// dialog shows its tags, and a saved playlist holds its bytes and opens it again.
#include "RecordingBoxes.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "TestMain.h"

#include "forms/Forms.h"
#include "forms/InfoForm.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/FileName.h"
#include "toolkit/Label.h"
#include "toolkit/media/AudioDevice.h"

#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using namespace orvik::test;

namespace {
const QByteArray kName = "\xcf\xe5\xf1\xed\xff.mp3"; // "Песня.mp3" in Windows-1251
} // namespace

class LegacyNamesTest : public QObject {
    Q_OBJECT
    TempDir dir;
    QByteArray music;  // the folder's bytes
    QString previous;
    std::unique_ptr<orvik::AudioDevice> device;
    RecordingBoxes boxes;
    ScriptedDialogs dialogs;

    QString output() const { return dir.file("out.raw"); }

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
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1, Qt::Key_Return);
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
        createForms({*device, *device, boxes, dialogs});
        Form1->show();
    }

    void cleanupTestCase()
    {
        destroyForms();
        device.reset();
        QDir::setCurrent(previous);
        // QTemporaryDir cannot name these to remove them.
        ::unlink((music + '/' + kName).constData());
    }

    void theScanListsItAndEnterPlaysIt()
    {
        const QString entry = orvik::decodeFileName(kName);
        QCOMPARE(PlaylistF->ListBox1->items(), QStringList{entry});
        QCOMPARE(orvik::encodeFileName(entry), kName);
        enterAndListen();
    }

    void theInformationDialogShowsItsTags()
    {
        QStringList shown;
        QTimer::singleShot(0, InfoF, [&] {
            shown = QStringList{InfoF->iTitle->caption(), InfoF->iArtist->caption()};
            InfoF->Button1->click();
        });
        Form1->Label1Click();
        QCOMPARE(shown, (QStringList{"Song", "Singer"}));
    }

    void aSavedPlaylistHoldsItsBytesAndOpensItAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("line");
        // The own type writes the full path as it is; M3U a line that reads back whatever
        // the reader takes bytes that are not UTF-8 for.
        QTest::newRow("own type") << "list.orv" << music + '/' + kName + "\r\n";
        QTest::newRow("m3u elsewhere") << "lists/list.m3u" << "file://" + music + "/%CF%E5%F1%ED%FF.mp3\r\n";
    }

    void aSavedPlaylistHoldsItsBytesAndOpensItAgain()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, line);

        const QString list = dir.write(name);
        dialogs.answerFile(list);
        PlaylistF->SpeedButton5Click();
        QCOMPARE(readAll(list), line);

        PlaylistF->ListBox1->clear();
        dialogs.answerFile(list);
        PlaylistF->SpeedButton4Click();
        QCOMPARE(PlaylistF->ListBox1->count(), 1);
        QCOMPARE(orvik::encodeFileName(PlaylistF->ListBox1->item(0)), music + '/' + kName);
        Form1->N8Click();
        PlaylistF->ListBox1->setItemIndex(0);
        enterAndListen();
    }
};

ORVIK_TEST_MAIN(LegacyNamesTest)
#include "tst_legacynames.moc"
