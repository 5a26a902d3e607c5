// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device on a private PulseAudio server, heard on its null sink's monitor the way
// a listener would hear it: the stream's names, a command heard at once although the
// server holds a second of sound, the position against what was heard, files joined sample
// for sample, and no jump in the wave where the output rewrites what it had queued.
#include "MediaFixtures.h"
#include "SoundServer.h"
#include "TempDir.h"
#include "TestMain.h"

#include "AudioDeviceProbe.h"
#include "media/AudioDevice.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace orvik;
using namespace orvik::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
// A command must be heard within this long of the call.
constexpr qint64 kHeardWithinMs = 150;
// A stream runs steadily a second and a half after its start.
constexpr int kSteadyMs = 2500;

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The null sink's monitor, recorded with parec as float frames, each chunk stamped with
// the time it came: a frame was mixed no later than its stamp.
class Monitor {
public:
    Monitor()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char *argv[] = {
            "parec", "--device=null.monitor", "--format=float32le", "--rate=44100", "--channels=2", "--latency-msec=20", "--raw",
            nullptr};
        if (posix_spawnp(&pid, "parec", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        fd = fds[0];
        reader = std::thread([this] { read(); });
        // The monitor streams silence from its start: the sound to record comes after.
        for (int i = 0; i < 500 && framesBy(Clock::now()) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Monitor()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        reader.join();
        ::close(fd);
    }
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    bool running() const { return pid > 0 && framesBy(Clock::now()) > 0; }

    std::vector<float> samples() const
    {
        std::lock_guard lock(mutex);
        return recorded;
    }
    // Frames recorded by then.
    qint64 framesBy(Clock::time_point when) const
    {
        std::lock_guard lock(mutex);
        qint64 frames = 0;
        for (const auto &[at, total] : stamps)
            if (at <= when)
                frames = total;
        return frames;
    }
    // When frame had come.
    Clock::time_point stampOf(qint64 frame) const
    {
        std::lock_guard lock(mutex);
        for (const auto &[at, total] : stamps)
            if (total > frame)
                return at;
        return Clock::now();
    }
    // Frames with sound since the recording began: the first frame above -60 dBFS.
    qint64 firstSound() const
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < recorded.size(); ++i)
            if (std::abs(recorded[i]) > 0.001f)
                return qint64(i / 2);
        return -1;
    }

private:
    void read()
    {
        std::vector<char> buffer(1 << 14);
        std::vector<char> partial;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            const auto now = Clock::now();
            partial.insert(partial.end(), buffer.data(), buffer.data() + n);
            const std::size_t whole = partial.size() / 8 * 8;
            std::lock_guard lock(mutex);
            const std::size_t at = recorded.size();
            recorded.resize(at + whole / sizeof(float));
            std::memcpy(recorded.data() + at, partial.data(), whole);
            partial.erase(partial.begin(), partial.begin() + qsizetype(whole));
            stamps.emplace_back(now, qint64(recorded.size() / 2));
        }
    }

    pid_t pid = 0;
    int fd = -1;
    std::thread reader;
    mutable std::mutex mutex;
    std::vector<float> recorded;
    std::vector<std::pair<Clock::time_point, qint64>> stamps;
};

// The first frame from `from` on whose left channel is off `level` by more than a little.
qint64 changeAfter(const std::vector<float> &samples, qint64 from, float level)
{
    for (std::size_t f = std::size_t(std::max<qint64>(from, 0)); 2 * f < samples.size(); ++f)
        if (std::abs(samples[2 * f] - level) > 0.01f)
            return qint64(f);
    return -1;
}

// A tone whose every frame says its own number from `first` on, in two 16-bit words that
// the server's 16-bit sink keeps exactly (each as 4 n + 2: never silent, and a rounding
// of one either way still reads right): the left the number's low twelve bits, the right
// the rest from a base.
QByteArray countingWav(qint64 first, qint64 frames)
{
    return floatWav(kRate, 2, frames, [first](qint64 f, int c) {
        const qint64 n = first + f;
        return float(4 * (c == 0 ? n % 4096 : (n >> 12) + 2048) + 2) / 32768.0f;
    });
}

// The number frame f of a recording carries; -1 where it carries none (silence, a ramp).
qint64 countAt(const std::vector<float> &samples, std::size_t f)
{
    qint64 word[2];
    for (int c = 0; c < 2; ++c) {
        const int v = int(std::lround(samples[2 * f + std::size_t(c)] * 32768.0f));
        word[c] = v / 4;
        if (v < 1 || std::abs(v - int(4 * word[c] + 2)) > 1)
            return -1;
    }
    return word[1] < 2048 ? -1 : (word[1] - 2048) * 4096 + word[0];
}

} // namespace

class PulseOutputTest : public QObject {
    Q_OBJECT
    TempDir dir;
    std::unique_ptr<SoundServer> server;
    QString dc, indexed, sine;

    // A device that finds the server as a desktop's player does: no SDL_AUDIODRIVER.
    static std::unique_ptr<AudioDevice> makeDevice() { return std::make_unique<AudioDevice>(); }

    // Plays path until the monitor has heard it for a while, so that the server holds
    // all the device queues.
    static void playUntilFull(AudioDevice &device, const Monitor &monitor, const QString &path)
    {
        device.setFileName(path);
        device.open();
        device.play();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.firstSound() >= 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.framesBy(Clock::now()) >= monitor.firstSound() + 3 * kRate / 2, 5000);
    }

private slots:
    void initTestCase()
    {
        ORVIK_SKIP_WITHOUT_SERVER(SoundServer::Kind::PulseAudio);
        server = std::make_unique<SoundServer>(SoundServer::Kind::PulseAudio, dir.mkdir("server"));
        QVERIFY2(server->running(), qPrintable(server->failure()));
        const QProcessEnvironment env = server->clientEnvironment();
        for (const QString &key : env.keys())
            qputenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit());
        qunsetenv("SDL_AUDIODRIVER");
        dc = dir.write("Вечерний звон.wav", floatWav(kRate, 2, 10 * kRate, [](qint64, int) { return 0.5f; }));
        indexed = dir.write("indexed.wav", indexWav(kRate, 12 * kRate));
        sine = dir.write("sine.wav", floatWav(kRate, 2, 8 * kRate, [](qint64 f, int) {
                             return float(0.5 * std::sin(2 * M_PI * 1000 * double(f) / kRate));
                         }));
    }
    void cleanupTestCase() { server.reset(); }

    // One stream for the device, named for a sound menu, renamed for the next track.
    void theStreamIsNamedAndKept()
    {
        const QString second = dir.write("Lazy Afternoon.wav", floatWav(kRate, 2, 3 * kRate, [](qint64, int) { return 0.25f; }));
        auto device = makeDevice();
        device->setFileName(dc);
        device->open();
        device->play();
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputReal(*device), 1000);
        QTRY_COMPARE(server->sinkInputs().size(), 1);
        const auto first = server->sinkInputs().first();
        QCOMPARE(first.value("application.name"), QStringLiteral("Orvik Media Player"));
        QCOMPARE(first.value("application.icon_name"), QStringLiteral("org.orvik.MediaPlayer"));
        QCOMPARE(first.value("media.name"), QStringLiteral("Вечерний звон"));
        QCOMPARE(first.value("media.role"), QStringLiteral("music"));
        QCOMPARE(first.value("application.process.id"), QString::number(QCoreApplication::applicationPid()));

        device->setFileName(second);
        device->open();
        device->play();
        QTRY_COMPARE(server->sinkInputs().value(0).value("media.name"), QStringLiteral("Lazy Afternoon"));
        QCOMPARE(server->sinkInputs().size(), 1);
    }

    void aCommandIsHeardAtOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<float>("after");  // the level the left channel goes to
        QTest::addColumn<int>("steadyMs"); // how much longer it plays first
        const float step = float(0.5 * 0x4000 / 65535.0);
        QTest::newRow("pause") << "pause" << 0.0f << 0;
        QTest::newRow("stop") << "stop" << 0.0f << 0;
        QTest::newRow("volume step") << "volume" << step << 0;
        QTest::newRow("mute") << "mute" << 0.0f << 0;
        // Once the stream runs steadily, the output reads the server's messages only about
        // once a request: what a command writes must still go out at once.
        QTest::newRow("pause, steady") << "pause" << 0.0f << kSteadyMs;
        QTest::newRow("volume step, steady") << "volume" << step << kSteadyMs;
    }

    // The server holds seconds of what the device wrote; the command is heard on
    // the monitor well within kHeardWithinMs all the same, and stays.
    void aCommandIsHeardAtOnce()
    {
        QFETCH(QString, command);
        QFETCH(float, after);
        QFETCH(int, steadyMs);
        Monitor monitor;
        QVERIFY(monitor.running());
        auto device = makeDevice();
        playUntilFull(*device, monitor, dc);
        QTest::qWait(steadyMs);

        const auto called = Clock::now();
        const qint64 from = monitor.framesBy(called);
        if (command == "pause")
            device->pause();
        else if (command == "stop")
            device->stop();
        else if (command == "volume")
            device->setVolume(0x40004000);
        else
            device->setVolume(0);
        QTest::qWait(int(kHeardWithinMs) + 400);
        const std::vector<float> samples = monitor.samples();
        const qint64 change = changeAfter(samples, from, 0.5f);
        QVERIFY2(change >= 0, "no change heard");
        const qint64 heardMs = msBetween(called, monitor.stampOf(change));
        qInfo("heard after %lld ms", heardMs);
        QVERIFY2(heardMs <= kHeardWithinMs, qPrintable(QStringLiteral("heard after %1 ms").arg(heardMs)));
        // And it holds: a quarter of a second later the level is the command's.
        const std::size_t later = std::size_t(2 * (change + kRate / 4));
        QVERIFY(later < samples.size());
        QVERIFY2(std::abs(samples[later] - after) < 0.002f, qPrintable(QString::number(samples[later])));
    }

    // What position() says is what the monitor hears then, while playing, after a seek,
    // and where a pause stands.
    void thePositionIsWhatIsHeard()
    {
        Monitor monitor;
        QVERIFY(monitor.running());
        auto device = makeDevice();
        playUntilFull(*device, monitor, indexed);
        const auto heardMsAt = [&](Clock::time_point when) {
            const qint64 frame = monitor.framesBy(when) - 1;
            const std::vector<float> samples = monitor.samples();
            const float left = samples[std::size_t(2 * frame)], right = samples[std::size_t(2 * frame + 1)];
            return qint64(std::llround(double(left) / double(right) * 0.5 * kIndexScale)) * 1000 / kRate;
        };
        // The monitor hears what the sink mixes, a little before the sink's clock says it
        // is played, and parec hands it over in chunks.
        constexpr qint64 kSlackMs = 60;
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(300);
            const qint64 position = device->position();
            const qint64 heard = heardMsAt(Clock::now());
            QVERIFY2(std::abs(position - heard) <= kSlackMs,
                     qPrintable(QStringLiteral("position %1, heard %2").arg(position).arg(heard)));
        }
        device->setPosition(8000);
        QVERIFY(device->position() >= 8000 && device->position() < 8000 + kSlackMs);
        QTest::qWait(500);
        const qint64 position = device->position();
        const qint64 heard = heardMsAt(Clock::now());
        QVERIFY2(heard >= 8000 && std::abs(position - heard) <= kSlackMs,
                 qPrintable(QStringLiteral("position %1, heard %2 after the seek").arg(position).arg(heard)));
        device->pause();
        const qint64 paused = device->position();
        QTest::qWait(300);
        QCOMPARE(device->position(), paused);
        const std::vector<float> samples = monitor.samples();
        const qint64 lastSound = [&] {
            for (std::size_t f = samples.size() / 2; f-- > 0;)
                if (samples[2 * f + 1] > 0.25f)
                    return qint64(std::llround(double(samples[2 * f]) / double(samples[2 * f + 1]) * 0.5 * kIndexScale));
            return qint64(-1);
        }();
        QVERIFY2(std::abs(lastSound * 1000 / kRate - paused) <= kSlackMs,
                 qPrintable(QStringLiteral("paused at %1, last heard %2").arg(paused).arg(lastSound * 1000 / kRate)));
    }

    void aResumeGoesOnWhereThePlayingStopped_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("pause") << "pause";
        QTest::newRow("stop") << "stop";
    }

    // The server held a few hundred milliseconds past what was heard when playing stopped:
    // the sound goes on from where it faded, nothing of it skipped or played twice.
    void aResumeGoesOnWhereThePlayingStopped()
    {
        QFETCH(QString, command);
        Monitor monitor;
        QVERIFY(monitor.running());
        auto device = makeDevice();
        playUntilFull(*device, monitor, indexed);
        if (command == "pause")
            device->pause();
        else
            device->stop();
        QTest::qWait(400);
        if (command == "pause")
            device->pause();
        else
            device->play();
        QTest::qWait(500);
        device.reset();
        const std::vector<float> samples = monitor.samples();
        const auto indexAt = [&](std::size_t f) {
            return std::llround(double(samples[2 * f]) / double(samples[2 * f + 1]) * 0.5 * kIndexScale);
        };
        // Every frame heard at nearly full level follows the one heard before it: the next
        // frame of the file, or across the silence the frame where the fade ended (both
        // ramps, 5 ms each, lie between the two). The server's 16-bit samples tell the
        // index to 32 frames.
        const std::size_t settled = std::size_t(monitor.firstSound() + kRate / 10);
        std::size_t last = 0;
        int silences = 0;
        for (std::size_t f = settled; 2 * f + 1 < samples.size(); ++f) {
            if (samples[2 * f + 1] < 0.4f)
                continue;
            if (last > 0) {
                const qint64 step = indexAt(f) - indexAt(last);
                const bool acrossSilence = f > last + 1;
                silences += acrossSilence;
                QVERIFY2(acrossSilence ? step > 0 && step <= kRate / 50 + 64 : std::abs(step - 1) <= 40,
                         qPrintable(QStringLiteral("frame %1 heard after frame %2").arg(indexAt(f)).arg(indexAt(last))));
            }
            last = f;
        }
        QCOMPARE(silences, 1);
    }

    // Three files cut from one tone play as the tone: through the server's buffer, each
    // file follows the one before sample for sample, nothing lost, nothing twice.
    void filesFollowEachOtherSampleForSample()
    {
        constexpr qint64 kPart = kRate * 3 / 2;
        QStringList parts;
        for (int i = 0; i < 3; ++i)
            parts << dir.write(QStringLiteral("part%1.wav").arg(i), countingWav(i * kPart, kPart));
        Monitor monitor;
        QVERIFY(monitor.running());
        auto device = makeDevice();
        device->setFileName(parts[0]);
        device->open();
        device->setNextFileName(parts[1]);
        device->play();
        QTRY_COMPARE_WITH_TIMEOUT(device->filesStarted(), 1u, 5000);
        device->setNextFileName(parts[2]);
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), MediaMode::Stopped, 8000);
        QTest::qWait(300);
        const std::vector<float> samples = monitor.samples();
        // From the first frame that reads as the one before it plus one (past the start's
        // ramp, where a frame may read as some number by chance, never two in a row), every
        // frame is the next, up to the tone's end.
        std::size_t f = 1;
        while (2 * f + 1 < samples.size() && (countAt(samples, f) < 0 || countAt(samples, f) != countAt(samples, f - 1) + 1))
            ++f;
        QVERIFY(2 * f + 1 < samples.size());
        const qint64 first = countAt(samples, f);
        QVERIFY2(first < kRate / 50, qPrintable(QStringLiteral("the tone heard from %1").arg(first)));
        qint64 previous = first;
        for (++f; 2 * f + 1 < samples.size() && previous < 3 * kPart - 1; ++f) {
            const qint64 n = countAt(samples, f);
            QVERIFY2(n == previous + 1, qPrintable(QStringLiteral("frame %1 of the tone heard after %2").arg(n).arg(previous)));
            previous = n;
        }
        QCOMPARE(previous, 3 * kPart - 1);
    }

    // The server holds the start of the next file before the current one has played out;
    // a change of what plays next takes it back: the file dropped is never heard, and the
    // new next file follows the current one with no gap.
    void aDroppedNextFileIsNeverHeard()
    {
        const auto level = [](float value) { return [value](qint64, int) { return value; }; };
        const QString first = dir.write("first.wav", floatWav(kRate, 2, 2 * kRate, level(0.2f)));
        const QString dropped = dir.write("dropped.wav", floatWav(kRate, 2, 2 * kRate, level(0.4f)));
        const QString chosen = dir.write("chosen.wav", floatWav(kRate, 2, 2 * kRate, level(0.6f)));
        Monitor monitor;
        QVERIFY(monitor.running());
        auto device = makeDevice();
        device->setFileName(first);
        device->open();
        device->setNextFileName(dropped);
        device->play();
        // By then more than the rest of the first file is written.
        QTRY_VERIFY_WITH_TIMEOUT(device->position() >= 1500, 5000);
        QCOMPARE(device->filesStarted(), 0u);
        device->setNextFileName(chosen);
        QTRY_COMPARE_WITH_TIMEOUT(device->filesStarted(), 1u, 3000);
        QCOMPARE(device->fileName(), chosen);
        QTest::qWait(500);
        const std::vector<float> samples = monitor.samples();
        qint64 heardDropped = 0, silentBetween = 0, firstFrame = -1, chosenFrame = -1;
        for (std::size_t f = 0; 2 * f < samples.size(); ++f) {
            const float v = samples[2 * f];
            if (firstFrame < 0 && std::abs(v - 0.2f) < 0.002f)
                firstFrame = qint64(f);
            if (chosenFrame < 0 && std::abs(v - 0.6f) < 0.002f)
                chosenFrame = qint64(f);
            if (std::abs(v - 0.4f) < 0.002f)
                ++heardDropped;
            if (firstFrame >= 0 && chosenFrame < 0 && std::abs(v) < 0.001f)
                ++silentBetween;
        }
        QVERIFY(firstFrame >= 0 && chosenFrame > firstFrame);
        // The glide from one level to the other passes the dropped file's for a frame or two.
        QVERIFY2(heardDropped < 10, qPrintable(QStringLiteral("%1 frames of the dropped file").arg(heardDropped)));
        QCOMPARE(silentBetween, 0);
    }

    void noJumpWhereItTakesBack_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("pause and resume") << "pause";
        QTest::newRow("stop and play") << "stop";
        QTest::newRow("seek") << "seek";
        QTest::newRow("volume down and up") << "volume";
        QTest::newRow("mute and back") << "mute";
    }

    // A 1 kHz sine at half scale through the server: where the output rewrites what it
    // queued, the recorded wave steps by no more than the sine's own step.
    void noJumpWhereItTakesBack()
    {
        QFETCH(QString, command);
        Monitor monitor;
        QVERIFY(monitor.running());
        auto device = makeDevice();
        playUntilFull(*device, monitor, sine);
        if (command == "pause") {
            device->pause();
            QTest::qWait(300);
            device->pause();
        } else if (command == "stop") {
            device->stop();
            QTest::qWait(300);
            device->play();
        } else if (command == "seek") {
            device->setPosition(5000);
        } else {
            device->setVolume(command == "mute" ? 0 : 0x20002000);
            QTest::qWait(300);
            device->setVolume(0xFFFFFFFF);
        }
        QTest::qWait(600);
        device->stop();
        QTest::qWait(300);
        device.reset();

        float ownStep = 0;
        for (qint64 f = 1; f < kRate; ++f)
            ownStep = std::max(ownStep, float(0.5
                                              * std::abs(std::sin(2 * M_PI * 1000 * double(f) / kRate)
                                                         - std::sin(2 * M_PI * 1000 * double(f - 1) / kRate))));
        const std::vector<float> samples = monitor.samples();
        // A new stream's first frames reach the null sink's monitor cut: the sink mixes
        // them in at once by taking back what it had mixed before, which its monitor has
        // recorded already. Its start ramp is checked on SDL's disk driver.
        const std::size_t settled = std::size_t(2 * (monitor.firstSound() + kRate / 10));
        float largest = 0;
        qint64 where = 0;
        for (std::size_t i = settled; i < samples.size(); ++i)
            if (std::abs(samples[i] - samples[i - 2]) > largest) {
                largest = std::abs(samples[i] - samples[i - 2]);
                where = qint64(i / 2);
            }
        qInfo("largest step %.4f, the sine's own %.4f", double(largest), double(ownStep));
        // The server's 16-bit sink rounds each sample by up to half a step.
        QVERIFY2(largest <= ownStep + 2.0f / 32768, qPrintable(QStringLiteral("step %1 at frame %2 of %3, the sine's own %4")
                                                                   .arg(largest)
                                                                   .arg(where)
                                                                   .arg(samples.size() / 2)
                                                                   .arg(ownStep)));
        QVERIFY(soundFrames(samples).size() > std::size_t(kRate * 2));
    }
};

ORVIK_TEST_MAIN(PulseOutputTest)
#include "tst_PulseOutput.moc"
