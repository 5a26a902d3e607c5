// SPDX-License-Identifier: GPL-3.0-or-later
// Files that users point the player at by mistake or that arrive damaged: each is opened
// through the playlist and the real audio device, and either plays (to its end) or gives
// the failed-open message, within a second and without taking the player down. The tag
// readers of the information dialog read each of them the same way, and a playlist load
// from what is no file fails without touching the list.
#include "MediaBytes.h"
#include "RealPlayer.h"
#include "TestMain.h"

#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/TagReaders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik::test;

namespace {

enum class Outcome { Plays, FailsToOpen, Either };

// A name that is not valid UTF-8, as a Windows-1251 file copied from an old disk has.
const QByteArray kCp1251Name = "\xcf\xe5\xf1\xed\xff \xff.wav";

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

class HostileMediaTest : public QObject {
    Q_OBJECT
    TempDir dir;
    std::unique_ptr<RealPlayer> player;

    static bool run(const QString &program, const QStringList &args) { return QProcess::execute(program, args) == 0; }

    // The path of a fixture, as the playlist holds it.
    QString pathOf(const QByteArray &name) const { return dir.path() + '/' + QFile::decodeName(name); }
    QByteArray rawPath(const QByteArray &name) const { return QFile::encodeName(dir.path()) + '/' + name; }

    void fifo(const QByteArray &name) const { QVERIFY(::mkfifo(rawPath(name).constData(), 0644) == 0); }

    // Ends the track that plays (or has ended) as the one-second tick would.
    void tick()
    {
        orvik::ErrorHandler::run([this] { player->Form1()->Timer1Timer(); });
    }

private slots:
    void initTestCase()
    {
        // Short, so that a file that plays is heard to its end in a moment.
        QVERIFY(run("sox", {"-n", "-r", "44100", "-c", "2", dir.file("tone.wav"), "synth", "0.6", "sine", "440"}));
        QVERIFY(run("lame", {"--quiet", dir.file("tone.wav"), dir.file("tone.mp3")}));
        const QByteArray mp3 = readAll(dir.file("tone.mp3"));
        // Half way through the file and 100 bytes into a frame of 417 or 418 bytes.
        const qsizetype frame = mp3.indexOf("\xff\xfb", mp3.size() / 2);
        QVERIFY(frame > 0);
        dir.write("cut.mp3", mp3.left(frame + 100));

        dir.write("empty.mp3");
        dir.write("noise.mp3", randomBytes(64 * 1024, 1));
        dir.write("noise.wav", randomBytes(64 * 1024, 2));
        dir.write("noise.mid", randomBytes(64 * 1024, 3));
        // A header that claims 256 MB of tag before the audio, with one frame that fits.
        QByteArray hugeTag("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10);
        hugeTag += QByteArray("TIT2", 4) + be32(4) + QByteArray(2, 0)
                   + QByteArray("\x00"
                                "Big",
                                4);
        dir.write("hugetag.mp3", hugeTag + mp3);
        // Ten seconds claimed, 200 ms there: a download cut short.
        dir.write("short.wav", wavTone(200, 44100, 2, 10 * 44100 * 4));
        dir.write("lyingchunk.mid", midiFile(midiNote(120), 4096));
        dir.write("shortchunk.mid", midiFile(midiNote(120) + midiNote(120), 6));
        dir.write("tempo0.mid", midiFile(midiTempo(0) + midiNote(120) + midiTempo(0) + midiNote(120)));
        dir.mkdir("folder.mp3");
        if (::geteuid() == 0) {
            fifo("unreadable.wav"); // nothing stops root reading a file; a FIFO has no writer
        } else {
            dir.write("unreadable.wav", wavTone(200));
            QVERIFY(::chmod(rawPath("unreadable.wav").constData(), 0) == 0);
        }
        fifo("fifo.mp3");
        const int fd = ::open(rawPath(kCp1251Name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray tone = wavTone(200);
        QCOMPARE(::write(fd, tone.constData(), size_t(tone.size())), ssize_t(tone.size()));
        ::close(fd);

        player = std::make_unique<RealPlayer>();
    }

    void cleanupTestCase()
    {
        player.reset();
        // QTemporaryDir cannot name this file to remove it.
        ::unlink(rawPath(kCp1251Name).constData());
    }

    void eachFilePlaysOrFailsToOpen_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("lengthMs"); // what is really there, when it plays
        QTest::newRow("zero bytes") << QByteArray("empty.mp3") << Outcome::FailsToOpen << 0;
        QTest::newRow("random bytes named .mp3") << QByteArray("noise.mp3") << Outcome::FailsToOpen << 0;
        QTest::newRow("random bytes named .wav") << QByteArray("noise.wav") << Outcome::FailsToOpen << 0;
        QTest::newRow("random bytes named .mid") << QByteArray("noise.mid") << Outcome::FailsToOpen << 0;
        QTest::newRow("MP3 cut inside a frame") << QByteArray("cut.mp3") << Outcome::Plays << 300;
        QTest::newRow("ID3v2 tag claiming 256 MB") << QByteArray("hugetag.mp3") << Outcome::Either << 600;
        QTest::newRow("WAV claiming more data than it has") << QByteArray("short.wav") << Outcome::Plays << 200;
        QTest::newRow("MIDI chunk longer than the file") << QByteArray("lyingchunk.mid") << Outcome::FailsToOpen << 0;
        QTest::newRow("MIDI chunk shorter than its events") << QByteArray("shortchunk.mid") << Outcome::FailsToOpen << 0;
        // Two notes of 120 ticks at 480 a quarter, at the 120 beats a minute before them.
        QTest::newRow("MIDI tempo of 0") << QByteArray("tempo0.mid") << Outcome::Plays << 250;
        QTest::newRow("folder named .mp3") << QByteArray("folder.mp3") << Outcome::FailsToOpen << 0;
        QTest::newRow("no read permission") << QByteArray("unreadable.wav") << Outcome::FailsToOpen << 0;
        QTest::newRow("FIFO named .mp3") << QByteArray("fifo.mp3") << Outcome::FailsToOpen << 0;
        // Qt cannot give such a name back byte for byte; it may not open, but it is no crash.
        QTest::newRow("name not in UTF-8") << kCp1251Name << Outcome::Either << 200;
    }

    void eachFilePlaysOrFailsToOpen()
    {
        QFETCH(QByteArray, name);
        QFETCH(Outcome, outcome);
        QFETCH(int, lengthMs);
        const QString entry = pathOf(name);
        player->setEntries({entry, dir.file("tone.wav")});

        QElapsedTimer clock;
        clock.start();
        const bool started = player->Form1()->Play();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("the open took %1 ms").arg(clock.elapsed())));
        if (outcome != Outcome::Either)
            QCOMPARE(started, outcome == Outcome::Plays);

        if (started) {
            QCOMPARE(player->boxes(), QList<RecordingBoxes::Box>());
            QCOMPARE(player->device->mode(), orvik::MediaMode::Playing);
            // The length is what the file holds, not what a header claims: the advance
            // and the time shown depend on it. An MP3 cut mid-frame may lose that frame.
            QVERIFY2(std::abs(player->device->length() - lengthMs) <= 40, qPrintable(QString::number(player->device->length())));
            // It plays to its end like any file (or on into the next entry, with no gap), and
            // the advance goes on to the next entry.
            const quint64 ranOn = player->device->filesStarted();
            QTRY_VERIFY_WITH_TIMEOUT(
                player->device->filesStarted() != ranOn || player->device->position() >= player->device->length(), 10000);
            tick();
            QCOMPARE(player->PlaylistF()->ListBox1->itemIndex(), 1);
        } else {
            QCOMPARE(player->boxes(), QList<RecordingBoxes::Box>({{RecordingBoxes::Kind::Message, cannotPlay(entry)}}));
            QVERIFY(!player->device->isOpen());
            // The device is none the worse for it: the next entry plays.
            player->PlaylistF()->ListBox1->setItemIndex(1);
            QVERIFY(player->Form1()->Play());
        }
        QCOMPARE(player->device->mode(), orvik::MediaMode::Playing);
        QCOMPARE(player->device->fileName(), dir.file("tone.wav"));
        QTest::qWait(50);
        orvik::ErrorHandler::run([this] { player->Form1()->N8Click(); });
        QCOMPARE(player->boxes(), QList<RecordingBoxes::Box>());
    }

    void tagReadersReadEachFile_data() { eachFilePlaysOrFailsToOpen_data(); }

    void tagReadersReadEachFile()
    {
        QFETCH(QByteArray, name);
        const QString path = pathOf(name);
        QElapsedTimer clock;
        clock.start();
        orvik::Id3v2Reader v2;
        v2.setFileName(path);
        v2.setActive(true);
        orvik::Id3v1Reader v1;
        v1.setFileName(path);
        const orvik::TrackTags tags = orvik::mergedTags(v2, v1);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("reading took %1 ms").arg(clock.elapsed())));
        QVERIFY(v2.active());
        // Only the tag that claims 256 MB has a title, from the one frame that is there.
        QCOMPARE(tags.title, name == "hugetag.mp3" ? QStringLiteral("Big") : QString());
    }

    // A playlist is loaded from whatever the load dialog is given; what is no file must
    // neither hang the player nor cost it the list it has.
    void playlistThatIsNoFileLeavesTheList_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO named .m3u") << QByteArray("fifo.m3u") << QString::fromLocal8Bit(strerror(ENOTSUP));
        QTest::newRow("folder named .orv") << QByteArray("folder.orv") << QString::fromLocal8Bit(strerror(EISDIR));
    }

    void playlistThatIsNoFileLeavesTheList()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, reason);
        if (name == "fifo.m3u")
            fifo(name);
        else
            dir.mkdir(QString::fromLatin1(name));
        const QStringList list{dir.file("tone.wav"), dir.file("cut.mp3")};
        player->setEntries(list, 1);
        player->dialogs.answerFile(pathOf(name));

        QElapsedTimer clock;
        clock.start();
        player->PlaylistF()->SpeedButton4->click();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("the load took %1 ms").arg(clock.elapsed())));
        QCOMPARE(player->boxes(),
                 QList<RecordingBoxes::Box>({{RecordingBoxes::Kind::DefaultError,
                                              QStringLiteral("Cannot open file \"%1\". %2.").arg(pathOf(name), reason)}}));
        QCOMPARE(player->entries(), list);
        QCOMPARE(player->PlaylistF()->ListBox1->itemIndex(), 1);
    }
};

ORVIK_TEST_MAIN(HostileMediaTest)
#include "tst_hostilemedia.moc"
