// SPDX-License-Identifier: GPL-3.0-or-later
// How long the main thread stops while the playlist window loads a list at the size limit:
// a 1 ms timer on the main thread notes the gaps between its ticks while the load runs,
// and the longest gap is the longest time the windows and the player's ticks waited.
//
//   bench_liststall make FOLDER          writes list.orv, list.m3u and list.pls under
//                                        FOLDER, each just under 64 MiB (about a million
//                                        entries)
//   bench_liststall load FILE RUNS WAY   loads FILE RUNS times as the Load command does
//                                        (WAY "aside": readPlaylistFile, which hands the
//                                        entries to PlaylistBox::assign into a shown list
//                                        that holds the last load's entries once they are
//                                        read aside), once with the file's
//                                        pages dropped from the page cache (cold) and once
//                                        with them cached (warm); WAY "main" reads on the
//                                        main thread (loadPlaylistFile), as the player did
//                                        before. One way a process: a list read on the main
//                                        thread is freed aside by the next load, which
//                                        would stand in the other way's figures.
//
// Prints "WAY-cold|warm LONGEST-STALL-MS LOAD-MS ENTRIES" per load. Dropping one file's pages
// (posix_fadvise) needs no privileges, but the disk must be a real one for "cold" to mean
// anything. Runs on any Qt platform; offscreen is enough.
#include "formats/PlaylistFile.h"
#include "device/FileName.h"
#include "toolkit/ListReading.h"
#include "toolkit/PlaylistBox.h"
#include "toolkit/PlaylistFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

void dropFromCache(const QString &file)
{
    const int fd = ::open(orvik::encodeFileName(file).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Entries as a music collection names them: about 60 bytes, a folder per album.
std::string entryOf(long i)
{
    char line[128];
    std::snprintf(line, sizeof line, "/home/user/Music/Artist %04ld/Album %03ld (%ld)/%02ld - Track title %06ld.mp3", i / 1000,
                  (i / 12) % 1000, 1960 + i % 60, i % 12 + 1, i);
    return line;
}

// "KEYN=value" and a line end.
std::string keyed(const char *key, long n, const std::string &value)
{
    char head[64];
    std::snprintf(head, sizeof head, "%s%ld=", key, n);
    std::string line(head);
    line.append(value).append(1, '\n');
    return line;
}

int make(const QString &folder)
{
    const std::string base = orvik::encodeFileName(folder).toStdString();
    const auto write = [&](const char *name, const std::string &head, const std::function<std::string(long)> &line,
                           const std::function<std::string(long)> &tail) {
        std::string text = head;
        long n = 0;
        for (;; ++n) {
            const std::string next = line(n);
            if (text.size() + next.size() + tail(n + 1).size() > orvik::formats::kLargestPlaylist)
                break;
            text += next;
        }
        text += tail(n);
        FILE *out = std::fopen((base + "/" + name).c_str(), "wb");
        if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0)
            return false;
        std::printf("%s %zu bytes %ld entries\n", name, text.size(), n);
        return true;
    };
    const auto none = [](long) { return std::string(); };
    const bool ok = write(
                        "list.orv", "", [](long i) { return entryOf(i) + "\r\n"; }, none)
                    && write(
                        "list.m3u", "#EXTM3U\n", [](long i) { return entryOf(i) + "\n"; }, none)
                    && write(
                        "list.pls", "[playlist]\n", [](long i) { return keyed("File", i + 1, entryOf(i).substr(16)); },
                        [](long n) { return "NumberOfEntries=" + std::to_string(n) + "\nVersion=2\n"; });
    return ok ? 0 : 1;
}

// Runs load from the event loop while a 1 ms timer ticks; gives the longest gap between
// two ticks from the load's start until it calls done.
double longestStall(const std::function<void(std::function<void()> done)> &load, double &loadMs)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    bool running = false;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (running)
            longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(20, [&] {
        running = true;
        last = clock.nsecsElapsed();
        const qint64 start = last;
        load([&, start] {
            loadMs = double(clock.nsecsElapsed() - start) / 1e6;
            // The ticks after the load close its last gap and see the rows laid out.
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        });
    });
    clock.start();
    ticks.start();
    loop.exec();
    return double(longest) / 1e6;
}

int load(const QString &file, int runs, bool aside)
{
    QWidget window;
    window.resize(241, 259);
    orvik::ListReading lists;
    orvik::PlaylistBox box(&window, &lists);
    box.setGeometry(8, 8, 225, 201);
    window.show();
    const auto read = [&](std::function<void()> done) {
        const auto fill = [&box, done](const QStringList &entries) {
            box.assign(entries);
            done();
        };
        if (aside)
            orvik::readPlaylistFile(lists, &box, file, fill);
        else
            fill(orvik::loadPlaylistFile(file));
    };
    for (int run = 0; run < runs; ++run) {
        for (const bool cold : {true, false}) {
            if (cold)
                dropFromCache(file);
            double loadMs = 0;
            const double stall = longestStall(read, loadMs);
            std::printf("%s-%s %.1f %.1f %d\n", aside ? "aside" : "main", cold ? "cold" : "warm", stall, loadMs, box.count());
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return make(orvik::decodeFileName(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "load") == 0)
        return load(orvik::decodeFileName(argv[2]), std::atoi(argv[3]), std::strcmp(argv[4], "main") != 0);
    std::fprintf(stderr, "usage: %s make FOLDER | load FILE RUNS aside|main\n", argv[0]);
    return 2;
}
