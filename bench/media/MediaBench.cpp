// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the audio device on one file: CPU time per second of audio while it plays
// through SDL's disk driver as fast as it can, beside mpg123's own decode-only cost for
// an MP3 and the device's MP3 decoder alone; the time from play() to the first sound out of
// the device; peak memory.
//
//   media_bench FILE [TRIALS]        the figures for FILE
//   media_bench --make-midi OUT SEC  writes a MIDI file of SEC seconds to play
#include "media/AudioDevice.h"
#include "media/Decoder.h"

#include <SDL.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds(const rusage &u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

double threadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return cpuSeconds(u);
}

// The file's decoder alone on this thread, read in the ring's blocks from start to end:
// what the device's decoding thread spends on it beside its waits and its ring.
double decoderCost(const QString &path, double seconds)
{
    const std::unique_ptr<orvik::Decoder> decoder = orvik::openDecoder(path, 44100, {});
    std::vector<float> block(2 * 512);
    const double before = threadCpu();
    while (decoder->read(block.data(), 512) > 0) {
    }
    return (threadCpu() - before) * 1000.0 / seconds;
}

void waitWhilePlaying(const orvik::AudioDevice &device)
{
    // The output opens on the device's output thread and is taken in a queued call.
    while (device.mode() == orvik::MediaMode::Playing) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// CPU milliseconds per second of audio, the whole file through the disk driver with no
// pacing: the output thread never waits, so all it spends is the work of playing.
double playingCost(const QString &path, double &seconds)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    orvik::AudioDevice device;
    device.setFileName(path);
    device.open();
    seconds = double(device.length()) / 1000.0;
    const double before = selfCpu();
    device.play();
    waitWhilePlaying(device);
    return (selfCpu() - before) * 1000.0 / seconds;
}

// What the disk driver itself costs per second of audio, with a callback that only fills
// its buffers: SDL's thread, its write and its delay call. Measured the same way as
// playingCost, so that the device's own share can be told from it.
double sinkCost(double seconds)
{
    static std::atomic<long> buffers{0};
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void *, Uint8 *out, int bytes) {
        std::memset(out, 1, std::size_t(bytes));
        ++buffers;
    };
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    const long needed = long(seconds * 44100 / 1024);
    const double before = selfCpu();
    const long first = buffers;
    SDL_PauseAudioDevice(device, 0);
    while (buffers - first < needed)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    const double cost = (selfCpu() - before) * 1000.0 / (double(buffers - first) * 1024 / 44100);
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return cost;
}

// mpg123 -t -q on the same file: decoding only, nothing played.
double mpg123Cost(const QString &path, double seconds, long &peakKb)
{
    const QByteArray file = QFile::encodeName(path);
    char *argv[] = {const_cast<char *>("mpg123"), const_cast<char *>("-t"), const_cast<char *>("-q"),
                    const_cast<char *>(file.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "mpg123", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    peakKb = usage.ru_maxrss;
    return cpuSeconds(usage) * 1000.0 / seconds;
}

// Milliseconds from play() to the first sound out of the device, paced in real time like a
// sound card. The disk driver writes into a FIFO that a thread here reads as it comes.
std::vector<double> firstSound(const QString &path, int trials)
{
    const std::string fifo = "/tmp/orvik-bench-" + std::to_string(getpid()) + ".fifo";
    mkfifo(fifo.c_str(), 0600);
    std::atomic<bool> armed{false}, heard{false}, done{false};
    Clock::time_point heardAt;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        std::vector<float> buffer(16384);
        while (!done) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size() * sizeof(float));
            if (got <= 0)
                break;
            if (!armed)
                continue;
            const auto end = buffer.begin() + got / ssize_t(sizeof(float));
            if (std::any_of(buffer.begin(), end, [](float v) { return std::abs(v) > 1e-4f; })) {
                heardAt = Clock::now();
                armed = false;
                heard = true;
            }
        }
        ::close(fd);
    });

    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    std::vector<double> latencies;
    {
        orvik::AudioDevice device;
        device.setFileName(path);
        device.open();
        std::mt19937 random(42);
        for (int trial = 0; trial < trials; ++trial) {
            device.stop();
            device.setPosition(0);
            // Let the sound of the last trial drain, then start at a random point of the
            // output's period.
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 25));
            heard = false;
            armed = true;
            const auto start = Clock::now();
            device.play();
            while (!heard) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(heardAt - start).count());
        }
        done = true;
    }
    reader.join();
    unlink(fifo.c_str());
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

// Four channels of notes, every beat a chord, at 120 bpm: something for the synth to do.
int makeMidi(const char *out, int seconds)
{
    auto varLen = [](std::vector<unsigned char> &b, unsigned v) {
        unsigned char tmp[4];
        int n = 0;
        do
            tmp[n++] = v & 0x7F;
        while (v >>= 7);
        while (n--)
            b.push_back(tmp[n] | (n ? 0x80 : 0));
    };
    std::vector<unsigned char> track;
    const int programs[4] = {0, 32, 48, 73};
    for (int ch = 0; ch < 4; ++ch) {
        track.insert(track.end(), {0x00, (unsigned char)(0xC0 | ch), (unsigned char)programs[ch]});
    }
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {62, 65, 69}, {55, 59, 62}};
    for (int beat = 0; beat < seconds * 2; ++beat) {
        const int *chord = chords[(beat / 4) % 4];
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 3; ++i) {
                varLen(track, 0);
                track.insert(track.end(), {(unsigned char)(0x90 | ch), (unsigned char)(chord[i] - 12 * (ch == 1)), 90});
            }
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 3; ++i) {
                varLen(track, ch == 0 && i == 0 ? 480 : 0);
                track.insert(track.end(), {(unsigned char)(0x80 | ch), (unsigned char)(chord[i] - 12 * (ch == 1)), 0});
            }
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto size = unsigned(track.size());
    file.insert(file.end(),
                {(unsigned char)(size >> 24), (unsigned char)(size >> 16), (unsigned char)(size >> 8), (unsigned char)size});
    file.insert(file.end(), track.begin(), track.end());
    FILE *f = std::fopen(out, "wb");
    if (!f)
        return 1;
    std::fwrite(file.data(), 1, file.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The decoders and outputs from the build tree's modules, unless told otherwise.
    if (!qEnvironmentVariableIsSet("ORVIK_MODULE_DIR"))
        qputenv("ORVIK_MODULE_DIR", ORVIK_MODULE_BUILD_DIR);
    if (argc == 4 && std::string(argv[1]) == "--make-midi")
        return makeMidi(argv[2], std::atoi(argv[3]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [TRIALS] | --make-midi OUT SECONDS\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int trials = argc > 2 ? std::atoi(argv[2]) : 20;
    const QString name = QFileInfo(path).fileName();
    try {
        double seconds = 0;
        const double cost = playingCost(path, seconds);
        const double sink = sinkCost(seconds);
        std::printf("%-10s %6.1f s  CPU per s of audio: %5.2f ms through the disk driver, of which the driver %4.2f:"
                    " the device's own %5.2f ms\n",
                    qPrintable(name), seconds, cost, sink, cost - sink);
        if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) {
            long mpg123Peak = 0;
            const double reference = mpg123Cost(path, seconds, mpg123Peak);
            const double decoding = decoderCost(path, seconds);
            if (reference > 0) {
                std::printf("%-10s mpg123 -t -q: %5.2f ms per s of audio, peak %ld KiB; the device x%.2f in all,"
                            " x%.2f on its own\n",
                            qPrintable(name), reference, mpg123Peak, cost / reference, (cost - sink) / reference);
                std::printf("%-10s the device's MP3 decoder alone: %5.2f ms per s of audio, x%.2f mpg123 -t -q\n",
                            qPrintable(name), decoding, decoding / reference);
            } else
                std::printf("%-10s mpg123 -t -q could not run\n", qPrintable(name));
        }
        const std::vector<double> latency = firstSound(path, trials);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-10s first sound after play(): median %5.1f ms, max %5.1f ms (%d trials); peak memory %ld KiB\n",
                    qPrintable(name), latency[latency.size() / 2], latency.back(), trials, usage.ru_maxrss);
    } catch (const orvik::DeviceError &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), e.what());
        return 1;
    }
    return 0;
}
