// Time from the user's play to the first sound out of the player's audio device, as the
// player does it: setFileName, open, play. The output is SDL's disk driver paced in real
// time like a sound card, writing into a FIFO that a thread here reads as it comes.
//
//   bench_firstsound FILE TRIALS
//
// Prints per trial "first|later OPEN_MS SOUND_MS": the open() call alone, and from just
// before open() to the first sample above -80 dBFS. The first trial is the first file of
// the process (for MIDI it loads the SoundFont); the later ones reopen the same file.
#include "toolkit/media/AudioDevice.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE TRIALS\n", argv[0]);
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    const int trials = std::atoi(argv[2]);
    const std::string fifo = "/tmp/orvik-firstsound-" + std::to_string(getpid()) + ".fifo";
    mkfifo(fifo.c_str(), 0600);

    std::atomic<bool> armed{false}, heard{false}, done{false};
    std::atomic<Clock::rep> heardAt{0};
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        std::vector<float> buffer(4096);
        while (!done) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size() * sizeof(float));
            if (got <= 0)
                break;
            if (!armed)
                continue;
            const auto end = buffer.begin() + got / ssize_t(sizeof(float));
            if (std::any_of(buffer.begin(), end, [](float v) { return std::abs(v) > 1e-4f; })) {
                heardAt = Clock::now().time_since_epoch().count();
                armed = false;
                heard = true;
            }
        }
        ::close(fd);
    });

    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    int status = 0;
    try {
        auto device = orvik::createAudioDevice();
        for (int trial = 0; trial < trials; ++trial) {
            device->close();
            // Let the last trial's sound drain, at a varying point of the output's period.
            std::this_thread::sleep_for(std::chrono::milliseconds(120 + (trial * 7) % 25));
            heard = false;
            armed = true;
            const auto start = Clock::now();
            device->setFileName(path);
            device->open();
            const auto opened = Clock::now();
            device->play();
            while (!heard)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const Clock::time_point at{Clock::duration{heardAt.load()}};
            std::printf("%s %.3f %.3f\n", trial == 0 ? "first" : "later", ms(opened - start), ms(at - start));
            std::fflush(stdout);
        }
        device->close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    done = true;
    // The disk driver keeps writing silence while its device is open; the reader ends
    // when the device closes its end of the FIFO.
    reader.join();
    unlink(fifo.c_str());
    return status;
}
