// SPDX-License-Identifier: GPL-3.0-or-later
// Time from the user's play to the first sound out of the player's audio device, as the
// player does it: setFileName, open, play. The output is SDL's disk driver paced in real
// time like a sound card, writing into a FIFO that a thread here reads as it comes; or,
// given MONITOR, the driver the device picks by itself, heard on the monitor of a sound
// server's sink (MONITOR, such as null.monitor) through `parec`.
//
//   bench_firstsound [--untold] FILE TRIALS [MONITOR]
//
// Prints per trial "first|later OPEN_MS SOUND_MS": the open() call alone, and from just
// before open() to the first sample above -80 dBFS. The first trial is the first file of
// the process; the later ones reopen the same file. As the player does when the list
// fills before Enter is pressed, the device is told the file 300 ms before the first
// open(), and loads its decoder's module, the output's and, for MIDI, the synthesizer
// and SoundFont meanwhile. --untold leaves that out: the first open() loads them all.
#include "media/AudioDevice.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main(int argc, char **argv)
{
    // The decoders and outputs from the build tree's modules, unless told otherwise.
    if (!qEnvironmentVariableIsSet("ORVIK_MODULE_DIR"))
        qputenv("ORVIK_MODULE_DIR", ORVIK_MODULE_BUILD_DIR);
    const bool untold = argc > 1 && std::string(argv[1]) == "--untold";
    if (untold) {
        --argc;
        ++argv;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s [--untold] FILE TRIALS [MONITOR]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString path = QFile::decodeName(argv[1]);
    const int trials = std::atoi(argv[2]);
    const char *monitor = argc == 4 ? argv[3] : nullptr;
    const std::string fifo = "/tmp/orvik-firstsound-" + std::to_string(getpid()) + ".fifo";
    int input = -1;
    pid_t recorder = -1;
    if (monitor) {
        // parec with a short fragment, so a sample reaches us within a few ms of the sink.
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return 1;
        recorder = fork();
        if (recorder == 0) {
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            execlp("parec", "parec", "--raw", "--format=float32le", "--channels=2", "--rate=44100", "--latency-msec=5", "-d",
                   monitor, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        input = pipeEnds[0];
    } else {
        mkfifo(fifo.c_str(), 0600);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
    }

    std::atomic<bool> armed{false}, heard{false}, done{false}, flowing{false};
    std::atomic<Clock::rep> heardAt{0};
    std::thread reader([&] {
        const int fd = monitor ? input : ::open(fifo.c_str(), O_RDONLY);
        std::vector<float> buffer(4096);
        while (!done) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size() * sizeof(float));
            if (got <= 0)
                break;
            flowing = true;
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

    if (monitor) {
        // The monitor streams silence from the start; wait until it does.
        for (int i = 0; i < 500 && !flowing; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!flowing) {
            std::fprintf(stderr, "parec delivers nothing from %s\n", monitor);
            kill(recorder, SIGTERM);
            return 1;
        }
    }
    int status = 0;
    try {
        auto device = orvik::createAudioDevice();
        if (!untold) {
            // The player tells a MIDI name by expectMidi() and any other by expectFile();
            // the device's look at the content makes ready the same way for both.
            device->expectFile(path);
            // The time a user takes between filling the list and pressing Enter, at the
            // least, with the events a player's loop would run meanwhile.
            for (const auto until = Clock::now() + std::chrono::milliseconds(300); Clock::now() < until;) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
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
            // The output opens on the device's output thread and is taken in a queued call.
            while (!heard) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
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
    if (monitor) {
        kill(recorder, SIGTERM);
        reader.join();
        waitpid(recorder, nullptr, 0);
        return status;
    }
    // The disk driver keeps writing silence while its device is open; the reader ends
    // when the device closes its end of the FIFO.
    reader.join();
    unlink(fifo.c_str());
    return status;
}
