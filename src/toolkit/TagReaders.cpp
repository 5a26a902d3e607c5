#include "TagReaders.h"

#include "formats/Genres.h"
#include "formats/Id3v1.h"
#include "formats/Id3v2.h"

#include <QFile>

namespace orvik {

namespace {
QString text(const std::string &utf8) { return QString::fromStdString(utf8); }
std::string pathBytes(const QString &path) { return QFile::encodeName(path).toStdString(); }
} // namespace

void Id3v2Reader::setFileName(const QString &path)
{
    if (path == name)
        return;
    name = path;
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
    tags = {text(tag->title), text(tag->artist), text(tag->album), text(tag->year),
            text(std::string(formats::genreName(tag->genre))), QString(), 0};
}

TrackTags mergedTags(const Id3v2Reader &v2, const Id3v1Reader &v1)
{
    const TrackTags a = v2.texts();
    const TrackTags b = v1.texts();
    const auto pick = [](const QString &first, const QString &second) { return first.isEmpty() ? second : first; };
    return {pick(a.title, b.title), pick(a.artist, b.artist), pick(a.album, b.album), pick(a.year, b.year),
            pick(a.genre, b.genre), a.fileType, a.size};
}

} // namespace orvik
