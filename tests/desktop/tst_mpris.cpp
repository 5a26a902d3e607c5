// SPDX-License-Identifier: GPL-3.0-or-later
// The player as an MPRIS media player on a private session bus: a client of its own calls
// it the way a sound menu or the media keys do, and reads what it announces.
#include "DesktopFixture.h"
#include "PlayerCommands.h"
#include "TestMain.h"

#include "desktop/Mpris.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QUrl>

using namespace orvik::test;
using Kind = RecordingBoxes::Kind;
using orvik::MediaMode;

namespace {

// An ID3v1 tag at the end of a file: title and artist in Windows-1251, as old taggers
// wrote them.
QByteArray withId3v1(const QByteArray &title, const QByteArray &artist)
{
    // ID3v1 has fixed fields, so each is padded with zero bytes, and cut, to exactly 30. The sum
    // is 3 + 30 + 30 + 64 + 1 = 128 bytes, the 64 being album, year and comment left blank.
    QByteArray tag("TAG");
    tag += title.leftJustified(30, '\0', true);
    tag += artist.leftJustified(30, '\0', true);
    tag += QByteArray(30 + 4 + 30, '\0');
    tag += char(255);
    // A reader looks for the tag 128 bytes before the end of the file. Of these 1128 bytes that is
    // offset 1000, just where the filler stops and TAG begins.
    return QByteArray(1000, 'x') + tag;
}

// The state startIn() brings the player to before a row's command is given.
enum class Start { Stopped, Playing, Paused };

} // namespace

// The tests share one private bus, but each data row gets a new player and a new client from
// init(). Most tests put the player in a known state, act through the client or the window, and
// then compare three things: the fake device, the window's controls and what the bus reports.
class MprisTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> session;
    // Made anew for every row, along with its folder, so no playlist, volume or device state
    // carries over from one row to the next.
    std::unique_ptr<DesktopPlayer> player;
    std::unique_ptr<MprisClient> client;
    // Paths in the current player's folder, which is why init() fills them again each time. Tests
    // use a track's index here as its playlist index too, until they add entries.
    QStringList tracks;

    // Three tracks, the second selected, in the state a row asks for; the track that
    // plays has played 5 s.
    void startIn(Start start)
    {
        // Selecting the middle entry leaves a neighbour on both sides, so Next and Previous each
        // have somewhere to go and CanGoNext and CanGoPrevious both start out true.
        player->setEntries(tracks, 1);
        if (start != Start::Stopped)
            player->playSelected(5000);
        // Pausing needs a track that plays, so a Paused start goes through the playing branch
        // above first and keeps its position of 5000 ms.
        if (start == Start::Paused)
            player->Form1()->SpeedButton6Click();
        // The setup causes announcements of its own. They have to arrive before the two lists are
        // emptied, or they would turn up later and be counted as the doing of the command under
        // test.
        client->sync();
        client->takeChanges();
        client->takeSeeks();
    }

private slots:
    void initTestCase()
    {
        // Runs once, before the first init(), because players and clients look for the session bus
        // when they are made. If the check below fails, Qt Test runs none of the test functions.
        session = std::make_unique<PrivateSessionBus>();
        QVERIFY2(session->isRunning(), "dbus-daemon did not start");
    }
    void cleanupTestCase() { session.reset(); }

    void init()
    {
        // The player comes first so that its service is there for the client to talk to; cleanup()
        // takes the two down in the opposite order.
        player = std::make_unique<DesktopPlayer>();
        client = std::make_unique<MprisClient>();
        tracks = {player->folder.write("a.mp3"), player->folder.write("b.mp3"), player->folder.write("c.mp3")};
    }
    void cleanup()
    {
        // Checked after every row, so a signal the client files as odd fails whichever test caused
        // it. It has to come before the reset, which destroys the list.
        QVERIFY2(client->oddSignals.isEmpty(), qPrintable(client->oddSignals.join(QLatin1Char('\n'))));
        client.reset();
        player.reset();
    }

    void describesThePlayer_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("Identity") << "Identity" << QVariant(QStringLiteral("Orvik Media Player"));
        QTest::newRow("DesktopEntry") << "DesktopEntry" << QVariant(QStringLiteral("org.orvik.MediaPlayer"));
        QTest::newRow("CanQuit") << "CanQuit" << QVariant(true);
        QTest::newRow("CanRaise") << "CanRaise" << QVariant(true);
        QTest::newRow("HasTrackList") << "HasTrackList" << QVariant(false);
        // Only local files are offered, in line with openUri(), where a web address is refused.
        QTest::newRow("SupportedUriSchemes") << "SupportedUriSchemes" << QVariant(QStringList{"file"});
    }
    void describesThePlayer()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        // These properties belong to the root MPRIS interface. Without the second argument get()
        // asks the player interface, as the tests of PlaybackStatus and Volume do.
        QCOMPARE(client->get(property, MprisClient::kRoot), expected);
    }

    void raiseShowsTheMainWindowAndQuitClosesIt()
    {
        // A minimized window still counts as visible to Qt, so it is the isMinimized() check below
        // that proves Raise did something.
        player->Form1()->showMinimized();
        QVERIFY(client->call("Raise", {}, MprisClient::kRoot).type() == QDBusMessage::ReplyMessage);
        QVERIFY(player->Form1()->isVisible());
        QVERIFY(!player->Form1()->isMinimized());

        // The spy has to be connected before Quit is sent. The count is read without waiting, so
        // the window must have closed by the time the call returns.
        QSignalSpy closed(player->Form1(), &TForm1::closed);
        client->call("Quit", {}, MprisClient::kRoot);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!player->Form1()->isVisible());
    }

    // Each command runs the window's handler for it; Play and Pause, which are no
    // toggles on the bus, leave a player alone that already does what they ask.
    void commandsRunTheirHandlers_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<QString>("method");
        QTest::addColumn<MediaMode>("mode");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("opens");       // files opened by the command
        QTest::addColumn<qint64>("position"); // ms, afterwards
        QTest::addColumn<bool>("buttonDown"); // the play/stop button

        // A start from Stopped opens the file, hence one open and position 0. Resuming from Paused
        // opens nothing and goes on from 5000 ms.
        QTest::newRow("PlayPause, stopped: plays")
            << Start::Stopped << "PlayPause" << MediaMode::Playing << 1 << 1 << qint64(0) << true;
        QTest::newRow("PlayPause, playing: pauses")
            << Start::Playing << "PlayPause" << MediaMode::Paused << 1 << 0 << qint64(5000) << true;
        QTest::newRow("PlayPause, paused: resumes")
            << Start::Paused << "PlayPause" << MediaMode::Playing << 1 << 0 << qint64(5000) << true;
        QTest::newRow("Play, stopped: plays") << Start::Stopped << "Play" << MediaMode::Playing << 1 << 1 << qint64(0) << true;
        QTest::newRow("Play, paused: resumes") << Start::Paused << "Play" << MediaMode::Playing << 1 << 0 << qint64(5000) << true;
        QTest::newRow("Play, playing: plays on")
            << Start::Playing << "Play" << MediaMode::Playing << 1 << 0 << qint64(5000) << true;
        QTest::newRow("Pause, playing: pauses")
            << Start::Playing << "Pause" << MediaMode::Paused << 1 << 0 << qint64(5000) << true;
        QTest::newRow("Pause, paused: stays paused")
            << Start::Paused << "Pause" << MediaMode::Paused << 1 << 0 << qint64(5000) << true;
        // Stop lets the play/stop button up, but the position stays at 5000 ms and the device
        // still names the second track as its file.
        QTest::newRow("Stop, playing: stops")
            << Start::Playing << "Stop" << MediaMode::Stopped << 1 << 0 << qint64(5000) << false;
        QTest::newRow("Next") << Start::Playing << "Next" << MediaMode::Playing << 2 << 1 << qint64(0) << true;
        QTest::newRow("Next, stopped: plays") << Start::Stopped << "Next" << MediaMode::Playing << 2 << 1 << qint64(0) << true;
        // Previous goes to entry 0 even though the track has played 5 s; it does not restart the
        // current track first.
        QTest::newRow("Previous") << Start::Playing << "Previous" << MediaMode::Playing << 0 << 1 << qint64(0) << true;
        QTest::newRow("Previous, stopped: plays")
            << Start::Stopped << "Previous" << MediaMode::Playing << 0 << 1 << qint64(0) << true;
        // A method written as "Rate=<number>" is no call but a write of the Rate property. Zero
        // acts as Pause; any other value, such as 2 in the next row, is accepted and changes
        // nothing.
        QTest::newRow("Rate 0.0, playing: pauses")
            << Start::Playing << "Rate=0" << MediaMode::Paused << 1 << 0 << qint64(5000) << true;
        QTest::newRow("Rate 2.0: plays on at its speed")
            << Start::Playing << "Rate=2" << MediaMode::Playing << 1 << 0 << qint64(5000) << true;
    }
    void commandsRunTheirHandlers()
    {
        QFETCH(Start, start);
        QFETCH(QString, method);
        QFETCH(MediaMode, mode);
        QFETCH(int, selected);
        QFETCH(int, opens);
        QFETCH(qint64, position);
        QFETCH(bool, buttonDown);
        startIn(start);
        // startIn() may already have opened a file. Clearing the log makes the count of opens
        // below that of the command alone.
        player->device.calls.clear();

        // mid(5) skips "Rate=", so "Rate=2" sends 2.0. It must go out as a double, since
        // setRefusesWhatThePropertyCannotTake() expects a string to be refused.
        const QDBusMessage reply = method.startsWith("Rate=") ? client->set("Rate", method.mid(5).toDouble())
                                                              : client->call(method);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(player->device.mode(), mode);
        QCOMPARE(player->selected(), selected);
        // The device logs its calls as text, and an entry that starts with "open " is one opened
        // file.
        QCOMPARE(player->device.calls.filter(QRegularExpression("^open ")).size(), opens);
        QCOMPARE(player->device.openFile, tracks[selected]);
        QCOMPARE(player->device.position(), position);
        // The button stays down while paused too; only a stopped player has it up.
        QCOMPARE(player->Form1()->SpeedButton2->isDown(), buttonDown);
        const char *status = mode == MediaMode::Playing ? "Playing" : mode == MediaMode::Paused ? "Paused" : "Stopped";
        QCOMPARE(client->get("PlaybackStatus").toString(), QString::fromLatin1(status));
        QVERIFY(player->boxes.take().isEmpty());
    }

    // While a box or dialog of the user's is up, a command from the desktop waits for it to
    // close rather than running inside its loop.
    void aCommandWaitsForTheUsersBox()
    {
        startIn(Start::Playing);
        // Shown with show() and not exec(), so the test keeps control while the dialog is modal.
        // The wait below makes sure Qt counts it as the active modal widget before the command is
        // sent.
        QDialog box(player->Form1());
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &box);

        // The reply says only that the command was taken, not that it ran, so the caller is not
        // held up for as long as the user leaves the dialog open.
        QCOMPARE(client->call("Next").type(), QDBusMessage::ReplyMessage);
        // Gives a command that wrongly ran under the dialog time to show itself; without the pause
        // the two checks below could pass too early.
        QTest::qWait(300);
        QCOMPARE(player->selected(), 1);
        QCOMPARE(player->device.openFile, tracks[1]);

        box.close();
        // The held-back command runs some time after the dialog closes, from the event loop, so
        // its effect is waited for.
        QTRY_COMPARE(player->selected(), 2);
        QCOMPARE(player->device.openFile, tracks[2]);
        QCOMPARE(player->device.mode(), MediaMode::Playing);
    }

    // A command the window answers with a box is answered on the bus at once; the box
    // and any error show as they do for the button.
    void commandErrorsShowInThePlayerNotOnTheBus_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<RecordingBoxes::Box>("box");
        QTest::newRow("Play, empty playlist")
            << "Play" << RecordingBoxes::Box{Kind::ErrorBox, "В списке воспроизведения нет треков"};
        QTest::newRow("Previous, empty playlist")
            << "Previous" << RecordingBoxes::Box{Kind::DefaultError, "List index out of bounds (-1)"};
    }
    void commandErrorsShowInThePlayerNotOnTheBus()
    {
        QFETCH(QString, method);
        QFETCH(RecordingBoxes::Box, box);
        player->setEntries({});
        QCOMPARE(client->call(method).type(), QDBusMessage::ReplyMessage);
        // Comparing whole lists demands exactly this one box: a second one, or none, fails. take()
        // also empties the record.
        QCOMPARE(player->boxes.take(), QList<RecordingBoxes::Box>{box});
        QVERIFY(!player->device.isOpen());
    }

    void propertiesBeforeAndAfterATrackStarts()
    {
        // The length is given in ms and comes out as mpris:length in µs: 241000 becomes 241000000.
        player->device.lengths[tracks[0]] = 241000;
        // With the first of three entries selected there is a next track but none before it. Those
        // two flags follow the selection, so they are right even while nothing is open.
        player->setEntries(tracks, 0);
        QVariantMap before = client->getAll();
        QCOMPARE(before.value("PlaybackStatus"), QVariant("Stopped"));
        // A selected track is not yet a current one: metadata stays empty, and CanPause and
        // CanSeek false, until a file is open.
        QCOMPARE(before.value("Metadata").toMap(), QVariantMap());
        QCOMPARE(before.value("Position"), QVariant(qlonglong(0)));
        QCOMPARE(before.value("CanPlay"), QVariant(true));
        QCOMPARE(before.value("CanPause"), QVariant(false));
        QCOMPARE(before.value("CanSeek"), QVariant(false));
        QCOMPARE(before.value("CanGoNext"), QVariant(true));
        QCOMPARE(before.value("CanGoPrevious"), QVariant(false));
        QCOMPARE(before.value("CanControl"), QVariant(true));
        QCOMPARE(before.value("Rate"), QVariant(1.0));
        QCOMPARE(before.value("Volume"), QVariant(1.0));

        client->call("Play");
        player->device.advance(12500);
        const QVariantMap after = client->getAll();
        QCOMPARE(after.value("PlaybackStatus"), QVariant("Playing"));
        // MPRIS counts positions in µs, so 12500 ms on the device reads as 12500000 here.
        QCOMPARE(after.value("Position"), QVariant(qlonglong(12500000)));
        QCOMPARE(after.value("CanPause"), QVariant(true));
        QCOMPARE(after.value("CanSeek"), QVariant(true));
        QCOMPARE(after.value("CanGoPrevious"), QVariant(false));
        const QVariantMap metadata = after.value("Metadata").toMap();
        // The types matter to the desktop: an object path, microseconds as a 64-bit integer.
        QCOMPARE(metadata.value("mpris:trackid").userType(), qMetaTypeId<QDBusObjectPath>());
        QVERIFY(metadata.value("mpris:trackid").value<QDBusObjectPath>().path().startsWith("/org/orvik/"));
        QCOMPARE(metadata.value("mpris:length"), QVariant(qlonglong(241000000)));
        QCOMPARE(metadata.value("xesam:url"), QVariant(QUrl::fromLocalFile(tracks[0]).toString()));
        // The file written by init() carries no tag, so the title falls back to the file name,
        // extension included.
        QCOMPARE(metadata.value("xesam:title"), QVariant("a.mp3"));
    }

    // Title and artist come from the tags of the track that plays; a track without them
    // is called by its file name. Names are carried as URLs, escaped.
    void metadataOfThePlayingTrack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("artist");
        QTest::newRow("tagged") << "song.mp3" << withId3v1("Title", "Artist") << "Title" << QStringList{"Artist"};
        // Windows-1251 has one byte per letter, so the five bytes of each field must come out as
        // five Cyrillic letters, not as Latin-1 or broken UTF-8.
        QTest::newRow("tagged in Windows-1251") << "ru.mp3" << withId3v1("\xcf\xe5\xf1\xed\xff", "\xc0\xe2\xf2\xee\xf0")
                                                << QString::fromUtf8("Песня") << QStringList{QString::fromUtf8("Автор")};
        // The artist field is then 30 zero bytes, which must count as no artist at all.
        QTest::newRow("title only") << "t.mp3" << withId3v1("Only a title", "") << "Only a title" << QStringList();
        QTest::newRow("untagged") << "plain.wav" << QByteArray("RIFF") << "plain.wav" << QStringList();
        QTest::newRow("spaces and Cyrillic in the name") << QString::fromUtf8("Моя песня #1.mid") << QByteArray("MThd")
                                                         << QString::fromUtf8("Моя песня #1.mid") << QStringList();
    }
    void metadataOfThePlayingTrack()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QStringList, artist);
        const QString path = player->folder.write(name, bytes);
        // The file under test is the second entry, so metadata taken from the first entry rather
        // than the playing one would be caught.
        player->setEntries({tracks[0], path}, 1);
        player->playSelected();

        const QVariantMap metadata = client->metadata();
        QCOMPARE(metadata.value("xesam:title").toString(), title);
        QCOMPARE(metadata.value("xesam:artist").toStringList(), artist);
        // Without an artist the key has to be absent; the comparison above would also accept an
        // empty list under it.
        QCOMPARE(metadata.contains("xesam:artist"), !artist.isEmpty());
        const QString url = metadata.value("xesam:url").toString();
        // Looks at the raw string, because QUrl forgives a bare space when it parses, and the
        // round trip below would not notice it. An unescaped # would start a fragment and cut the
        // path short.
        QVERIFY2(!url.contains(' ') && !url.contains('#'), qPrintable(url));
        QCOMPARE(QUrl(url).toLocalFile(), path);
    }

    void aNewTrackHasANewIdAndTheSameTrackKeepsIt()
    {
        // Next goes from entry 1 to entry 2, the last one, and the second Next opens entry 2
        // again. The id therefore belongs to the track and not to each opening of it.
        startIn(Start::Playing);
        const QVariant first = client->metadata().value("mpris:trackid");
        client->call("Next");
        const QVariant second = client->metadata().value("mpris:trackid");
        QVERIFY(second != first);
        // At the last entry Next starts it again: the same track.
        client->call("Next");
        QCOMPARE(client->metadata().value("mpris:trackid"), second);
        // False at the last entry, although Next still does something there.
        QCOMPARE(client->get("CanGoNext"), QVariant(false));
    }

    // PropertiesChanged names exactly the properties that changed, with their new
    // values, and nothing when nothing did.
    void announcesWhatChanged_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("method"); // on the bus instead of the command
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("pause") << Start::Playing << Command::Pause << "" << QStringList{"PlaybackStatus"};
        // The same command as in the row above: it toggles, so from Paused it resumes.
        QTest::newRow("resume") << Start::Paused << Command::Pause << "" << QStringList{"PlaybackStatus"};
        QTest::newRow("stop") << Start::Playing << Command::Stop << "" << QStringList{"PlaybackStatus"};
        // Going from entry 1 to entry 2 reaches the end of the list, so CanGoNext turns false.
        // CanGoPrevious was true and stays so, and playback goes on, so neither it nor
        // PlaybackStatus is announced.
        QTest::newRow("next track") << Start::Playing << Command::Next << "" << QStringList{"CanGoNext", "Metadata"};
        QTest::newRow("end of track") << Start::Playing << Command::TrackEnd << "" << QStringList{"CanGoNext", "Metadata"};
        // Opening a file is what turns CanPause and CanSeek on. The selection does not move, so
        // the flags for next and previous stay out.
        QTest::newRow("first track from stopped")
            << Start::Stopped << Command::Toggle << "" << QStringList{"CanPause", "CanSeek", "Metadata", "PlaybackStatus"};
        QTest::newRow("volume step") << Start::Playing << Command::VolumeDown << "" << QStringList{"Volume"};
        // The command column only fills the row here; a non-empty method is called on the bus
        // instead.
        QTest::newRow("Play while playing") << Start::Playing << Command::Play << "Play" << QStringList();
        // A track that plays on after a Clear can still be played: CanPlay stays.
        QTest::newRow("playlist emptied while playing")
            << Start::Playing << Command::Clear << "" << QStringList{"CanGoNext", "CanGoPrevious"};
        QTest::newRow("playlist emptied while paused")
            << Start::Paused << Command::Clear << "" << QStringList{"CanGoNext", "CanGoPrevious"};
        // With no open file and no entries nothing is left to play, so CanPlay goes as well,
        // unlike in the two rows above.
        QTest::newRow("playlist emptied with nothing open")
            << Start::Stopped << Command::Clear << "" << QStringList{"CanGoNext", "CanGoPrevious", "CanPlay"};
    }
    void announcesWhatChanged()
    {
        QFETCH(Start, start);
        QFETCH(Command, command);
        QFETCH(QString, method);
        QFETCH(QStringList, changed);
        startIn(start);

        if (method.isEmpty())
            give(command, *player->windows, player->device, player->dialogs);
        else
            client->call(method);
        client->sync();

        // The changes may come in one signal or in several. They are merged, a later value
        // replacing an earlier one, so the test does not fix how they are grouped, only that none
        // is empty.
        QVariantMap announced;
        for (const QVariantMap &signal : client->takeChanges()) {
            QVERIFY(!signal.isEmpty());
            announced.insert(signal);
        }
        QStringList keys = announced.keys();
        keys.sort();
        // The names are compared in sorted order, so the lists in the data rows have to be
        // alphabetical.
        QCOMPARE(keys, changed);
        // An announced value must equal what a read gives now; otherwise a desktop that relies on
        // the signal would show something else than one that asks.
        for (auto it = announced.cbegin(); it != announced.cend(); ++it)
            QCOMPARE(it.value(), client->get(it.key()));
    }

    // Volume is the volume slider's position, 0..10 as 0.0..1.0; setting it moves the
    // slider as the user would, and the player's output follows.
    void volumeGoesThroughTheSlidersSteps_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<int>("step");
        QTest::newRow("silence") << 0.0 << 0;
        QTest::newRow("half") << 0.5 << 5;
        // The value is taken times ten and rounded: 0.34 gives 3.4 and so step 3, while 0.76 gives
        // 7.6 and so step 8. Values outside 0.0..1.0 end at the nearest end of the slider.
        QTest::newRow("between steps: the nearer one") << 0.34 << 3;
        QTest::newRow("just above half a step") << 0.76 << 8;
        QTest::newRow("full") << 1.0 << 10;
        QTest::newRow("above full: the top step") << 1.7 << 10;
        QTest::newRow("below silence: silence") << -0.2 << 0;
    }
    void volumeGoesThroughTheSlidersSteps()
    {
        QFETCH(double, volume);
        QFETCH(int, step);
        // Three clicks take the slider from 10 down to 7, a step no row asks for. Every row
        // therefore moves it, even those that end at 0 or 10.
        for (int i = 0; i < 3; ++i)
            player->Form1()->Label4Click();
        QCOMPARE(player->Form1()->TrackBar1->position(), 7);
        client->sync();
        client->takeChanges();
        player->device.volumes.clear();

        QCOMPARE(client->set("Volume", volume).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(player->Form1()->TrackBar1->position(), step);
        // Each step is worth 6500, and the same level goes into both 16-bit halves. Step 5 gives
        // 32500 in each, and step 10 gives 65000, which still fits in 16 bits. The list holds one
        // value, so the output is set just once.
        const quint32 level = quint32(step) * 6500;
        QCOMPARE(player->device.volumes, QList<quint32>{level | (level << 16)});
        // What reads back is the step reached, not the number sent: after 0.34 it is 0.3.
        QCOMPARE(client->get("Volume"), QVariant(step / 10.0));
        client->sync();
        const QList<QVariantMap> changes = client->takeChanges();
        // One signal with Volume alone is expected; a step equal to the starting 7 would be no
        // change and announce nothing.
        const QList<QVariantMap> expected = step == 7 ? QList<QVariantMap>() : QList<QVariantMap>{{{"Volume", step / 10.0}}};
        QCOMPARE(changes, expected);
    }

    // A value the property cannot take is refused as the Properties interface says, and
    // changes nothing.
    void setRefusesWhatThePropertyCannotTake_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        QTest::newRow("Volume, a word") << "Volume" << QVariant("loud") << invalid;
        QTest::newRow("Volume, a number as a string") << "Volume" << QVariant("0.2") << invalid;
        // Only a double will do. An integer or a truth value is refused even though it could be
        // converted.
        QTest::newRow("Volume, an integer") << "Volume" << QVariant(0) << invalid;
        QTest::newRow("Volume, a truth value") << "Volume" << QVariant(false) << invalid;
        QTest::newRow("Rate, a string") << "Rate" << QVariant("0") << invalid;
        QTest::newRow("a property that is read only")
            << "PlaybackStatus" << QVariant("Paused") << QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
        QTest::newRow("a property that is not there")
            << "Loudness" << QVariant(0.5) << QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
    }
    void setRefusesWhatThePropertyCannotTake()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        // The bad values would show if they were converted after all: "0.2" or 0 would move the
        // slider away from 10, and "0" as a Rate would pause the track. The checks below look for
        // both.
        startIn(Start::Playing);
        const QDBusMessage reply = client->set(name, value);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), error);
        client->sync();
        QCOMPARE(client->get("Volume"), QVariant(1.0));
        QCOMPARE(client->get("PlaybackStatus"), QVariant("Playing"));
        QCOMPARE(player->Form1()->TrackBar1->position(), 10);
        QVERIFY(client->takeChanges().isEmpty());
        // The interface as a whole still answers.
        QCOMPARE(client->getAll().value("Volume"), QVariant(1.0));
        QCOMPARE(client->getAll(MprisClient::kRoot).value("Identity"), QVariant("Orvik Media Player"));
    }

    void volumeFollowsTheWindowsControls()
    {
        // Each click lowers the slider one step, from 10 to 9 and then to 8, and each is announced
        // on its own.
        for (const double expected : {0.9, 0.8}) {
            player->Form1()->Label4Click();
            QCOMPARE(client->get("Volume"), QVariant(expected));
            client->sync();
            // The extra parentheses are needed: the preprocessor would split the macro's argument
            // at the comma inside the braces.
            QCOMPARE(client->takeChanges(), (QList<QVariantMap>{{{"Volume", expected}}}));
        }
    }

    // Seeks go through the seek slider's handler, so the elapsed time follows; each is
    // told with Seeked. Positions for another track or outside this one are dropped.
    void seeksGoThroughTheSeekSlider_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qlonglong>("value"); // µs: the offset, or the position
        QTest::addColumn<bool>("staleTrack");
        QTest::addColumn<qint64>("position"); // ms afterwards; -1: the next track started
        QTest::addColumn<QString>("elapsed");

        // 75000000 µs are 75000 ms, shown as 1:15. In the rows with an empty elapsed text no seek
        // is told, and all but the last of them leave the track at 5000 ms.
        QTest::newRow("SetPosition") << "SetPosition" << 75000000LL << false << qint64(75000) << "1:15";
        QTest::newRow("SetPosition to the start") << "SetPosition" << 0LL << false << qint64(0) << "0:00";
        QTest::newRow("SetPosition for another track") << "SetPosition" << 75000000LL << true << qint64(5000) << "";
        QTest::newRow("SetPosition past the end") << "SetPosition" << 181000000LL << false << qint64(5000) << "";
        QTest::newRow("SetPosition before the start") << "SetPosition" << -1LL << false << qint64(5000) << "";
        QTest::newRow("Seek forward") << "Seek" << 30000000LL << false << qint64(35000) << "0:35";
        // 5 s less 60 s would be -55 s, which ends at 0. SetPosition to a time before the start is
        // dropped instead.
        QTest::newRow("Seek back past the start") << "Seek" << -60000000LL << false << qint64(0) << "0:00";
        // 5 s plus 200 s lies past the end, and Seek then acts like Next, whereas SetPosition past
        // the end does nothing.
        QTest::newRow("Seek past the end: next track") << "Seek" << 200000000LL << false << qint64(-1) << "";
    }
    void seeksGoThroughTheSeekSlider()
    {
        QFETCH(QString, method);
        QFETCH(qlonglong, value);
        QFETCH(bool, staleTrack);
        QFETCH(qint64, position);
        QFETCH(QString, elapsed);
        // Before the first position tick the seek slider still has its range of 0..100.
        startIn(Start::Playing);
        // Kept so that a dropped seek can be shown to have left the elapsed time alone.
        const QString shown = player->Form1()->Label2->caption();

        QVariantList args{value};
        if (method == "SetPosition") {
            // The stale id is a well-formed object path like the player's own, so it is refused
            // for naming another track and not for its type.
            const auto id = staleTrack ? QDBusObjectPath("/org/orvik/MediaPlayer2/Track/999")
                                       : client->metadata().value("mpris:trackid").value<QDBusObjectPath>();
            args.prepend(QVariant::fromValue(id));
        }
        // A dropped seek is answered normally too; only the unchanged position tells that it had
        // no effect.
        QCOMPARE(client->call(method, args).type(), QDBusMessage::ReplyMessage);
        client->sync();

        if (position < 0) {
            QCOMPARE(player->selected(), 2);
            QCOMPARE(player->device.openFile, tracks[2]);
            // A new track is not reported as a seek, even though a Seek call started it.
            QVERIFY(client->takeSeeks().isEmpty());
            return;
        }
        QCOMPARE(player->selected(), 1);
        QCOMPARE(player->device.position(), position);
        if (elapsed.isEmpty()) {
            QCOMPARE(player->Form1()->Label2->caption(), shown);
            QVERIFY(client->takeSeeks().isEmpty());
        } else {
            QCOMPARE(player->Form1()->JvSlider1->position(), int(position));
            QCOMPARE(player->Form1()->Label2->caption(), elapsed);
            // Exactly one Seeked, in µs: a position of 35000 ms is told as 35000000.
            QCOMPARE(client->takeSeeks(), QList<qlonglong>{position * 1000});
            QCOMPARE(client->get("Position"), QVariant(qlonglong(position * 1000)));
        }
    }

    void aSeekOnTheWindowIsTold()
    {
        startIn(Start::Playing);
        // No position tick has come yet, so the slider's range is raised by hand before 90000 is
        // put into it.
        player->Form1()->JvSlider1->setMaximum(180000);
        player->Form1()->JvSlider1->setPosition(90000);
        player->Form1()->JvSlider1Changed();
        client->sync();
        // 90000 ms told as 90000000 µs, and only once, though both the position was set and the
        // handler called.
        QCOMPARE(client->takeSeeks(), QList<qlonglong>{90000000});
    }

    // The types the player tells the desktop it opens are the ones its desktop entry
    // offers to file managers, and each of them OpenUri takes.
    void supportedMimeTypesAreTheDesktopEntrys()
    {
        QStringList offered;
        // Takes what follows the nine characters of "MimeType=". Such lists end in a semicolon,
        // which would leave an empty last item if empty parts were kept.
        for (const QByteArray &line : readAll(QStringLiteral(ORVIK_DESKTOP_ENTRY)).split('\n'))
            if (line.startsWith("MimeType="))
                offered = QString::fromUtf8(line.mid(9)).split(';', Qt::SkipEmptyParts);
        QStringList supported = client->get("SupportedMimeTypes", MprisClient::kRoot).toStringList();
        QVERIFY(supported.contains("audio/mpeg"));
        QVERIFY(supported.contains("audio/x-mpegurl"));
        QStringList sortedOffered = offered;
        sortedOffered.sort();
        // Both lists are sorted because their order means nothing, but a type missing from either
        // side, or listed twice, still fails.
        supported.sort();
        QCOMPARE(supported, sortedOffered);
    }

    // OpenUri adds a local track, or the entries of a local playlist file, at the end of
    // the playlist and plays the first added; anything else is refused with an error and
    // changes nothing.
    void openUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QStringList>("added"); // names in the test's folder; none: refused
        QTest::newRow("local MP3") << "file://%1/new.mp3" << QStringList{"new.mp3"};
        QTest::newRow("local WAV, upper case") << "file://%1/NEW.WAV" << QStringList{"NEW.WAV"};
        // arg() fills only the lowest-numbered marker, so %1 becomes the folder and %20 stays as
        // it is, although it looks like a marker too.
        QTest::newRow("local file with an escaped name") << "file://%1/new%20song.mid" << QStringList{"new song.mid"};
        QTest::newRow("M3U playlist") << "file://%1/list.m3u" << QStringList{"x.mp3", "y.wav"};
        QTest::newRow("PLS playlist") << "file://%1/list.pls" << QStringList{"x.mp3", "y.wav"};
        QTest::newRow("web address") << "http://example.com/new.mp3" << QStringList{};
        // The folder starts with a slash, so the word before it becomes the URL's host, and a file
        // on another host is not local.
        QTest::newRow("another machine's file") << "file://otherhost%1/new.mp3" << QStringList{};
        QTest::newRow("not a track") << "file://%1/notes.txt" << QStringList{};
    }
    void openUri()
    {
        QFETCH(QString, uri);
        QFETCH(QStringList, added);
        startIn(Start::Playing);
        const QString folder = player->folder.path();
        const QString x = player->folder.file("x.mp3"), y = player->folder.file("y.wav");
        player->folder.write("list.m3u", (x + '\n' + y + '\n').toUtf8());
        player->folder.write("list.pls", ("[playlist]\nFile1=" + x + "\nFile2=" + y + "\nNumberOfEntries=2\n").toUtf8());
        // arg() is skipped for an address without %1, as Qt would print a warning about the
        // missing marker.
        const QUrl url(uri.contains("%1") ? uri.arg(folder) : uri);

        const QDBusMessage reply = client->call("OpenUri", {url.toString()});
        if (added.isEmpty()) {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
            QCOMPARE(player->entries(), tracks);
            QCOMPARE(player->device.openFile, tracks[1]);
            return;
        }
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QStringList expected = tracks;
        for (const QString &name : added)
            expected << player->folder.file(name);
        QCOMPARE(player->entries(), expected);
        // The three old entries have indexes 0 to 2, so 3 is the first one added. For a playlist
        // that is its first entry, x.mp3, and not the last.
        QCOMPARE(player->selected(), 3);
        QCOMPARE(player->device.openFile, expected[3]);
        QCOMPARE(player->device.mode(), MediaMode::Playing);
    }

    // While another player holds the name, this one takes a name of its own.
    void aSecondInstanceTakesItsOwnName()
    {
        // The player made by init() holds the usual name, so it has to go before another
        // connection can register it.
        player.reset();
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "orvik-test-other");
        QVERIFY(other.registerService(orvik::desktop::Mpris::kServiceName));
        // Finding the name taken, the new player adds .instance and its process id to its own, as
        // checked below.
        player = std::make_unique<DesktopPlayer>();

        const QString own = QStringLiteral("org.mpris.MediaPlayer2.orvik.instance%1").arg(QCoreApplication::applicationPid());
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(own));
        MprisClient second(own);
        QCOMPARE(second.get("Identity", MprisClient::kRoot), QVariant("Orvik Media Player"));
        // Gives up the named connection so that, once the local handle is gone as well, the name
        // is free for the next player.
        QDBusConnection::disconnectFromBus("orvik-test-other");
    }
};

ORVIK_TEST_MAIN(MprisTest)
#include "tst_mpris.moc"
