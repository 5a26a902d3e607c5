// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device's contract: the state machine, the errors, what open accepts and
// refuses, and the lengths it reports. Runs on SDL's dummy driver; what the device plays
// is tested sample by sample in tst_AudioOutput.
#include "TestMain.h"

#include "LogRecorder.h"
#include "MediaFixtures.h"
#include "TempDir.h"
#include "AudioDeviceProbe.h"
#include "media/AudioDevice.h"
#include "media/Decoder.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// The names of the threads that called a decoder.
class CallingThreads {
public:
    // Called on the thread to be recorded, since it asks for the caller's own name. The buffer is
    // larger than the 16 bytes Linux allows a thread name, and its zeros leave an empty name if
    // the call fails. The lock is taken just for the set.
    void note()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex);
        names.insert(QString::fromUtf8(name));
    }
    // Returns a copy made under the lock, so the caller can go through it while decoders still add
    // names.
    QSet<QString> seen()
    {
        std::lock_guard lock(mutex);
        return names;
    }

private:
    // Guards names, which the main thread and the decoding thread both write to.
    std::mutex mutex;
    QSet<QString> names;
};

// A real decoder that notes the thread of every call.
class WatchedDecoder final : public Decoder {
public:
    // Forwards each call to the wrapped decoder, and the comma operator puts the note before it,
    // so that the thread is recorded even if the call throws. The threads object is held by
    // reference and must outlive the decoder.
    WatchedDecoder(std::unique_ptr<Decoder> decoder, CallingThreads &threads) : inner(std::move(decoder)), calls(threads) {}
    int sampleRate() const override { return calls.note(), inner->sampleRate(); }
    int channels() const override { return calls.note(), inner->channels(); }
    qint64 frames() const override { return calls.note(), inner->frames(); }
    qint64 lengthMs() const override { return calls.note(), inner->lengthMs(); }
    QString title() const override { return calls.note(), inner->title(); }
    void seek(qint64 frame) override { calls.note(), inner->seek(frame); }
    qint64 read(float *out, qint64 count) override { return calls.note(), inner->read(out, count); }
    // The body runs before the members are destroyed, so the thread noted is the one on which the
    // wrapped decoder is closed.
    ~WatchedDecoder() override { calls.note(); }

private:
    std::unique_ptr<Decoder> inner;
    CallingThreads &calls;
};

// Bytes no program writes on purpose, the same in every run.
QByteArray noise(qsizetype size, quint32 seed = 12345)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes) {
        // A linear congruential step, wrapping at 32 bits. The top byte is taken because the low
        // bits repeat soon: the lowest one merely flips at each step, as both constants are odd.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return bytes;
}

// Every sample a decoder gives, from its start.
std::vector<float> decodeAll(Decoder &decoder)
{
    std::vector<float> all;
    // read() counts in frames while the buffer counts in samples, hence the factor of the channels
    // here and in the insert below. A read of 0 frames is the end.
    std::vector<float> chunk(4096 * std::size_t(decoder.channels()));
    while (const qint64 n = decoder.read(chunk.data(), 4096))
        all.insert(all.end(), chunk.begin(), chunk.begin() + n * decoder.channels());
    return all;
}

} // namespace

// Lets a test column hold a MediaMode. The macro has to stand at global scope, outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(MediaMode)

class TestAudioDevice : public QObject {
    Q_OBJECT

    TempDir dir;
    // Paths of the sound files that initTestCase makes; the tests read these files and write their
    // altered copies under other names.
    QString wav10, mp3_10, vbr10, mono22Wav, mono22Mp3, midi, indexed;

    QString make(const QString &name, const QByteArray &bytes) { return dir.write(name, bytes); }

private slots:
    // Runs once before the tests and their _data functions, which already read these files to
    // build rows. When a tool is missing, the failure here keeps the tests from running on files
    // that do not exist.
    void initTestCase()
    {
        wav10 = dir.file("tone10.wav");
        mp3_10 = dir.file("tone10.mp3");
        vbr10 = dir.file("vbr10.mp3");
        mono22Wav = dir.file("mono22.wav");
        mono22Mp3 = dir.file("mono22.mp3");
        // This comes first because the two 10 s MP3 files are encoded from it.
        QVERIFY(runTool("sox", {"-n", "-r", "44100", "-c", "2", wav10, "synth", "10", "sine", "440"}));
        QVERIFY(runTool("lame", {"--quiet", wav10, mp3_10}));
        // VBR with no Xing/LAME header: only a scan of the whole file finds its length.
        QVERIFY(runTool("lame", {"--quiet", "-V", "2", "-t", wav10, vbr10}));
        QVERIFY(runTool("sox", {"-n", "-r", "22050", "-c", "1", mono22Wav, "synth", "3", "sine", "440"}));
        // At 64 kbit/s its frames are large enough for the LAME header that lets the
        // decoder take off the encoder delay (lame leaves it out of 32 kbit/s frames).
        QVERIFY(runTool("lame", {"--quiet", "-b", "64", mono22Wav, mono22Mp3}));
        // 1 s at 120 bpm, then 1920 ticks at 300000 us a quarter: 1.2 s.
        using namespace smf;
        // The times between events are in ticks, 480 to a quarter. With no tempo set, MIDI runs at
        // 500000 us a quarter, so 960 ticks last 1.0 s; the 1920 after the change last 4 * 0.3 =
        // 1.2 s. That makes the 2200 ms the tests expect.
        midi = make("tempo.mid",
                    file(0, 480, {track(noteOn(0, 0, 60) + tempo(960, 300000) + noteOff(1920, 0, 60) + endOfTrack())}));
        // 3 * 44100 frames are 3000 ms exactly, the end that the clamping test counts on.
        indexed = make("indexed.wav", indexWav(44100, 3 * 44100));
    }

    void nothingOpen_data()
    {
        // The lambdas are wrapped in std::function in each row because a row's value must have
        // exactly the type of its column.
        QTest::addColumn<std::function<void(AudioDevice &)>>("call");
        QTest::newRow("play") << std::function<void(AudioDevice &)>([](AudioDevice &d) { d.play(); });
        QTest::newRow("stop") << std::function<void(AudioDevice &)>([](AudioDevice &d) { d.stop(); });
        QTest::newRow("pause") << std::function<void(AudioDevice &)>([](AudioDevice &d) { d.pause(); });
        QTest::newRow("length") << std::function<void(AudioDevice &)>([](AudioDevice &d) { d.length(); });
        QTest::newRow("setPosition") << std::function<void(AudioDevice &)>([](AudioDevice &d) { d.setPosition(10); });
    }

    // Before any open, and after a close.
    void nothingOpen()
    {
        QFETCH(std::function<void(AudioDevice &)>, call);
        AudioDevice device;
        // The first round meets a device that was never opened; the open and close at its end make
        // the second round meet a closed one.
        for (int round = 0; round < 2; ++round) {
            try {
                call(device);
                // QFAIL records the failure and returns without throwing, so the catch below does
                // not take it for the device's error.
                QFAIL("no DeviceError");
            } catch (const DeviceError &e) {
                QCOMPARE(e.text(), QString::fromLatin1(kNoDeviceOpen));
            }
            QCOMPARE(device.mode(), MediaMode::NotOpen);
            QCOMPARE(device.position(), 0);
            device.setFileName(indexed);
            device.open();
            device.close();
        }
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("path");

        using namespace smf;
        // The local name hides the function, even within its own initializer, so the function is
        // called as ::noise here and below.
        const QByteArray noise = ::noise(8192);
        // 30 bytes end inside the format chunk: 12 of RIFF and WAVE, 8 of the chunk's head and 10
        // of its body.
        QByteArray wavHeader = test::readAll(wav10).left(30);
        QByteArray mp3 = test::readAll(mp3_10);
        const QByteArray midiBytes = test::readAll(midi);

        QTest::newRow("missing") << dir.file("missing.mp3");
        QTest::newRow("no name") << QString();
        QTest::newRow("empty .mp3") << make("empty.mp3", {});
        QTest::newRow("empty .wav") << make("empty.wav", {});
        QTest::newRow("empty .mid") << make("empty.mid", {});
        QTest::newRow("noise named .mp3") << make("noise.mp3", noise);
        QTest::newRow("noise named .mid") << make("noise.mid", noise);
        QTest::newRow("text named .wav") << make("text.wav", "just some words, no sound\n");
        QTest::newRow("PNG named .mp3") << make("picture.mp3", QByteArray("\x89PNG\r\n\x1A\n", 8) + noise);
        QTest::newRow("WAV cut in its header") << make("cut.wav", wavHeader);
        // The length is given because the literal holds zero bytes, at the first of which a C
        // string would end.
        QTest::newRow("RIFF/WAVE with garbage after") << make("bad.wav", QByteArray("RIFF\x24\0\0\0WAVE", 12) + noise);
        // An ID3 size has seven bits to a byte, so 00 00 01 00 means 128: the zeros fill the tag
        // exactly and no audio comes after it.
        QTest::newRow("ID3 tag and nothing else")
            << make("tagonly.mp3", QByteArray("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + QByteArray(128, '\0'));
        QTest::newRow("MP3 cut inside its first frame") << make("cut.mp3", mp3.left(100));
        // The end of the track takes 4 bytes, so cutting 5 also takes the last byte of the note
        // off, and the chunk's length now promises more than there is.
        QTest::newRow("MIDI cut short") << make("cut.mid", midiBytes.left(midiBytes.size() - 5));
        QTest::newRow("MThd and garbage") << make("garbage.mid", QByteArray("MThd") + noise);
        // What the search for MPEG audio behind junk must not take.
        QTest::newRow("1 MiB of noise named .mp3") << make("bignoise.mp3", ::noise(1024 * 1024, 777));
        QTest::newRow("1 MiB of zeros named .mp3") << make("zeros.mp3", QByteArray(1024 * 1024, '\0'));
        QTest::newRow("MP3 behind more junk than the search") << make("deep.mp3", QByteArray(1024 * 1024 + 4096, '\0') + mp3);
        QTest::newRow("folder named x.mp3") << dir.mkdir("folder.mp3");
        const QString fifo = dir.file("fifo.mp3");
        // Opening a FIFO to read blocks until someone opens it to write, which nobody does here; a
        // device that simply opened it would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("FIFO named x.mp3 (fails at once, never waits for a writer)") << fifo;
    }

    // A failed open leaves nothing open, including the file that was open before.
    void openFails()
    {
        QFETCH(QString, path);
        AudioDevice device;
        device.setFileName(indexed);
        device.open();
        // A good file is playing when the bad one is opened, so the checks below also show that
        // its mode and position are gone.
        device.play();
        device.setFileName(path);
        try {
            device.open();
            QFAIL("opened");
        } catch (const DeviceError &e) {
            QVERIFY(!e.text().isEmpty());
            // The error must speak of the file that failed, not use the text for a call with
            // nothing open.
            QVERIFY(e.text() != QString::fromLatin1(kNoDeviceOpen));
        }
        QCOMPARE(device.mode(), MediaMode::NotOpen);
        QCOMPARE(device.position(), 0);
        QVERIFY_THROWS_EXCEPTION(DeviceError, device.play());
    }

    void lengths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("expected");
        // In milliseconds. An MP3 frame lasts 1152 / 44100 s, about 26 ms, so 30 allows for one
        // frame and 60 for two. At 22.05 kHz a frame has 576 samples and lasts as long.
        QTest::addColumn<qint64>("tolerance");

        QTest::newRow("WAV 10 s") << wav10 << qint64(10000) << qint64(0);
        QTest::newRow("MP3 10 s, CBR with LAME header") << mp3_10 << qint64(10000) << qint64(30);
        // No header to take encoder delay and padding off: about two frames more.
        QTest::newRow("MP3 10 s, VBR without Xing header") << vbr10 << qint64(10000) << qint64(60);
        QTest::newRow("WAV 3 s, 22.05 kHz mono") << mono22Wav << qint64(3000) << qint64(0);
        QTest::newRow("MP3 3 s, 22.05 kHz mono") << mono22Mp3 << qint64(3000) << qint64(30);
        QTest::newRow("MIDI with a tempo change") << midi << qint64(2200) << qint64(0);
    }

    void lengths()
    {
        QFETCH(QString, path);
        QFETCH(qint64, expected);
        QFETCH(qint64, tolerance);
        AudioDevice device;
        device.setFileName(path);
        device.open();
        QCOMPARE(device.mode(), MediaMode::Stopped);
        // Opening alone must leave the file stopped at its start; play is a step of its own.
        QCOMPARE(device.position(), 0);
        // The message carries the length found, as a bare QVERIFY would say no more than that the
        // condition was false.
        QVERIFY2(std::abs(device.length() - expected) <= tolerance, qPrintable(QString::number(device.length())));
    }

    // The content picks the decoder; the name does not matter.
    void wronglyNamedFilesPlay_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("WAV named .mp3") << wav10 << "wav.mp3" << qint64(10000);
        QTest::newRow("MP3 named .wav") << mp3_10 << "mp3.wav" << qint64(10000);
        QTest::newRow("MP3 named .mid") << mp3_10 << "mp3.mid" << qint64(10000);
        QTest::newRow("MIDI named .mp3") << midi << "midi.mp3" << qint64(2200);
        QTest::newRow("MP3 with no extension") << mp3_10 << "mp3" << qint64(10000);
    }

    void wronglyNamedFilesPlay()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(qint64, expected);
        AudioDevice device;
        // Writes the bytes again under the misleading name, so that just the name differs from a
        // file known to open.
        device.setFileName(make(name, test::readAll(source)));
        device.open();
        QVERIFY(std::abs(device.length() - expected) <= 30);
        // A length could come from a header alone; the moving clock shows that the file starts to
        // play as well.
        device.play();
        QTRY_VERIFY(device.position() > 0);
    }

    // Junk before the first frame (a tag's padding left outside the tag, zeros or bytes
    // of another program) costs nothing: the sound is the clean file's, sample for sample,
    // with its length.
    void mp3BehindJunkPlays_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        // A valid ID3v2.3 tag (one title frame) that says nothing of the zeros after it.
        const QByteArray title = QByteArray("\0Junk", 5);
        // The last size byte is 10 + 5 = 15: a frame head of 10 bytes, then the title with its
        // leading encoding byte. The frame's head is TIT2, the size 5 in four bytes and two bytes
        // of flags. Both sizes are under 128 and so fit in one byte.
        const QByteArray tag = QByteArray("ID3\x03\x00\x00\x00\x00\x00", 9) + char(10 + title.size())
                               + QByteArray("TIT2\0\0\0", 7) + char(title.size()) + QByteArray(2, '\0') + title;
        // A frame of 128 kbit/s at 44100 has 417 or 418 bytes. After 3,500 zeros the second frame
        // starts near 3,918, inside the first 4 KiB; after 3,700 it starts near 4,118, beyond
        // them.
        QTest::newRow("3,500 zeros") << QByteArray(3500, '\0');
        QTest::newRow("3,700 zeros (the second frame past 4 KiB)") << QByteArray(3700, '\0');
        QTest::newRow("4,000 zeros") << QByteArray(4000, '\0');
        QTest::newRow("4,000 bytes of noise") << noise(4000, 99);
        QTest::newRow("64 KiB of zeros") << QByteArray(65536, '\0');
        QTest::newRow("64 KiB of noise") << noise(65536, 4242);
        QTest::newRow("ID3v2 tag, then 64 KiB of zeros") << tag + QByteArray(65536, '\0');
        // Just under 1 MiB (1,048,576), so the MP3 must still be found; openFails has the case
        // past that limit.
        QTest::newRow("1,000,000 zeros") << QByteArray(1000000, '\0');
    }

    void mp3BehindJunkPlays()
    {
        QFETCH(QByteArray, prefix);
        // The decoders are opened without a device, so the samples can be compared with no clock
        // or output in between.
        const std::unique_ptr<Decoder> clean = openDecoder(mp3_10, 44100, {});
        const std::unique_ptr<Decoder> junked = openDecoder(make("junked.mp3", prefix + test::readAll(mp3_10)), 44100, {});
        QCOMPARE(junked->frames(), clean->frames());
        QCOMPARE(junked->sampleRate(), clean->sampleRate());
        QCOMPARE(junked->channels(), clean->channels());
        const std::vector<float> heard = decodeAll(*junked);
        // The comparison is exact: the same frames through the same kind of decoder must give the
        // same floats, so a frame lost or added at the start shows.
        QVERIFY(heard == decodeAll(*clean));
        // The length promised by frames() must be what reading really gives, in samples of all
        // channels.
        QCOMPARE(qint64(heard.size()), clean->frames() * clean->channels());
    }

    void reopenReplacesTheFile()
    {
        AudioDevice device;
        device.setFileName(wav10);
        device.open();
        device.play();
        // Waits until the first file has moved, as otherwise a position of 0 after the second open
        // would prove nothing.
        QTRY_VERIFY(device.position() > 0);
        device.setFileName(midi);
        // Opened with no stop or close before it: open itself has to let the playing file go.
        device.open();
        QCOMPARE(device.mode(), MediaMode::Stopped);
        QCOMPARE(device.position(), 0);
        QCOMPARE(device.length(), 2200);
        QCOMPARE(device.fileName(), midi);
    }

    void transitions_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<MediaMode>("expected");
        QTest::newRow("open") << QStringList{} << MediaMode::Stopped;
        QTest::newRow("play") << QStringList{"play"} << MediaMode::Playing;
        QTest::newRow("pause while playing") << QStringList{"play", "pause"} << MediaMode::Paused;
        // The second pause is a toggle: it plays on, where a pause of a stopped device changes
        // nothing.
        QTest::newRow("pause again resumes") << QStringList{"play", "pause", "pause"} << MediaMode::Playing;
        QTest::newRow("pause while stopped does nothing") << QStringList{"pause"} << MediaMode::Stopped;
        QTest::newRow("stop while playing") << QStringList{"play", "stop"} << MediaMode::Stopped;
        QTest::newRow("stop while paused") << QStringList{"play", "pause", "stop"} << MediaMode::Stopped;
        QTest::newRow("play while paused") << QStringList{"play", "pause", "play"} << MediaMode::Playing;
        QTest::newRow("seek while playing plays on") << QStringList{"play", "seek"} << MediaMode::Playing;
        QTest::newRow("seek while paused stays paused") << QStringList{"play", "pause", "seek"} << MediaMode::Paused;
        QTest::newRow("seek while stopped stays stopped") << QStringList{"seek"} << MediaMode::Stopped;
        QTest::newRow("close") << QStringList{"play", "close"} << MediaMode::NotOpen;
    }

    void transitions()
    {
        QFETCH(QStringList, steps);
        QFETCH(MediaMode, expected);
        AudioDevice device;
        device.setFileName(indexed);
        device.open();
        // The steps follow each other with no wait, well within the 3 s of the file, so its end
        // cannot change the mode. A new step name in a row needs a branch here, or it does
        // nothing.
        for (const QString &step : steps) {
            if (step == "play")
                device.play();
            else if (step == "pause")
                device.pause();
            else if (step == "stop")
                device.stop();
            else if (step == "seek")
                device.setPosition(1000);
            else if (step == "close")
                device.close();
        }
        QCOMPARE(device.mode(), expected);
    }

    void seekIsClamped_data()
    {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("before the start") << qint64(-500) << qint64(0);
        QTest::newRow("start") << qint64(0) << qint64(0);
        // 1234 ms are 54419.4 frames at 44100. Worked back from frame 54419 and cut to whole
        // milliseconds, the position would read 1233, so the device must give back the time that
        // was asked for.
        QTest::newRow("inside") << qint64(1234) << qint64(1234);
        QTest::newRow("end") << qint64(3000) << qint64(3000);
        QTest::newRow("past the end") << qint64(99999) << qint64(3000);
    }

    void seekIsClamped()
    {
        QFETCH(qint64, asked);
        QFETCH(qint64, expected);
        AudioDevice device;
        device.setFileName(indexed);
        device.open();
        device.setPosition(asked);
        // Read at once, with no waiting: a seek while stopped must show in the position as soon as
        // it returns.
        QCOMPARE(device.position(), expected);
        QCOMPARE(device.mode(), MediaMode::Stopped);
    }

    // Real time on the dummy driver: the clock moves only while playing.
    void positionMovesOnlyWhilePlaying()
    {
        AudioDevice device;
        device.setFileName(wav10);
        device.open();
        // Real time has to pass here, or a clock that started with open would not be noticed.
        QTest::qWait(100);
        QCOMPARE(device.position(), 0);
        device.play();
        QTRY_VERIFY(device.position() >= 100);
        device.pause();
        // Read after the pause returns, so this is the value that has to stand still during the
        // wait.
        const qint64 paused = device.position();
        QTest::qWait(150);
        QCOMPARE(device.position(), paused);
        device.pause();
        QTRY_VERIFY(device.position() > paused);
        device.stop();
        // Stop keeps the position where it is; the play below goes on from it.
        const qint64 stopped = device.position();
        QTest::qWait(150);
        QCOMPARE(device.position(), stopped);
        device.play(); // from where it stands, not from the start
        // Checked right after play, before the clock has had time to pass the old position from a
        // wrong start at 0.
        QVERIFY(device.position() >= stopped);
        QTRY_VERIFY(device.position() > stopped);
    }

    void endOfFileStopsAtTheLength()
    {
        AudioDevice device;
        device.setFileName(indexed);
        device.open();
        // Leaves 200 ms of the 3000 to play, so the end is really reached but soon.
        device.setPosition(2800);
        device.play();
        QTRY_COMPARE(device.mode(), MediaMode::Stopped);
        // Exactly the length, not the last position the clock happened to show before the end.
        QCOMPARE(device.position(), device.length());
        device.play(); // at the end: from the start again
        QCOMPARE(device.mode(), MediaMode::Playing);
        // Far below the 3000 it stood at, with room for a slow machine between the two calls.
        QVERIFY(device.position() < 1000);
    }

    // No output device (here: the disk driver cannot create its file): the device runs on
    // SDL's dummy driver, in silence but with a clock, and says so once for each device,
    // not at every try of the real output.
    void withoutOutputPlaysInSilence()
    {
        LogRecorder messages({"orvik.media"});
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(dir.file("no/such/folder/out.raw")));
        // Two devices, to tell a message for each device from one for the whole process.
        for (int round = 0; round < 2; ++round) {
            AudioDevice device;
            device.setFileName(wav10);
            device.open();
            device.play();
            // Long enough for a message that was repeated during play to raise the counts below.
            QTRY_VERIFY(device.position() >= 1200);
            QVERIFY(!AudioDeviceProbe::outputReal(device));
        }
        // The environment belongs to the process, so the driver is put back for the tests that
        // follow.
        qputenv("SDL_AUDIODRIVER", "dummy");
        QCOMPARE(messages.texts().filter("no sound output").size(), 2);
        // No other message of this category may come either, so the total equals the filtered
        // count.
        QCOMPARE(messages.texts().size(), 2);
    }

    // SDL takes SIGINT and SIGTERM that nobody else handles as its output starts, unless
    // told not to; then the player would not end on them. (QTest has handlers of its own:
    // set them aside.)
    void leavesTheSignalsAlone()
    {
        // The first array keeps QTest's handlers for the end; the zeroed plain action has no flags
        // and an empty mask.
        struct sigaction original[2]{}, plain{};
        plain.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &plain, &original[0]);
        ::sigaction(SIGTERM, &plain, &original[1]);
        struct sigaction after[2]{};
        {
            // The block ends the device before QTest's handlers return. The handlers in force are
            // read inside it, while the output is running.
            AudioDevice device;
            device.setFileName(wav10);
            device.open();
            device.play();
            QTRY_VERIFY(device.position() > 0);
            ::sigaction(SIGINT, nullptr, &after[0]);
            ::sigaction(SIGTERM, nullptr, &after[1]);
        }
        ::sigaction(SIGINT, &original[0], nullptr);
        ::sigaction(SIGTERM, &original[1], nullptr);
        // Checked only after the handlers are back, since a failing QVERIFY returns at once and
        // would leave the default ones in place.
        QVERIFY(after[0].sa_handler == SIG_DFL);
        QVERIFY(after[1].sa_handler == SIG_DFL);
    }

    // The output callback only copies: opening, seeking, reading and closing a file of
    // each kind, and the file that follows with no gap, all run on other threads.
    void noDecoderCallOnTheOutputThread()
    {
        // Declared before the device and so destroyed after it, as the decoders in the device
        // refer to it until they are closed.
        CallingThreads threads;
        AudioDeviceOptions options;
        // The device opens its files through this function. Opening reads the file too, so it is
        // noted like any call on the decoder.
        options.openDecoder = [&threads](const QString &path, int rate, const QString &soundFont) {
            threads.note();
            return std::unique_ptr<Decoder>(new WatchedDecoder(openDecoder(path, rate, soundFont), threads));
        };
        AudioDevice device(options);
        for (const QString &path : {wav10, mp3_10, midi}) {
            device.setFileName(path);
            device.open();
            device.play();
            QTRY_VERIFY(device.position() >= 100);
            device.pause();
            // Paused, the device is moved to 300 ms before the end (9700 for the WAV file) and
            // told the next file. The end cannot come before the next file is known; the second
            // pause then plays on.
            device.setPosition(device.length() - 300);
            device.setNextFileName(indexed);
            device.pause();
            // The name changes by itself once the following file has taken over, with no open from
            // here.
            QTRY_VERIFY(device.fileName() == indexed);
            QTRY_VERIFY(device.position() >= 100);
        }
        // One for each round's following file; the three files that the loop opens itself are not
        // in the count.
        QCOMPARE(device.filesStarted(), quint64(3));
        // Closes before the names are read, so that the threads that destroy the decoders are
        // among them.
        device.close();
        const QSet<QString> seen = threads.seen();
        QVERIFY(seen.size() >= 2); // the main thread's open, the decoding thread's reads
        // SDL starts the names of its output threads this way. Only the beginning is compared, as
        // the system cuts long names short.
        for (const QString &name : seen)
            QVERIFY2(!name.startsWith(QLatin1String("SDLAudio")), qPrintable(name));
    }

    // Each device is destroyed while it plays, with neither stop nor close before, so its
    // destructor has to end the threads that are still decoding and playing. There is little to
    // compare: what would go wrong is a crash, a hang or a sanitizer's report.
    void closingWhilePlayingIsClean()
    {
        for (const QString &path : {wav10, mp3_10, midi}) {
            AudioDevice device;
            device.setFileName(path);
            device.open();
            device.play();
            // Makes sure that playback is under way, so that the destructor meets running threads
            // and not a device still starting.
            QTRY_VERIFY(device.position() > 50);
        }
    }
};

ORVIK_TEST_MAIN(TestAudioDevice)
#include "tst_AudioDevice.moc"
