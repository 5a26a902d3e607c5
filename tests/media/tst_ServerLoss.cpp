// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server that comes and goes, on a real private PulseAudio: the device plays a
// tone that tells in every frame where it came from, the server is ended by its PID (as a
// crash and as a clean exit), and a new one starts on the same socket. The device must
// notice the loss at once, say it once, stand where it was heard, and go on from there into
// the new server. A device that started before any server played in silence, and takes
// the server once there is one. What reaches the server is read from its null sink's
// monitor. The same loss and return of a PipeWire session, through SDL's PipeWire driver.
#include "LogRecorder.h"
#include "MediaFixtures.h"
#include "SoundServer.h"
#include "TempDir.h"
#include "TestMain.h"

#include "device/FileName.h"
#include "AudioDeviceProbe.h"
#include "media/AudioDevice.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr int kRate = 44100;

qint64 frameAt(qint64 ms) { return ms * kRate / 1000; }

// A settled null sink's latency (see settled()): what it may have mixed ahead of what the
// device counts as heard.
constexpr qint64 kSinkMs = 50;
// A stream that joins a running null sink starts inside what the sink renders again for
// it, which the monitor has already given out: the monitor misses up to the sink's latency
// of every new stream's start.
constexpr qint64 kJoinCut = (kSinkMs + 10) * kRate / 1000;
// What the device may have counted as heard and the monitor never had, when the server
// goes: what was on its way past the sink (a buffer, an output period), with room to spare.
constexpr qint64 kStreamMs = 250;

int saying(const LogRecorder &messages, const char *what) { return int(messages.texts().filter(what).size()); }

// The tone: every frame says its own number in two 16-bit words that a server's 16-bit
// sink keeps exactly, the left the number's low twelve bits, the right the rest from a
// base, each as 4 n + 2 (never silent, and a step of one either way still reads right).
// Inside a ramp the right word changes from frame to frame, so no two frames there read
// as two frames in a row.
constexpr int kLowBits = 12;
constexpr qint64 kHighBase = 2048;
float codeSample(qint64 word) { return float(4 * word + 2) / 32768.0f; }
QByteArray countingWav(qint64 frames)
{
    return floatWav(kRate, 2, frames,
                    [](qint64 f, int c) { return codeSample(c == 0 ? f % (1 << kLowBits) : (f >> kLowBits) + kHighBase); });
}

struct Heard {
    std::vector<qint16> samples; // interleaved stereo, as the monitor recorded them
    qint64 frames() const { return qint64(samples.size() / 2); }
    bool silent(qint64 k) const { return samples[std::size_t(2 * k)] == 0 && samples[std::size_t(2 * k + 1)] == 0; }
    // The tone's frame that frame k of the recording carries; -1 where it carries none.
    qint64 source(qint64 k) const
    {
        qint64 word[2];
        for (int c = 0; c < 2; ++c) {
            const int v = samples[std::size_t(2 * k + c)];
            word[c] = v / 4;
            if (v < 1 || std::abs(v - int(4 * word[c] + 2)) > 1)
                return -1;
        }
        return word[1] < kHighBase ? -1 : (word[1] - kHighBase) << kLowBits | word[0];
    }
    // A frame that reads as the one after the frame before: inside a ramp, which scales
    // both words, a frame may read as some number by chance, but never two in a row.
    bool clean(qint64 k) const { return k > 0 && source(k) >= 0 && source(k - 1) == source(k) - 1; }
    qint64 firstSound() const
    {
        for (qint64 k = 0; k < frames(); ++k)
            if (!silent(k))
                return k;
        return -1;
    }
    // The tone's frame the sound began with: read past its ramp and counted back.
    qint64 startedAt() const
    {
        const qint64 first = firstSound();
        for (qint64 k = std::max<qint64>(first, 0); first >= 0 && k < frames(); ++k)
            if (clean(k))
                return source(k) - (k - first);
        return -1;
    }
    // The last frame of the tone that came through.
    qint64 lastSource() const
    {
        for (qint64 k = frames() - 1; k > 0; --k)
            if (clean(k))
                return source(k);
        return -1;
    }
    // Every frame the tone's next, or later by no more than the frames between them: the
    // sound never went back and skipped nothing (a server may put in silence of its own).
    // dropped: frames a recorder may lose at once beside that.
    QString gaps(qint64 dropped = 0) const
    {
        qint64 previous = -1, at = -1;
        for (qint64 k = 0; k < frames(); ++k) {
            if (!clean(k))
                continue;
            const qint64 s = source(k);
            if (previous >= 0 && (s <= previous || s - previous > k - at + dropped))
                return QStringLiteral("frame %1 of the recording plays %2 after %3").arg(k).arg(s).arg(previous);
            previous = s;
            at = k;
        }
        return {};
    }
};

Heard readRecording(const QString &path)
{
    const QByteArray bytes = readAll(path);
    Heard heard;
    heard.samples.resize(std::size_t(bytes.size()) / 4 * 2);
    if (!heard.samples.empty())
        std::memcpy(heard.samples.data(), bytes.constData(), heard.samples.size() * sizeof(qint16));
    return heard;
}

// The server's tools without what the device asks of the server for its own stream.
QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PULSE_LATENCY_MSEC"));
    env.remove(QStringLiteral("PULSE_PROP"));
    return env;
}

void endProcess(QProcess &process, int signal = SIGTERM)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), signal);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

// What pactl printed for server, or a null string where it failed.
QString pactlOutput(const QString &server, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + server} + args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput() + ' ');
}
bool pactl(const QString &server, const QStringList &args) { return !pactlOutput(server, args).isNull(); }

// An idle null sink renders up to 2 s ahead, and a stream that comes then reaches the
// monitor that much late. Once a recorder asks for a short latency, what was rendered
// ahead plays out, and the sink keeps a sound card's pace.
bool settled(const QString &server)
{
    static const QRegularExpression latency(QStringLiteral("\tLatency: (\\d+) usec"));
    const QDeadlineTimer deadline(5000);
    do {
        const auto match = latency.match(pactlOutput(server, {QStringLiteral("list"), QStringLiteral("sinks")}));
        if (match.hasMatch() && match.captured(1).toLongLong() < kSinkMs * 1000)
            return true;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return false;
}

// What a server's null sink plays, recorded from its monitor in 16-bit words until the
// recorder is stopped or the server goes.
class Recorder {
public:
    Recorder(const QString &server, const QString &file) : path(file)
    {
        parec.setProcessEnvironment(toolEnvironment());
        parec.setStandardOutputFile(path);
        parec.setStandardErrorFile(path + QStringLiteral(".log"));
        parec.start(QStringLiteral("parec"),
                    {QStringLiteral("--server=") + server, QStringLiteral("--device=null.monitor"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                     QStringLiteral("--latency-msec=20"), QStringLiteral("--raw")});
    }
    ~Recorder() { endProcess(parec); }
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    bool started() { return parec.waitForStarted(5000); }
    // Frames of sound recorded so far.
    qint64 soundFrames() const
    {
        const Heard heard = readRecording(path);
        const qint64 first = heard.firstSound();
        return first < 0 ? 0 : heard.frames() - first;
    }
    Heard stop()
    {
        endProcess(parec);
        return readRecording(path);
    }

private:
    QString path;
    QProcess parec;
};

// A PulseAudio of the test's own, ended by its PID: a null sink, which the test records
// through a socket of its own before open() lets the player reach it on the player's
// socket. So the recording holds the player's first frame however soon it comes.
class LatePulse {
public:
    LatePulse(const QString &folder, const QString &playerSocket) : home(folder), socket(playerSocket)
    {
        QDir().mkpath(folder + QStringLiteral("/run"));
        QFile::setPermissions(folder + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile script(folder + QStringLiteral("/late.pa"));
        if (script.open(QIODevice::WriteOnly))
            script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1/test auth-anonymous=1\n"
                                        "load-module module-null-sink sink_name=null\n"
                                        "set-default-sink null\n")
                             .arg(folder)
                             .toUtf8());
        script.close();
        QProcessEnvironment env = toolEnvironment();
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        server.setProcessEnvironment(env);
        server.setStandardOutputFile(folder + QStringLiteral("/late.log"));
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"), QStringLiteral("-F"),
                      script.fileName()});
        const QDeadlineTimer deadline(10000);
        while (!up && !deadline.hasExpired() && server.state() != QProcess::NotRunning) {
            up = pactl(testServer(), {QStringLiteral("info")});
            if (!up)
                QTest::qWait(20);
        }
    }
    ~LatePulse() { endProcess(server); }
    LatePulse(const LatePulse &) = delete;
    LatePulse &operator=(const LatePulse &) = delete;

    bool running() const { return up; }
    QString testServer() const { return QStringLiteral("unix:") + home + QStringLiteral("/test"); }
    bool open() const
    {
        return pactl(testServer(), {QStringLiteral("load-module"), QStringLiteral("module-native-protocol-unix"),
                                    QStringLiteral("socket=") + socket, QStringLiteral("auth-anonymous=1")});
    }

private:
    QString home, socket;
    QProcess server;
    bool up = false;
};

// The device reaches the server as a desktop's player does: SDL picks the driver.
void reachServerAt(const QString &socket, const QString &runtime)
{
    qunsetenv("SDL_AUDIODRIVER");
    qputenv("PULSE_SERVER", encodeFileName(QStringLiteral("unix:") + socket));
    qputenv("XDG_RUNTIME_DIR", encodeFileName(runtime));
}

// A PipeWire session of the test's own in folder, at the tone's rate, so that its null
// sink's monitor gives back the device's frames as they were.
std::unique_ptr<SoundServer> pipeWireAtToneRate(const QString &folder)
{
    const QString conf = folder + QStringLiteral("/home/.config/pipewire/pipewire.conf.d");
    QDir().mkpath(conf);
    QFile rate(conf + QStringLiteral("/rate.conf"));
    if (rate.open(QIODevice::WriteOnly))
        rate.write("context.properties = { default.clock.rate = 44100 default.clock.allowed-rates = [ 44100 ] }\n");
    rate.close();
    return std::make_unique<SoundServer>(SoundServer::Kind::PipeWire, folder);
}

QString pulseServerOf(const SoundServer &server)
{
    return server.clientEnvironment(QProcessEnvironment()).value(QStringLiteral("PULSE_SERVER"));
}

QString explain(const Heard &heard, qint64 expected)
{
    return QStringLiteral("sound began at frame %1 of the tone, %2 expected; %3 frames recorded")
        .arg(heard.startedAt())
        .arg(expected)
        .arg(heard.frames());
}

} // namespace

class ServerLossTest : public QObject {
    Q_OBJECT
    TempDir dir;
    QString tone;

    std::unique_ptr<AudioDevice> playTone() const
    {
        auto device = std::make_unique<AudioDevice>();
        device->setFileName(tone);
        device->open();
        device->play();
        return device;
    }

private slots:
    void initTestCase() { tone = dir.write("counting.wav", countingWav(30 * kRate)); }

    void aServerThatGoesAndComesBack_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("playedMs"); // heard before the server goes
        QTest::newRow("killed") << int(SIGKILL) << 500;
        QTest::newRow("ended cleanly") << int(SIGTERM) << 500;
        // The stream runs steadily by then, and the output reads the server's messages
        // only about once a request: the loss is still noticed as it happens.
        QTest::newRow("killed, steady") << int(SIGKILL) << 3000;
    }
    void aServerThatGoesAndComesBack()
    {
        QFETCH(int, signal);
        QFETCH(int, playedMs);
        LogRecorder messages({"orvik.media"});
        const QString folder = dir.mkdir(QString::number(signal) + QLatin1Char('-') + QString::number(playedMs));
        ORVIK_SKIP_WITHOUT_SERVER(SoundServer::Kind::PulseAudio);
        auto server = std::make_unique<SoundServer>(SoundServer::Kind::PulseAudio, folder);
        QVERIFY2(server->running(), qPrintable(server->failure()));
        QCOMPARE(server->serverPids().size(), 1);
        const QString socket = folder + QStringLiteral("/pulse");
        reachServerAt(socket, folder + QStringLiteral("/run"));
        Recorder before(QStringLiteral("unix:") + socket, folder + QStringLiteral("/before.raw"));
        QVERIFY(before.started());
        QVERIFY(settled(QStringLiteral("unix:") + socket));

        auto device = playTone();
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputReal(*device), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(before.soundFrames() >= frameAt(playedMs), playedMs + 5000);

        const qint64 atKill = device->position();
        QElapsedTimer sinceKill;
        sinceKill.start();
        ::kill(pid_t(server->serverPids().first()), signal);
        // The watch looks every second; a lost output is closed at its first look.
        QTRY_COMPARE_WITH_TIMEOUT(saying(messages, "sound output lost"), 1, 2500);
        qInfo("the loss said %lld ms after the kill", sinceKill.elapsed());
        QVERIFY(!AudioDeviceProbe::outputOpen(*device));
        QCOMPARE(device->mode(), MediaMode::Playing);
        // The track stood still from the moment the server went, not from the watch's look.
        const qint64 heard = device->position();
        QVERIFY2(heard - atKill < kStreamMs,
                 qPrintable(QStringLiteral("%1 ms at the kill, %2 ms at the loss").arg(atKill).arg(heard)));
        const Heard old = before.stop();
        QTest::qWait(1300); // a try of the missing server fails meanwhile: the track stands still
        QCOMPARE(device->position(), heard);
        QCOMPARE(device->mode(), MediaMode::Playing);
        QCOMPARE(saying(messages, "sound output lost"), 1);

        LatePulse again(folder + QStringLiteral("/again"), socket);
        QVERIFY(again.running());
        Recorder after(again.testServer(), folder + QStringLiteral("/after.raw"));
        QVERIFY(after.started());
        QVERIFY(settled(again.testServer()));
        QVERIFY(again.open());
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        // The device tries the real output every second while it plays.
        QTRY_VERIFY_WITH_TIMEOUT(after.soundFrames() > 0, 2000);
        qInfo("sound back %lld ms after the server took clients again", sinceOpen.elapsed());
        QTRY_VERIFY_WITH_TIMEOUT(after.soundFrames() >= frameAt(500), 5000);
        QVERIFY(device->position() >= heard + 300);
        const Heard now = after.stop();
        device.reset();
        server.reset();

        // The old server's buffer was lost with it; the sound goes on where the device
        // counted it heard: again no more than what the sink had mixed before it counted
        // it (its latency), skipped no more than that buffer, and what a new stream loses
        // of its start on the monitor, as the first start did.
        QVERIFY2(old.startedAt() >= 0 && old.startedAt() <= kJoinCut, qPrintable(explain(old, 0)));
        const qint64 resumed = now.startedAt();
        QVERIFY2(resumed >= frameAt(heard) - frameAt(2) && resumed <= frameAt(heard) + kJoinCut,
                 qPrintable(explain(now, frameAt(heard))));
        QVERIFY2(
            resumed > old.lastSource() - frameAt(kSinkMs) && resumed - old.lastSource() < frameAt(kStreamMs),
            qPrintable(QStringLiteral("the old server heard up to %1; ").arg(old.lastSource()) + explain(now, frameAt(heard))));
        QVERIFY2(old.gaps().isEmpty(), qPrintable(old.gaps()));
        QVERIFY2(now.gaps().isEmpty(), qPrintable(now.gaps()));
        QCOMPARE(saying(messages, "sound output back"), 1);
        QCOMPARE(saying(messages, "no sound output"), 0);
    }

    // A server killed and back 0.4 s later, as a desktop restarts a crashed one: the sound
    // is back within 2 s of the kill, where the sink's recording had it; the outage is said
    // once, and the sound runs on with no second loss until 10 s after the kill. PipeWire's
    // new session takes the old one's socket through a link.
    void aServerRestartedAtOnceIsHeardWithinTwoSeconds_data()
    {
        QTest::addColumn<bool>("pipeWire");
        QTest::newRow("PulseAudio") << false;
        QTest::newRow("PipeWire") << true;
    }
    void aServerRestartedAtOnceIsHeardWithinTwoSeconds()
    {
        QFETCH(bool, pipeWire);
        const SoundServer::Kind kind = pipeWire ? SoundServer::Kind::PipeWire : SoundServer::Kind::PulseAudio;
        ORVIK_SKIP_WITHOUT_SERVER(kind);
        LogRecorder messages({"orvik.media"});
        const QString folder = dir.mkdir(QStringLiteral("restart-") + SoundServer::kindName(kind));
        const QString firstFolder = folder + QStringLiteral("/first");
        auto first = pipeWire ? pipeWireAtToneRate(firstFolder) : std::make_unique<SoundServer>(kind, firstFolder);
        QVERIFY2(first->running(), qPrintable(first->failure()));
        const QString firstServer = pulseServerOf(*first);
        // The player's way to the server, which the new one takes over.
        const QString playerSocket = pipeWire ? firstFolder + QStringLiteral("/run/pipewire-0")
                                              : firstFolder + QStringLiteral("/pulse");
        const QProcessEnvironment client = first->clientEnvironment(QProcessEnvironment());
        for (const QString &name : client.keys())
            qputenv(name.toUtf8().constData(), encodeFileName(client.value(name)));
        qunsetenv("SDL_AUDIODRIVER");
        Recorder before(firstServer, folder + QStringLiteral("/before.raw"));
        QVERIFY(before.started());
        QVERIFY(settled(firstServer));

        auto device = playTone();
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputReal(*device), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(before.soundFrames() >= frameAt(500), 5500);
        QVERIFY(saying(messages, pipeWire ? "output open (pipewire)" : "output open (pulseaudio)") > 0
                || messages.texts().isEmpty());

        // The new server runs beside the old one already, recorded and settled (which takes
        // an idle null sink a couple of seconds), and takes the player's socket once 0.4 s
        // have gone since the kill.
        std::unique_ptr<LatePulse> latePulse;
        std::unique_ptr<SoundServer> second;
        QString secondServer;
        if (pipeWire) {
            second = pipeWireAtToneRate(folder + QStringLiteral("/second"));
            QVERIFY2(second->running(), qPrintable(second->failure()));
            secondServer = pulseServerOf(*second);
        } else {
            latePulse = std::make_unique<LatePulse>(folder + QStringLiteral("/second"), playerSocket);
            QVERIFY(latePulse->running());
            secondServer = latePulse->testServer();
        }
        Recorder after(secondServer, folder + QStringLiteral("/after.raw"));
        QVERIFY(after.started());
        QVERIFY(settled(secondServer));

        QElapsedTimer sinceKill;
        sinceKill.start();
        for (qint64 pid : first->serverPids())
            ::kill(pid_t(pid), SIGKILL);
        // What a killed PipeWire leaves of its socket no longer takes anyone.
        if (pipeWire)
            QFile::remove(playerSocket);
        const Heard old = before.stop();
        QTest::qWait(int(std::max<qint64>(0, 400 - sinceKill.elapsed())));
        if (pipeWire)
            QVERIFY(QFile::link(folder + QStringLiteral("/second/run/pipewire-0"), playerSocket));
        else
            QVERIFY(latePulse->open());
        const qint64 serverBack = sinceKill.elapsed();

        QTRY_VERIFY_WITH_TIMEOUT(after.soundFrames() > 0, 5000);
        const qint64 soundBack = sinceKill.elapsed();
        qInfo("the server back %lld ms after the kill, the sound %lld ms", static_cast<long long>(serverBack),
              static_cast<long long>(soundBack));
        QVERIFY2(serverBack < 1000, qPrintable(QStringLiteral("the server took %1 ms to come back").arg(serverBack)));
        QVERIFY2(soundBack <= 2000,
                 qPrintable(
                     QStringLiteral("the server was back %1 ms after the kill, the sound %2 ms").arg(serverBack).arg(soundBack)));
        QTest::qWait(int(std::max<qint64>(0, 10000 - sinceKill.elapsed())));
        const qint64 stoppedAt = sinceKill.elapsed();
        const Heard now = after.stop();
        device.reset();

        const qint64 resumed = now.startedAt();
        QVERIFY2(
            resumed > old.lastSource() - frameAt(kSinkMs) && resumed - old.lastSource() < frameAt(kStreamMs),
            qPrintable(QStringLiteral("the old server heard up to %1; ").arg(old.lastSource()) + explain(now, old.lastSource())));
        // A PipeWire sink's recording may skip a block on a loaded machine (about 12 ms of
        // the tone, seen in plain play before any loss): the sound still never goes back,
        // and skips no more than that.
        const qint64 dropped = pipeWire ? frameAt(25) : 0;
        QVERIFY2(old.gaps(dropped).isEmpty(), qPrintable(old.gaps(dropped)));
        QVERIFY2(now.gaps(dropped).isEmpty(), qPrintable(now.gaps(dropped)));
        // It ran on to the end, not standing still for a while in between.
        QVERIFY2(
            now.lastSource() - resumed >= frameAt(stoppedAt - soundBack - 500),
            qPrintable(
                QStringLiteral("from frame %1 to %2 in %3 ms").arg(resumed).arg(now.lastSource()).arg(stoppedAt - soundBack)));
        QCOMPARE(saying(messages, "sound output lost"), 1);
        QCOMPARE(saying(messages, "sound output back"), 1);
        QCOMPARE(saying(messages, "no sound output"), 0);
    }

    void aPlayerStartedBeforeTheServerPlaysOnceItIsUp()
    {
        ORVIK_SKIP_WITHOUT_SERVER(SoundServer::Kind::PulseAudio);
        LogRecorder messages({"orvik.media"});
        const QString folder = dir.mkdir(QStringLiteral("late"));
        const QString socket = folder + QStringLiteral("/pulse");
        reachServerAt(socket, dir.mkdir(QStringLiteral("late/run")));
        auto device = playTone();
        QVERIFY(!AudioDeviceProbe::outputReal(*device));
        QTRY_VERIFY(device->position() >= 300);
        QCOMPARE(saying(messages, "no sound output"), 1);

        LatePulse server(folder + QStringLiteral("/server"), socket);
        QVERIFY(server.running());
        Recorder monitor(server.testServer(), folder + QStringLiteral("/monitor.raw"));
        QVERIFY(monitor.started());
        QVERIFY(settled(server.testServer()));
        const qint64 before = device->position();
        QVERIFY(server.open());
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundFrames() > 0, 2000);
        const qint64 taken = device->position();
        QVERIFY(AudioDeviceProbe::outputReal(*device));
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundFrames() >= frameAt(500), 5000);
        const Heard heard = monitor.stop();
        device.reset();

        // The silent output's clock ran on; the server's sound starts where it stood. The
        // sink mixes up to its latency ahead of what the device counts as heard, so the first
        // sound the monitor gives may be a little past the device's position then.
        const qint64 began = heard.startedAt();
        QVERIFY2(
            began >= frameAt(before) && began <= frameAt(taken + kSinkMs),
            qPrintable(explain(heard, frameAt(before)) + QStringLiteral(", by frame %1 at the first sound").arg(frameAt(taken))));
        QVERIFY2(heard.gaps().isEmpty(), qPrintable(heard.gaps()));
        QCOMPARE(saying(messages, "sound output back"), 1);
        QCOMPARE(saying(messages, "no sound output"), 1);
    }

    // Where a PipeWire server runs, the device plays through SDL's PipeWire driver. The
    // whole session goes (PipeWire, WirePlumber, pipewire-pulse and the bus) and a new one
    // starts in the same runtime folder, as after a log-out of the audio session. PipeWire
    // converts the tone to its own rate, so its frames are not read here, only the position.
    void aPipeWireSessionThatGoesAndComesBack_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << int(SIGKILL);
        QTest::newRow("ended cleanly") << int(SIGTERM);
    }
    void aPipeWireSessionThatGoesAndComesBack()
    {
        QFETCH(int, signal);
        LogRecorder messages({"orvik.media"});
        const QString folder = dir.mkdir(QStringLiteral("pipewire-") + QString::number(signal));
        ORVIK_SKIP_WITHOUT_SERVER(SoundServer::Kind::PipeWire);
        auto server = std::make_unique<SoundServer>(SoundServer::Kind::PipeWire, folder);
        QVERIFY2(server->running(), qPrintable(server->failure()));
        const QProcessEnvironment client = server->clientEnvironment(QProcessEnvironment());
        for (const QString &name : client.keys())
            qputenv(name.toUtf8().constData(), encodeFileName(client.value(name)));
        qunsetenv("SDL_AUDIODRIVER");

        auto device = playTone();
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputReal(*device), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(device->position() >= 500, 5000);

        const qint64 atKill = device->position();
        for (qint64 pid : server->serverPids())
            ::kill(pid_t(pid), signal);
        QTRY_COMPARE_WITH_TIMEOUT(saying(messages, "sound output lost (pipewire)"), 1, 5000);
        QCOMPARE(device->mode(), MediaMode::Playing);
        const qint64 heard = device->position();
        QVERIFY2(heard - atKill < kStreamMs,
                 qPrintable(QStringLiteral("%1 ms at the kill, %2 ms at the loss").arg(atKill).arg(heard)));
        server.reset();
        QTest::qWait(1300); // a try of the missing server fails meanwhile: the track stands still
        QCOMPARE(device->position(), heard);

        server = std::make_unique<SoundServer>(SoundServer::Kind::PipeWire, folder);
        QVERIFY2(server->running(), qPrintable(server->failure()));
        QTRY_COMPARE_WITH_TIMEOUT(saying(messages, "sound output back (pipewire)"), 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(device->position() >= heard + 300, 3000);
        QVERIFY(!server->pipewireStreams().isEmpty());
        device.reset();
        QCOMPARE(saying(messages, "sound output lost"), 1);
        QCOMPARE(saying(messages, "no sound output"), 0);
    }
};

ORVIK_TEST_MAIN(ServerLossTest)
#include "tst_ServerLoss.moc"
