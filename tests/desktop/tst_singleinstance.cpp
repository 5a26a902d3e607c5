// SPDX-License-Identifier: GPL-3.0-or-later
// One player per session: this test program is the running player, on a private session
// bus; the real program, started a second time beside it, hands its files over (or asks
// for the main window) and ends at once.
#include "DesktopFixture.h"
#include "TestMain.h"

#include "desktop/SingleInstance.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace orvik::test;

class SingleInstanceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> session;
    std::unique_ptr<orvik::desktop::SingleInstance> single;
    std::unique_ptr<DesktopPlayer> player;
    QStringList tracks;

    // Starts the program with arguments in the player's folder and waits for its end,
    // while this player answers on the bus.
    void startSecond(const QStringList &arguments)
    {
        QProcess second;
        second.setWorkingDirectory(player->folder.path());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QSignalSpy finished(&second, &QProcess::finished);
        QElapsedTimer clock;
        clock.start();
        second.start(QStringLiteral(ORVIK_PROGRAM), arguments);
        QVERIFY(finished.wait(20000));
        qInfo("the second start ended after %lld ms", clock.elapsed());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        session = std::make_unique<PrivateSessionBus>();
        QVERIFY2(session->isRunning(), "dbus-daemon did not start");
        // The first start is the player.
        single = std::make_unique<orvik::desktop::SingleInstance>();
        QVERIFY(!single->handedToRunningPlayer({}));
    }
    void cleanupTestCase()
    {
        single.reset();
        session.reset();
    }

    void init()
    {
        player = std::make_unique<DesktopPlayer>();
        single->answerFor(&player->Form1()->control());
        tracks = {player->folder.write("a.mp3"), player->folder.write("b.mp3")};
        player->setEntries(tracks, 0);
    }
    void cleanup() { player.reset(); }

    // The files go at the end of the running player's list as the command line adds
    // them, and the first of them plays.
    void aSecondStartWithFilesHandsThemOver_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "%1" stands for the folder
        QTest::addColumn<QStringList>("added");     // names in the folder
        QTest::newRow("a path relative to its folder") << QStringList{"x.mp3"} << QStringList{"x.mp3"};
        QTest::newRow("a file:// URI, escaped") << QStringList{"file://%1/new%20song.wav"} << QStringList{"new song.wav"};
        QTest::newRow("two files and a playlist")
            << QStringList{"x.mp3", "%1/y.mid", "list.m3u"} << QStringList{"x.mp3", "y.mid", "z.mp3", "x.mp3"};
    }
    void aSecondStartWithFilesHandsThemOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, added);
        player->folder.write("list.m3u", (player->folder.file("z.mp3") + "\n" + player->folder.file("x.mp3") + "\n").toUtf8());
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("%1"), player->folder.path());

        startSecond(arguments);

        QStringList expected = tracks;
        for (const QString &name : added)
            expected << player->folder.file(name);
        QTRY_COMPARE(player->entries(), expected);
        QCOMPARE(player->selected(), 2);
        QCOMPARE(player->device.openFile, expected[2]);
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
    }

    // A folder alone is the folder command's, as at a first start: its MP3 files by name
    // below the folder prefix, the first of them played.
    void aSecondStartWithAFolderPlaysItAsTheFolderCommand()
    {
        player->folder.write("album x.mp3/2.mp3");
        player->folder.write("album x.mp3/1.mp3");
        player->folder.write("album x.mp3/notes.txt");
        startSecond({"album x.mp3"});
        QTRY_COMPARE(player->entries(), (QStringList{"1.mp3", "2.mp3"}));
        const QString folder = player->folder.file("album x.mp3") + '/';
        QCOMPARE(player->Form1()->FolderPath, folder);
        QCOMPARE(player->selected(), 0);
        QCOMPARE(player->device.openFile, folder + "1.mp3");
        QCOMPARE(player->device.mode(), orvik::MediaMode::Playing);
    }

    // An empty argument names no file: a second start given only empty ones asks for the
    // main window, and a hand-over of empty names adds nothing (the folder's MP3 files least
    // of all).
    void emptyArgumentsNameNoFile()
    {
        startSecond({QString()});
        QDBusMessage open = QDBusMessage::createMethodCall(QStringLiteral("org.orvik.MediaPlayer"),
                                                           QStringLiteral("/org/orvik/MediaPlayer"),
                                                           QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        open << QStringList{QString(), QString()} << QVariantMap();
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("orvik-test-other"));
        QCOMPARE(other.call(open, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        QDBusConnection::disconnectFromBus(QStringLiteral("orvik-test-other"));
        QTest::qWait(200);
        QCOMPARE(player->entries(), tracks);
        QCOMPARE(player->device.openFile, QString());
        QVERIFY(player->boxes.take().isEmpty());
    }

    void aSecondStartWithoutFilesRaisesTheMainWindow()
    {
        player->Form1()->showMinimized();
        QTRY_VERIFY(player->Form1()->isMinimized());
        startSecond({});
        QTRY_VERIFY(!player->Form1()->isMinimized());
        QVERIFY(player->Form1()->isVisible());
        QCOMPARE(player->entries(), tracks);
        QCOMPARE(player->device.openFile, QString());
    }
};

ORVIK_TEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
