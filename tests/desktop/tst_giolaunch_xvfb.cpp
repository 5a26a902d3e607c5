// SPDX-License-Identifier: GPL-3.0-or-later
// "Open with" as a desktop does it: `gio launch` of the desktop entry with files, the
// entry's own Exec line and field code expanding them, on a private session bus and in
// private XDG folders. While no player runs, the program starts with the files; while one
// runs (this test program), the started process hands them over and ends with status 0.
#include "DesktopFixture.h"
#include "LivePlayer.h"
#include "TestMain.h"

#include "desktop/SingleInstance.h"
#include "device/FileName.h"

#include <QAbstractNativeEventFilter>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QHash>
#include <QDeadlineTimer>
#include <QUrl>
#include <cstdio>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <utility>
#include <xcb/xcb.h>

using namespace orvik::test;

namespace {

const QString kMprisName = QStringLiteral("org.mpris.MediaPlayer2.orvik");
// "Звук 3.wav" in Windows-1251.
const QString kNotUtf8 = orvik::decodeFileName("\xc7\xe2\xf3\xea 3.wav");

// The desktop entry as installed, but for the program its Exec and TryExec name: the
// built one.
QByteArray entryRunning(const QString &program)
{
    QFile real(QStringLiteral(ORVIK_DESKTOP_ENTRY));
    if (!real.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = real.readAll().split('\n');
    for (QByteArray &line : lines) {
        for (const char *key : {"Exec=", "TryExec="}) {
            const QByteArray named = QByteArray(key) + "orvik-media-player";
            if (line.startsWith(named))
                line = key + program.toUtf8() + line.mid(named.size());
        }
    }
    return lines.join('\n');
}

// A process whose parent is this process: gio leaves what it starts to this process,
// which is their subreaper.
struct Child {
    pid_t pid = 0;
    QByteArray name; // the kernel's, cut to 15 bytes
    char state = '?';
};

QList<Child> childProcesses()
{
    QList<Child> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArrayList fields = text.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != ::getpid())
            continue;
        found << Child{pid, text.mid(open + 1, close - open - 1), fields[0].isEmpty() ? '?' : fields[0].front()};
    }
    return found;
}

// The processes of the program among them, by their name. A start that hands its files
// over may be ending when it is looked for: from the moment it lets go of its memory until
// it is a zombie it has no executable to read, and a zombie has none either; its name it
// keeps throughout.
QList<pid_t> launchedPrograms(const QList<Child> &among)
{
    const QByteArray shortName = QFileInfo(QStringLiteral(ORVIK_PROGRAM)).fileName().toUtf8().left(15);
    QList<pid_t> found;
    for (const Child &child : among) {
        if (child.name == shortName)
            found << child.pid;
    }
    return found;
}

// The exit status of pid once it has ended, while the event loop runs on; -1 when it did
// not end within ms, or ended on a signal.
int exitStatusOf(pid_t pid, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QTest::qWait(20);
    }
    return -1;
}

// The startup-notification messages sent to the root window, put together from their
// 20-byte pieces, in the order they were completed.
class StartupMessages : public QAbstractNativeEventFilter {
public:
    StartupMessages()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection = x11->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The root window's events that Qt asked for, and its property changes, which
        // carry the messages.
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, root), nullptr);
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        begin = atomNamed("_NET_STARTUP_INFO_BEGIN");
        more = atomNamed("_NET_STARTUP_INFO");
        qApp->installNativeEventFilter(this);
    }
    ~StartupMessages() override { qApp->removeNativeEventFilter(this); }

    QStringList messages;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (client->type != begin && client->type != more)
            return false;
        QByteArray &text = pieces[client->window];
        if (client->type == begin)
            text.clear();
        const auto *data = reinterpret_cast<const char *>(client->data.data8);
        const qsizetype length = qstrnlen(data, sizeof client->data.data8);
        text.append(data, length);
        if (length < qsizetype(sizeof client->data.data8))
            messages << QString::fromUtf8(std::exchange(text, {}));
        return false;
    }

    // The ID of each message of the kind ("new", "remove"), in order.
    QStringList ids(const QString &kind) const
    {
        QStringList found;
        const QRegularExpression id(QStringLiteral("^%1: .*\\bID=\"?([^\" ]+)").arg(kind));
        for (const QString &text : messages) {
            const auto match = id.match(text);
            if (match.hasMatch())
                found << match.captured(1);
        }
        return found;
    }

private:
    xcb_atom_t atomNamed(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t *connection = nullptr;
    xcb_atom_t begin = XCB_ATOM_NONE;
    xcb_atom_t more = XCB_ATOM_NONE;
    QHash<xcb_window_t, QByteArray> pieces;
};

QStringList mprisNames()
{
    return QDBusConnection::sessionBus().interface()->registeredServiceNames().value().filter(
        QRegularExpression(QStringLiteral("^org\\.mpris\\.MediaPlayer2\\.")));
}

} // namespace

class GioLaunchTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> session;
    std::unique_ptr<orvik::desktop::SingleInstance> single;
    bool owned = false;
    TempDir home;
    QString entry;
    TempDir media;
    QList<pid_t> started;

    // gio launch of the entry with the arguments ("@/" stands for the media folder), or
    // the launch through GTK's launch context; the program it started, or 0.
    enum class Launcher { Gio, Gtk };
    pid_t launch(QStringList arguments, Launcher launcher = Launcher::Gio)
    {
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("@/"), media.path() + QLatin1Char('/'));
        const ClientRun run = launcher == Launcher::Gio
                                  ? runClient(QStringLiteral("gio"), QStringList{"launch", entry} + arguments, media.path())
                                  : runClient(QStringLiteral("/usr/bin/python3"),
                                              QStringList{QStringLiteral(ORVIK_LAUNCH_ENTRY), entry} + arguments, media.path());
        if (!run.finished || run.exitCode != 0) {
            qWarning("the launch: exit %d, %s", run.exitCode, qPrintable(run.errors));
            return 0;
        }
        QDeadlineTimer deadline(10000);
        QList<Child> now = childProcesses();
        while (launchedPrograms(now).isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(20);
            now = childProcesses();
        }
        const QList<pid_t> programs = launchedPrograms(now);
        started << programs;
        if (programs.size() != 1) {
            QStringList seen;
            for (const Child &child : std::as_const(now))
                seen
                    << QStringLiteral("%1 %2 %3").arg(child.pid).arg(QString::fromUtf8(child.name)).arg(QLatin1Char(child.state));
            qWarning("the launch left %d programs; this process's children: %s", int(programs.size()),
                     qPrintable(seen.join(QStringLiteral("; "))));
        }
        return programs.size() == 1 ? programs.first() : 0;
    }

    // This process becomes the session's player, once for the rest of its run, and the
    // windows of the test answer for it.
    bool ownTheSession(DesktopPlayer &player)
    {
        if (!single) {
            single = std::make_unique<orvik::desktop::SingleInstance>();
            owned = !single->handedToRunningPlayer({});
        }
        single->answerFor(&player.Form1()->control());
        return owned;
    }

    // The files of the table, in the media folder.
    QStringList files(const QStringList &names) const
    {
        QStringList paths;
        for (const QString &name : names)
            paths << media.file(name);
        return paths;
    }

    static void table()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("listed"); // names in the media folder
        QTest::newRow("one file") << QStringList{"@/Моя песня 1.wav"} << QStringList{"Моя песня 1.wav"};
        QTest::newRow("two files") << QStringList{"@/Моя песня 1.wav", "@/Вторая запись.wav"}
                                   << QStringList{"Моя песня 1.wav", "Вторая запись.wav"};
        // gio makes a path of the URI for the entry's %F.
        QTest::newRow("a file:// URI") << QStringList{"file://@/"
                                                      + QString::fromLatin1(QUrl::toPercentEncoding("Вторая запись.wav"))}
                                       << QStringList{"Вторая запись.wav"};
        // The URI's bytes reach the program as the path's, and must stay so.
        QTest::newRow("a file:// URI of a name that is not UTF-8")
            << QStringList{"file://@/%C7%E2%F3%EA%203.wav"} << QStringList{kNotUtf8};
    }

private slots:
    void initTestCase()
    {
        // What gio starts and leaves behind becomes this process's child.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        session = std::make_unique<PrivateSessionBus>();
        QVERIFY2(session->isRunning(), "dbus-daemon did not start");
        usePrivateXdgFolders(home);
        const QByteArray text = entryRunning(QStringLiteral(ORVIK_PROGRAM));
        QVERIFY(text.contains("\nExec=" ORVIK_PROGRAM " %F\n"));
        entry = home.write("xdg_data_home/applications/org.orvik.MediaPlayer.desktop", text);
        for (const char *name : {"Моя песня 1.wav", "Вторая запись.wav"})
            QVERIFY(makeTone(media.file(QString::fromUtf8(name)), 2));
        // What a start-up scan of the folder would list.
        QVERIFY(makeTone(media.file("other.mp3"), 2, QStringLiteral("Other")));
        // sox is given a plain name: the name's bytes reach it only through rename().
        QVERIFY(makeTone(media.file("plain.wav"), 2));
        QCOMPARE(std::rename(orvik::encodeFileName(media.file("plain.wav")).constData(),
                             orvik::encodeFileName(media.file(kNotUtf8)).constData()),
                 0);
    }
    void cleanupTestCase()
    {
        for (pid_t pid : std::as_const(started)) {
            if (::kill(pid, SIGTERM) == 0)
                ::waitpid(pid, nullptr, 0);
        }
        single.reset();
        session.reset();
        // QDir cannot name the file that is not UTF-8 to remove it.
        ::unlink(orvik::encodeFileName(media.file(kNotUtf8)).constData());
    }

    // While no player runs, the program itself starts with the files: they are its list,
    // without the folder's other MP3 file, and the first plays.
    void startsThePlayerWithTheFiles_data() { table(); }
    void startsThePlayerWithTheFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, listed);
        const pid_t pid = launch(arguments);
        QVERIFY(pid > 0);
        QTRY_COMPARE_WITH_TIMEOUT(mprisNames(), QStringList{kMprisName}, 10000);
        MprisClient client;
        const QStringList paths = files(listed);
        QTRY_COMPARE(client.get("PlaybackStatus").toString(), QStringLiteral("Playing"));
        for (int i = 0; i < paths.size(); ++i) {
            if (i > 0)
                client.call("Next");
            QTRY_COMPARE(QByteArray::fromPercentEncoding(client.metadata().value("xesam:url").toString().mid(7).toLatin1()),
                         orvik::encodeFileName(paths[i]));
            QCOMPARE(client.get("CanGoPrevious").toBool(), i > 0);
            QCOMPARE(client.get("CanGoNext").toBool(), i < paths.size() - 1);
        }
        client.call("Quit", {}, MprisClient::kRoot);
        QCOMPARE(exitStatusOf(pid, 10000), 0);
        started.removeOne(pid);
        QTRY_COMPARE(mprisNames(), QStringList());
    }

    // While this player runs, the started process hands the files over and ends: they go
    // at the end of the list and the first of them plays; the bus holds one player.
    void handsTheFilesToTheRunningPlayer_data() { table(); }
    void handsTheFilesToTheRunningPlayer()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, listed);
        DesktopPlayer player;
        QVERIFY(ownTheSession(player));
        const QStringList before = {player.folder.write("a.mp3"), player.folder.write("b.mp3")};
        player.setEntries(before, 0);

        const pid_t pid = launch(arguments);
        QVERIFY(pid > 0);
        QCOMPARE(exitStatusOf(pid, 10000), 0);
        started.removeOne(pid);

        QTRY_COMPARE(player.entries(), before + files(listed));
        QCOMPARE(player.selected(), 2);
        QCOMPARE(player.device.openFile, media.file(listed.first()));
        QCOMPARE(player.device.mode(), orvik::MediaMode::Playing);
        QCOMPARE(mprisNames(), QStringList{kMprisName});
        QCOMPARE(player.boxes.take(), QList<RecordingBoxes::Box>{});
    }

    void aLaunchWithoutFilesRaisesTheRunningPlayer()
    {
        DesktopPlayer player;
        QVERIFY(ownTheSession(player));
        const QStringList before = {player.folder.write("a.mp3")};
        player.setEntries(before, 0);
        player.Form1()->showMinimized();
        QTRY_VERIFY(player.Form1()->isMinimized());

        const pid_t pid = launch({});
        QVERIFY(pid > 0);
        QCOMPARE(exitStatusOf(pid, 10000), 0);
        started.removeOne(pid);

        QTRY_VERIFY(!player.Form1()->isMinimized());
        QVERIFY(player.Form1()->isVisible());
        QCOMPARE(player.entries(), before);
        QCOMPARE(mprisNames(), QStringList{kMprisName});
    }

    // A file manager's launcher shows the program as starting until the launch is ended;
    // the start that hands its files over shows no window that would end it, so it ends
    // the launch itself.
    void aHandoverEndsTheLaunchersStartupNotification()
    {
        DesktopPlayer player;
        QVERIFY(ownTheSession(player));
        StartupMessages startup;

        const pid_t pid = launch({"@/Моя песня 1.wav"}, Launcher::Gtk);
        QVERIFY(pid > 0);
        QCOMPARE(exitStatusOf(pid, 10000), 0);
        started.removeOne(pid);

        QTRY_COMPARE(player.entries(), QStringList{media.file("Моя песня 1.wav")});
        QCOMPARE(startup.ids("new").size(), 1);
        QTRY_COMPARE(startup.ids("remove"), startup.ids("new"));
    }
};

ORVIK_TEST_MAIN(GioLaunchTest)
#include "tst_giolaunch_xvfb.moc"
