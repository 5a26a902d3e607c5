// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the ID3v2 and ID3v1 tags of every file in a folder, with the player's readers
// and with TagLib, in alternating passes over the same files (the driver warms the page
// cache first). Each pass reads the fields the track information dialog shows, so
// neither side can skip the work.
//
//   bench_tags FOLDER RUNS
//
// Prints "taglib MS FILES" and "orvik MS FILES" per pass, FILES being those with both tags.
#include "formats/Id3v1.h"
#include "formats/Id3v2.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A sum over the fields read, printed, so that no reading is optimised away.
std::size_t checksum = 0;

long readWithTagLib(const std::vector<std::string> &paths)
{
    long both = 0;
    for (const std::string &path : paths) {
        TagLib::MPEG::File file(path.c_str(), false);
        const TagLib::ID3v2::Tag *v2 = file.ID3v2Tag(false);
        const TagLib::ID3v1::Tag *v1 = file.ID3v1Tag(false);
        if (v2 && !v2->isEmpty()) {
            checksum += v2->title().to8Bit(true).size() + v2->artist().to8Bit(true).size() + v2->album().to8Bit(true).size()
                        + v2->genre().to8Bit(true).size() + v2->year();
        }
        if (v1 && !v1->isEmpty())
            checksum += v1->title().to8Bit(true).size() + v1->year() + v1->genreNumber();
        both += v2 && v1 && !v2->isEmpty() && !v1->isEmpty();
    }
    return both;
}

long readWithOrvik(const std::vector<std::string> &paths)
{
    namespace f = orvik::formats;
    long both = 0;
    for (const std::string &path : paths) {
        const auto v2 = f::readId3v2File(path);
        const auto v1 = f::readId3v1File(path);
        if (v2) {
            const f::Id3v2Texts t = f::id3v2Texts(*v2);
            checksum += t.title.size() + t.artist.size() + t.album.size() + t.genre.size() + t.year.size();
        }
        if (v1)
            checksum += v1->title.size() + v1->year.size() + v1->genre;
        both += v2 && v1;
    }
    return both;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER RUNS\n", argv[0]);
        return 2;
    }
    std::vector<std::string> paths;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    const int runs = std::atoi(argv[2]);
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        const long taglib = readWithTagLib(paths);
        std::printf("taglib %.3f %ld\n", since(start), taglib);
        start = Clock::now();
        const long orvik = readWithOrvik(paths);
        std::printf("orvik %.3f %ld\n", since(start), orvik);
        std::fflush(stdout);
    }
    std::fprintf(stderr, "checksum %zu\n", checksum);
    return 0;
}
