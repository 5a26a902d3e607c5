#pragma once

#include <QString>
#include <QtGlobal>

namespace orvik {

// The values the track information dialog shows.
struct TrackTags {
    QString title, artist, album, year, genre, fileType;
    quint32 size = 0;
};

// The ID3v2 tag reader of the main window. Main thread only.
class Id3v2Reader {
public:
    // The same name (exact comparison) does nothing; another one while active re-reads.
    void setFileName(const QString &path);
    QString fileName() const { return name; }
    // On while off reads the tag; never fails: an unreadable file gives no frames.
    void setActive(bool on);
    bool active() const { return isActive; }
    // Empty values (size 0) while inactive or without a tag.
    TrackTags texts() const { return isActive ? tags : TrackTags{}; }

private:
    void read();
    QString name;
    bool isActive = false;
    TrackTags tags;
};

// The ID3v1 tag reader of the main window, active from start-up. Main thread only.
class Id3v1Reader {
public:
    // The same name does nothing; another one clears the fields and reads at once.
    void setFileName(const QString &path);
    QString fileName() const { return name; }
    TrackTags texts() const { return tags; }
    int genreByte() const { return genre; }

private:
    QString name;
    TrackTags tags;
    int genre = 255;
};

// Each value from the ID3v2 tag when it has it, otherwise from the ID3v1 tag.
TrackTags mergedTags(const Id3v2Reader &v2, const Id3v1Reader &v1);

} // namespace orvik
