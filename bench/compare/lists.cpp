// SPDX-License-Identifier: GPL-3.0-or-later
// The player's list work beside the plainest way to do the same I/O, in one process so
// that both sides run warm and alternate (reference, player, reference, player, ...).
//
//   bench_lists fill FOLDER RUNS      the start-up scan: orvik::findFilesWithSuffix and
//                                     PlaylistBox::addMany, beside a bare readdir loop
//   bench_lists playlist FILE RUNS    loadPlaylist and filling the PlaylistBox as the
//                                     playlist window does, then savePlaylist; beside a
//                                     read that counts lines and a write+fsync+rename
//
// Prints one "NAME MILLISECONDS" line per measurement. Runs on any Qt platform; the
// driver uses offscreen.
#include "toolkit/PlaylistFiles.h"
#include "toolkit/FileSearch.h"
#include "toolkit/PlaylistBox.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void report(const char *name, double ms, long count)
{
    std::printf("%s %.3f %ld\n", name, ms, count);
    std::fflush(stdout);
}

long bareListing(const char *folder)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return -1;
    long n = 0;
    while (const dirent *entry = readdir(dir)) {
        const std::size_t len = std::strlen(entry->d_name);
        n += len > 4 && strcasecmp(entry->d_name + len - 4, ".mp3") == 0;
    }
    closedir(dir);
    return n;
}

long countLines(const char *path)
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    std::vector<char> buffer(1 << 16);
    long lines = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
        for (ssize_t i = 0; i < got; ++i)
            lines += buffer[std::size_t(i)] == '\n';
    ::close(fd);
    return lines;
}

// What a careful copy costs: read all, write a new file, flush it, rename it over.
long copyFlushed(const char *from, const std::string &to)
{
    const int in = ::open(from, O_RDONLY);
    const std::string temp = to + ".tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        return -1;
    std::vector<char> buffer(1 << 16);
    long bytes = 0;
    ssize_t got;
    while ((got = ::read(in, buffer.data(), buffer.size())) > 0) {
        if (::write(out, buffer.data(), std::size_t(got)) != got)
            return -1;
        bytes += got;
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
    return std::rename(temp.c_str(), to.c_str()) == 0 ? bytes : -1;
}

int fill(const QString &folder, int runs)
{
    const QByteArray bare = QFile::encodeName(folder);
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        const long listed = bareListing(bare.constData());
        report("listing", since(start), listed);

        // A fresh window each run, hidden as the playlist window is at start-up.
        QWidget window;
        window.resize(241, 259);
        orvik::PlaylistBox box(&window);
        start = Clock::now();
        const QStringList names = orvik::findFilesWithSuffix(folder, QStringLiteral(".mp3"));
        const double scan = since(start);
        box.addMany(names);
        const double total = since(start);
        report("scan", scan, long(names.size()));
        report("fill", total, box.count());
    }
    return 0;
}

int playlist(const QString &file, int runs)
{
    const std::string path = QFile::encodeName(file).toStdString();
    const std::string saved = path + ".saved";
    const std::string copied = path + ".copied";
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        const long lines = countLines(path.c_str());
        report("count-lines", since(start), lines);

        QWidget window;
        window.resize(241, 259);
        orvik::PlaylistBox box(&window);
        start = Clock::now();
        // As the playlist window's load command reads the file and fills its list.
        const QStringList rows = orvik::loadPlaylistFile(file);
        const double load = since(start);
        box.assign(rows);
        const double loadFill = since(start);
        report("load", load, long(rows.size()));
        report("load+fill", loadFill, box.count());

        start = Clock::now();
        const long bytes = copyFlushed(path.c_str(), copied);
        report("copy-flushed", since(start), bytes);

        // As the playlist window's save command reads its list back.
        start = Clock::now();
        orvik::savePlaylistFile(QFile::decodeName(QByteArray::fromStdString(saved)), box.items());
        report("save", since(start), long(box.count()));
    }
    std::remove(saved.c_str());
    std::remove(copied.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s fill FOLDER RUNS | playlist FILE RUNS\n", argv[0]);
        return 2;
    }
    const QString target = QFile::decodeName(argv[2]);
    const int runs = std::atoi(argv[3]);
    if (std::strcmp(argv[1], "fill") == 0)
        return fill(target, runs);
    if (std::strcmp(argv[1], "playlist") == 0)
        return playlist(target, runs);
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
