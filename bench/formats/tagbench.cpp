// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the ID3v2 and ID3v1 tags of many small tagged files, as a folder of MP3s would
// be read. Writes the files into a fresh temporary folder first (not timed), then times
// the reading pass and prints files per second. Run under /usr/bin/time for memory:
//
//   /usr/bin/time -v ./bench_tagreading [files=10000]
//
// The pass after the first runs from the page cache; drop caches between runs
// (echo 3 > /proc/sys/vm/drop_caches) to time cold reads.
#include "formats/Genres.h"
#include "formats/Id3v1.h"
#include "formats/Id3v2.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

Bytes syncsafe(std::uint32_t n)
{
    return {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
}

Bytes bigEndian32(std::uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

Bytes frame(int version, const char *id, const Bytes &content)
{
    const Bytes size = version == 4 ? syncsafe(std::uint32_t(content.size())) : bigEndian32(std::uint32_t(content.size()));
    return Bytes(id, 4) + size + Bytes(2, '\0') + content;
}

Bytes utf16le(const std::string &ascii)
{
    Bytes b = "\xFF\xFE";
    for (char c : ascii) {
        b += c;
        b += '\0';
    }
    return b;
}

// A file like a ripped track: an ID3v2 tag with the usual text frames and padding,
// some audio, and an ID3v1 tag. Every tenth file is 2.4 in UTF-16.
Bytes trackFile(int i)
{
    const int version = i % 10 == 0 ? 4 : 3;
    const std::string n = std::to_string(i);
    const auto text = [&](const std::string &s) { return version == 4 ? "\x01" + utf16le(s) : Bytes(1, '\0') + s; };
    Bytes body = frame(version, "TIT2", text("Title " + n)) + frame(version, "TPE1", text("Artist"))
                 + frame(version, "TALB", text("Album " + std::to_string(i / 12)))
                 + frame(version, version == 4 ? "TDRC" : "TYER", text("1988")) + frame(version, "TCON", text("(17)"))
                 + frame(version, "TSIZ", text("3000"));
    body += Bytes(512, '\0');
    Bytes tag = "ID3" + Bytes{char(version), 0, 0} + syncsafe(std::uint32_t(body.size())) + body;
    Bytes audio(3000, '\xAA');
    Bytes v1 = "TAG" + ("Title " + n).append(30 - ("Title " + n).size(), '\0') + Bytes(30, ' ') + Bytes(30, ' ') + "1988"
               + Bytes(30, '\0') + char(17);
    return tag + audio + v1;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string pattern = (std::filesystem::temp_directory_path() / "orvik-tagbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    std::vector<std::string> paths;
    paths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        paths.push_back((folder / ("track" + std::to_string(i) + ".mp3")).string());
        std::ofstream(paths.back(), std::ios::binary) << trackFile(i);
    }

    const auto start = std::chrono::steady_clock::now();
    std::size_t tagged = 0, characters = 0;
    for (const std::string &path : paths) {
        if (const auto v2 = orvik::formats::readId3v2File(path)) {
            const auto texts = orvik::formats::id3v2Texts(*v2);
            characters += texts.title.size() + texts.album.size() + texts.genre.size();
            ++tagged;
        }
        if (const auto v1 = orvik::formats::readId3v1File(path))
            characters += v1->artist.size() + orvik::formats::genreName(v1->genre).size();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    std::printf("%d files, %zu with ID3v2 (%zu characters): %.3f s, %.0f files/s\n", count, tagged, characters, took.count(),
                count / took.count());
    std::filesystem::remove_all(folder);
    return tagged == std::size_t(count) ? 0 : 1;
}
