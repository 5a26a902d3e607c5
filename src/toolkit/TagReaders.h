// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace orvik {

// The tag values the track information dialog shows. Texts are empty where the tag
// has no such value; size is 0 then.
struct TrackTags {
    QString title, artist, album, year, genre, fileType;
    quint32 size = 0;
};

// The ID3v2 reader the main window holds as JvID3v21. The main window hands it the file
// of each track it starts; it reads the tag at the start of that file. Main thread only.
class Id3v2Reader {
public:
    // The same name (exact comparison) does nothing. Another name is stored; while the
    // reader is active the new file is read at once, its old frames dropped first.
    void setFileName(const QString &path);
    QString fileName() const { return name; }
    // Switching on reads the tag of fileName(); switching off drops it. Never fails: a
    // file that cannot be read, or has no tag, leaves the reader active with no frames.
    void setActive(bool on);
    bool active() const { return isActive; }
    // Empty values (size 0) while inactive or without a tag.
    TrackTags texts() const { return tags; }

private:
    void read();

    QString name;
    bool isActive = false;
    TrackTags tags;
};

// The ID3v1 reader the main window holds as JvID3v11: active from start-up, it reads
// the last 128 bytes of each file it is given. Main thread only.
class Id3v1Reader {
public:
    // The same name does nothing; another name clears the fields and reads the file at
    // once. Never fails: without a tag the fields stay empty.
    void setFileName(const QString &path);
    QString fileName() const { return name; }
    // Title, artist, album, year and the genre's name; no file type or size (ID3v1 has
    // none). The genre is empty for bytes 148 to 255 and without a tag.
    TrackTags texts() const { return tags; }

private:
    friend struct Id3v1ReaderProbe; // the tests' look at the genre byte

    QString name;
    TrackTags tags;
    int genre = 255;
};

// Each value from the ID3v2 tag when it has it, otherwise from the ID3v1 tag: taggers
// often fill only one of the two, and the older one is all many files carry.
TrackTags mergedTags(const Id3v2Reader &v2, const Id3v1Reader &v1);

} // namespace orvik
