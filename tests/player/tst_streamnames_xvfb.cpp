// SPDX-License-Identifier: GPL-3.0-or-later
// What a desktop's sound menu shows for the player's stream, read from a private sound
// server the way the menu reads it: the real program plays two tagged MP3 files given on
// its command line, and each stream must name the application, its icon, the title of
// the track that plays and the role music. Under PulseAudio, and under PipeWire with its
// PulseAudio service and WirePlumber, where the player picks its driver by itself (and
// under PipeWire picks PipeWire's own).
#include "SoundServer.h"
#include "TempDir.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace orvik::test;

namespace {

using Properties = QMap<QString, QString>;

// The icon the desktop entry names: the stream must carry the same one.
QString desktopIcon()
{
    const QDir data(QStringLiteral(ORVIK_DATA_DIR));
    for (const QString &name : data.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
        QFile f(data.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const auto match = QRegularExpression(QStringLiteral("^Icon=(.*)$"), QRegularExpression::MultilineOption)
                               .match(QString::fromUtf8(f.readAll()));
        if (match.hasMatch())
            return match.captured(1).trimmed();
    }
    return {};
}

// The first of keys that the stream has: PulseAudio and PipeWire spell some differently.
QString firstOf(const Properties &props, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = props.find(QString::fromLatin1(key));
        if (it != props.end())
            return *it;
    }
    return QStringLiteral("(none)");
}

} // namespace

class StreamNamesTest : public QObject {
    Q_OBJECT
    TempDir dir;

    static bool make(const QStringList &program)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // lame reads the tag text in the locale's encoding.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.start(program.first(), program.mid(1));
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // What dbus-send prints for args on the session bus of env.
    static QString dbusSend(const QProcessEnvironment &env, const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session")} + args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The stream of process pid on server, once it is there and not corked; else {}.
    static Properties streamOf(const SoundServer &server, qint64 pid, const QString &title, int ms)
    {
        const QDeadlineTimer deadline(ms);
        Properties last;
        do {
            for (const Properties &props : server.sinkInputs()) {
                if (props.value(QStringLiteral("application.process.id")) != QString::number(pid))
                    continue;
                last = props;
                if (title.isEmpty() || props.value(QStringLiteral("media.name")) == title)
                    return last;
            }
            QTest::qWait(50);
        } while (!deadline.hasExpired());
        return last;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(make({"sox", "-n", "-r", "44100", "-c", "2", dir.file("tone.wav"), "synth", "30", "sine", "440", "gain", "-12"}));
        QVERIFY(make({"lame", "--quiet", "--id3v2-only", "--id3v2-utf16", "--tt", "Вечерний звон", "--ta", "Orvik",
                      dir.file("tone.wav"), dir.file("first.mp3")}));
        QVERIFY(make({"lame", "--quiet", "--id3v2-only", "--id3v2-utf16", "--tt", "Lazy Afternoon", "--ta", "Orvik",
                      dir.file("tone.wav"), dir.file("second.mp3")}));
        QVERIFY(!desktopIcon().isEmpty());
    }

    void theSoundMenuNamesTheTrackThatPlays_data()
    {
        QTest::addColumn<SoundServer::Kind>("kind");
        QTest::newRow("PulseAudio") << SoundServer::Kind::PulseAudio;
        QTest::newRow("PipeWire with pipewire-pulse") << SoundServer::Kind::PipeWire;
    }
    void theSoundMenuNamesTheTrackThatPlays()
    {
        QFETCH(SoundServer::Kind, kind);
        const QString folder = dir.mkdir(SoundServer::kindName(kind));
        ORVIK_SKIP_WITHOUT_SERVER(kind);
        const SoundServer server(kind, folder);
        QVERIFY2(server.running(), qPrintable(server.failure()));

        QProcess player;
        QProcessEnvironment env = server.clientEnvironment();
        const QString home = dir.mkdir(SoundServer::kindName(kind) + QStringLiteral("/player-home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        player.setProcessEnvironment(env);
        player.setWorkingDirectory(home);
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.start(QStringLiteral(ORVIK_PLAYER), {dir.file("first.mp3"), dir.file("second.mp3")});
        QVERIFY(player.waitForStarted(10000));
        const auto stop = qScopeGuard([&] {
            player.terminate();
            if (!player.waitForFinished(5000))
                player.kill();
            player.waitForFinished(2000);
        });

        // The first file plays at once; the stream is there within a few seconds.
        const Properties first = streamOf(server, player.processId(), {}, 10000);
        QVERIFY2(!first.isEmpty(),
                 qPrintable(QStringLiteral("no stream of the player; it said: ") + QString::fromLocal8Bit(player.readAll())));
        QCOMPARE(firstOf(first, {"application.name"}), QStringLiteral("Orvik Media Player"));
        QCOMPARE(firstOf(first, {"application.icon_name", "application.icon-name"}), desktopIcon());
        QCOMPARE(firstOf(first, {"media.name"}), QStringLiteral("Вечерний звон"));
        QCOMPARE(firstOf(first, {"media.role"}).toLower(), QStringLiteral("music"));

        // PipeWire's own view of the same stream, as its native tools show it.
        if (kind == SoundServer::Kind::PipeWire) {
            QVariantMap node;
            for (const QVariantMap &props : server.pipewireStreams())
                if (props.value(QStringLiteral("application.process.id")).toString() == QString::number(player.processId()))
                    node = props;
            QVERIFY(!node.isEmpty());
            // Where a PipeWire server runs the player talks to it directly, not through
            // its PulseAudio service, whose small requests set the whole graph's period.
            QVERIFY2(node.value(QStringLiteral("client.api")).toString() != u"pipewire-pulse",
                     "the player's stream came through pipewire-pulse");
            QCOMPARE(node.value(QStringLiteral("application.name")).toString(), QStringLiteral("Orvik Media Player"));
            QCOMPARE(node.value(QStringLiteral("media.name")).toString(), QStringLiteral("Вечерний звон"));
        }

        // The next track renames the stream (or opens one named after it).
        const QString names = dbusSend(
            env, {"--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
        const QString mpris =
            QRegularExpression(QStringLiteral("\"(org\\.mpris\\.MediaPlayer2\\.[^\"]+)\"")).match(names).captured(1);
        QVERIFY2(!mpris.isEmpty(), qPrintable(names));
        dbusSend(env, {"--print-reply", "--dest=" + mpris, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.Next"});
        const Properties second = streamOf(server, player.processId(), QStringLiteral("Lazy Afternoon"), 5000);
        QVERIFY(!second.isEmpty());
        QCOMPARE(firstOf(second, {"media.name"}), QStringLiteral("Lazy Afternoon"));
    }
};

QTEST_GUILESS_MAIN(StreamNamesTest)
#include "tst_streamnames_xvfb.moc"
