// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under requests that another program on the session bus can make:
// floods of requests that fail, each of which shows a box. The program runs on a private
// session bus, in private XDG folders and a folder of its own, under Xvfb; its boxes are
// counted on the X server.
#include "DesktopFixture.h"
#include "TestMain.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <cmath>
#include <signal.h>
#include <xcb/xcb.h>

using namespace orvik::test;

namespace {

const QString kMprisName = QStringLiteral("org.mpris.MediaPlayer2.orvik");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kApplicationId = QStringLiteral("org.orvik.MediaPlayer");
const QString kApplicationPath = QStringLiteral("/org/orvik/MediaPlayer");

// The windows on the X server that are mapped and say they are dialogs: the program's
// message boxes.
class ShownDialogs {
public:
    ShownDialogs() : connection(xcb_connect(nullptr, nullptr))
    {
        windowType = atom("_NET_WM_WINDOW_TYPE");
        dialogType = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    }
    ~ShownDialogs() { xcb_disconnect(connection); }

    bool connected() const { return !xcb_connection_has_error(connection); }

    QList<xcb_window_t> windows()
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        QList<xcb_window_t> dialogs;
        if (!tree)
            return dialogs;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (viewable && isDialog(children[i]))
                dialogs << children[i];
        }
        std::free(tree);
        return dialogs;
    }
    int count() { return int(windows().size()); }

    // Whether the X server has the keyboard's focus on a dialog.
    bool focused()
    {
        xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return windows().contains(focus);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    bool isDialog(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, false, window, windowType, XCB_ATOM_ATOM, 0, 16), nullptr);
        bool dialog = false;
        if (reply) {
            const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            const int n = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            dialog = std::find(types, types + n, dialogType) != types + n;
        }
        std::free(reply);
        return dialog;
    }

    xcb_connection_t *connection;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t dialogType = XCB_ATOM_NONE;
};

// A WAV file of seconds of a quiet tone, 44.1 kHz, 16-bit stereo.
QByteArray toneWav(int seconds)
{
    const quint32 frames = quint32(seconds) * 44100, bytes = frames * 4;
    QByteArray wav("RIFF");
    auto put32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    put32(36 + bytes);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    wav += "data";
    put32(bytes);
    for (quint32 i = 0; i < frames; ++i) {
        const auto sample = qint16(std::lround(1000 * std::sin(i * 2 * M_PI * 440 / 44100)));
        put16(quint16(sample));
        put16(quint16(sample));
    }
    return wav;
}

// The resident memory of a process, in KiB; -1 when it cannot be read.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    return -1;
}

} // namespace

class RequestsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> session;
    std::unique_ptr<TempDir> home;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<QProcess> second; // a later start beside it
    QByteArray output;                // what the programs wrote to standard error and output

    // The program started with arguments in the folder "start" of home.
    std::unique_ptr<QProcess> launch(const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.insert(QLatin1String(name), home->mkdir(QString::fromLatin1(name).toLower()));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        // Under AddressSanitizer freed memory is held back from reuse, which the memory
        // measured after a flood would count: there it is reused at once, as without.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(home->mkdir(QStringLiteral("start")));
        process->setProcessChannelMode(QProcess::MergedChannels);
        QProcess *p = process.get();
        connect(p, &QProcess::readyRead, this, [this, p] { output += p->readAll(); });
        process->start(QStringLiteral(ORVIK_PROGRAM), arguments);
        return process;
    }

    // Starts the program in a folder of its own and waits until it answers on the bus.
    bool startProgram(const QStringList &arguments = {})
    {
        if (!home)
            home = std::make_unique<TempDir>();
        program = launch(arguments);
        if (!program->waitForStarted())
            return false;
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QElapsedTimer clock;
        clock.start();
        while (!bus->isServiceRegistered(kMprisName) || !bus->isServiceRegistered(kApplicationId)) {
            if (clock.elapsed() > 20000 || program->state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // Calls that fail in the player, each with the box that says so: OpenUri of a track
    // that is not there, or a later start's hand-over of one.
    QList<QDBusPendingCall> flood(const QString &kind, int count)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QList<QDBusPendingCall> calls;
        for (int i = 0; i < count; ++i) {
            const QString uri = QStringLiteral("file:///nowhere/missing-%1.mp3").arg(i);
            QDBusMessage call;
            if (kind == QLatin1String("OpenUri")) {
                call = QDBusMessage::createMethodCall(kMprisName, kMprisPath, kPlayerInterface, QStringLiteral("OpenUri"));
                call << uri;
            } else {
                call = QDBusMessage::createMethodCall(kApplicationId, kApplicationPath,
                                                      QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
                call << QStringList{uri} << QVariantMap();
            }
            calls << bus.asyncCall(call, 60000);
        }
        return calls;
    }

private slots:
    void initTestCase()
    {
        session = std::make_unique<PrivateSessionBus>();
        QVERIFY2(session->isRunning(), "dbus-daemon did not start");
    }
    void cleanupTestCase() { session.reset(); }

    void cleanup()
    {
        for (std::unique_ptr<QProcess> *process : {&second, &program}) {
            if (*process && (*process)->state() != QProcess::NotRunning) {
                ::kill(pid_t((*process)->processId()), SIGCONT);
                (*process)->kill();
                (*process)->waitForFinished();
            }
            process->reset();
        }
        home.reset();
        if (QTest::currentTestFailed())
            qInfo("the program wrote:\n%s", output.constData());
        output.clear();
    }

    // A flood of failing requests shows one box at a time: the rest wait for it or are
    // dropped, the program goes on answering the bus, and its memory stays where it was.
    void aFloodOfFailingRequestsShowsOneBox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MPRIS OpenUri") << QStringLiteral("OpenUri");
        QTest::newRow("hand-over Open") << QStringLiteral("Open");
    }
    void aFloodOfFailingRequestsShowsOneBox()
    {
        QFETCH(QString, kind);
        ShownDialogs dialogs;
        QVERIFY(dialogs.connected());
        QVERIFY(startProgram());
        MprisClient client;
        // Once started and shown, before the first box.
        QTest::qWait(1000);
        client.sync();
        const qint64 before = residentKiB(program->processId());
        QCOMPARE(dialogs.count(), 0);

        const QList<QDBusPendingCall> calls = flood(kind, 1000);
        QElapsedTimer clock;
        clock.start();
        int answered = 0;
        int mostBoxes = 0;
        while (answered < calls.size() && clock.elapsed() < 60000) {
            answered = int(std::count_if(calls.begin(), calls.end(), [](const QDBusPendingCall &c) { return c.isFinished(); }));
            mostBoxes = std::max(mostBoxes, dialogs.count());
            QTest::qWait(20);
        }
        QCOMPARE(answered, calls.size());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.count(), 1, 10000);
        for (int i = 0; i < 20; ++i) {
            mostBoxes = std::max(mostBoxes, dialogs.count());
            QTest::qWait(50);
        }
        QCOMPARE(mostBoxes, 1);
        QCOMPARE(program->state(), QProcess::Running);

        clock.restart();
        const QVariant status = client.get(QStringLiteral("PlaybackStatus"));
        const qint64 answerMs = clock.elapsed();
        QVERIFY(status.isValid());
        qInfo("MPRIS answered %lld ms after the flood", answerMs);
        QVERIFY2(answerMs <= 250, qPrintable(QStringLiteral("MPRIS answered after %1 ms").arg(answerMs)));

        const qint64 after = residentKiB(program->processId());
        qInfo("resident memory: %lld KiB before the flood, %lld KiB after", before, after);
        QVERIFY(before > 0 && after > 0);
        QVERIFY2(after - before <= 10 * 1024, "the memory did not come back within 10 MiB");
        QVERIFY2(output.contains("are dropped"), "no line tells of the dropped requests");

        // Each box answered, the next request kept shows its own; a few of them, then none.
        int boxes = 0;
        while (dialogs.count() > 0 && boxes < 10) {
            QTRY_VERIFY_WITH_TIMEOUT(dialogs.focused(), 5000);
            const QList<xcb_window_t> shown = dialogs.windows();
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
            QTRY_VERIFY_WITH_TIMEOUT(dialogs.windows() != shown, 5000);
            QVERIFY(dialogs.count() <= 1);
            ++boxes;
            QTest::qWait(200);
        }
        qInfo("%d boxes shown in all", boxes);
        QVERIFY(boxes >= 2 && boxes <= 5);
        QVERIFY(program->state() == QProcess::Running);
    }

    // An empty argument names no file: the start is one without arguments, which lists
    // the MP3 files of its folder and plays nothing.
    void anEmptyArgumentIsAStartWithout()
    {
        home = std::make_unique<TempDir>();
        home->write(QStringLiteral("start/tone.mp3"), toneWav(5));
        QVERIFY(startProgram({QString()}));
        MprisClient client;
        QTest::qWait(500);
        client.sync();
        QCOMPARE(client.get(QStringLiteral("CanPlay")), QVariant(true));
        QCOMPARE(client.get(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Stopped")));
        QCOMPARE(client.metadata(), QVariantMap());
    }

    // A later start whose files the running player does not take in time (it is stopped)
    // plays them itself; the running player, once it goes on, leaves them alone: one file
    // plays in one player.
    void aHandOverGivenUpOnIsNotPlayedLate()
    {
        QVERIFY(startProgram());
        const QString track = home->write(QStringLiteral("start/tone.wav"), toneWav(30));
        QCOMPARE(::kill(pid_t(program->processId()), SIGSTOP), 0);

        second = launch({track});
        QVERIFY(second->waitForStarted());
        const QString secondName = kMprisName + QStringLiteral(".instance%1").arg(second->processId());
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(secondName), 20000);
        MprisClient secondClient(secondName);
        QTRY_COMPARE_WITH_TIMEOUT(secondClient.get(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Playing")), 10000);

        QCOMPARE(::kill(pid_t(program->processId()), SIGCONT), 0);
        MprisClient firstClient;
        QTest::qWait(1500);
        firstClient.sync();
        QCOMPARE(firstClient.get(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Stopped")));
        QCOMPARE(firstClient.get(QStringLiteral("CanPlay")), QVariant(false));
        QCOMPARE(firstClient.metadata(), QVariantMap());
        QCOMPARE(secondClient.get(QStringLiteral("PlaybackStatus")), QVariant(QStringLiteral("Playing")));
        QCOMPARE(program->state(), QProcess::Running);
        QCOMPARE(second->state(), QProcess::Running);
    }
};

ORVIK_TEST_MAIN(RequestsTest)
#include "tst_requests_xvfb.moc"
