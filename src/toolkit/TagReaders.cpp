// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagReaders.h"

#include "formats/Genres.h"
#include "formats/Id3v1.h"
#include "formats/Id3v2.h"

#include "device/FileName.h"

namespace orvik {

namespace {

// Reads a file's ID3v2 and ID3v1 tags into TrackTags and merges the two value by value. Reading
// happens when a reader gets a new name or the ID3v2 one is switched on; texts() then returns the
// stored result without touching the file.
QString text(const std::string &utf8) { return QString::fromStdString(utf8); }
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// The name as the file system spells it.
std::string pathBytes(const QString &path) { return encodeFileName(path).toStdString(); }

// Returns a reference to one of its arguments, so both must outlive its use.
const QString &either(const QString &preferred, const QString &fallback) { return preferred.isEmpty() ? fallback : preferred; }

} // namespace

void Id3v2Reader::setFileName(const QString &path)
{
    if (path == name)
        return;
    name = path;
    // While inactive only the name is kept; setActive(true) reads it later.
    if (isActive)
        read();
}

void Id3v2Reader::setActive(bool on)
{
    if (on == isActive)
        return;
    isActive = on;
    if (on)
        read();
    else
        tags = {};
}

void Id3v2Reader::read()
{
    // Cleared first, so a failed read cannot leave the previous file's texts.
    tags = {};
    const auto tag = formats::readId3v2File(pathBytes(name));
    if (!tag)
        return;
    const formats::Id3v2Texts t = formats::id3v2Texts(*tag);
    tags = {text(t.title), text(t.artist), text(t.album), text(t.year), text(t.genre), text(t.fileType), t.size};
}

void Id3v1Reader::setFileName(const QString &path)
{
    if (path == name)
        return;
    name = path;
    tags = {};
    genre = formats::kId3v1NoGenre;
    const auto tag = formats::readId3v1File(pathBytes(name));
    if (!tag)
        return;
    genre = tag->genre;
    tags.title = text(tag->title);
    tags.artist = text(tag->artist);
    tags.album = text(tag->album);
    tags.year = text(tag->year);
    tags.genre = text(formats::genreName(tag->genre));
}

TrackTags mergedTags(const Id3v2Reader &v2, const Id3v1Reader &v1)
{
    // An inactive ID3v2 reader gives empty texts, so every text but the file type then comes from
    // ID3v1.
    const TrackTags a = v2.texts();
    const TrackTags b = v1.texts();
    return {either(a.title, b.title),
            either(a.artist, b.artist),
            either(a.album, b.album),
            either(a.year, b.year),
            either(a.genre, b.genre),
            a.fileType,
            a.size};
}

} // namespace orvik
