// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/MediaDevice.h"

#include <QHash>
#include <algorithm>
#include <QSet>
#include <QStringList>

namespace orvik::test {

// A media device that plays nothing: it keeps the contract's state machine, lets the
// test set each file's length and move the clock, and logs every call.
class RecordingDevice final : public MediaDevice, public OutputVolume {
public:
    void setFileName(const QString &path) override { name = path; }
    QString fileName() const override { return name; }

    void open() override
    {
        close();
        calls << QStringLiteral("open ") + name;
        if (unplayable.contains(name))
            throw DeviceError(QStringLiteral("cannot play this file"));
        openFile = name;
        currentMode = MediaMode::Stopped;
        pos = 0;
    }
    void close() override
    {
        if (currentMode != MediaMode::NotOpen)
            calls << QStringLiteral("close");
        currentMode = MediaMode::NotOpen;
        openFile.clear();
        pos = 0;
    }
    void play() override
    {
        requireOpen("play");
        if (pos >= length())
            pos = 0;
        currentMode = MediaMode::Playing;
    }
    void stop() override
    {
        requireOpen("stop");
        currentMode = MediaMode::Stopped;
    }
    void pause() override
    {
        requireOpen("pause");
        if (currentMode == MediaMode::Playing)
            currentMode = MediaMode::Paused;
        else if (currentMode == MediaMode::Paused)
            currentMode = MediaMode::Playing;
    }
    qint64 length() const override
    {
        if (currentMode == MediaMode::NotOpen)
            throw DeviceError(QString::fromLatin1(kNoDeviceOpen));
        return lengths.value(openFile, defaultLength);
    }
    void setPosition(qint64 ms) override
    {
        requireOpen(QStringLiteral("seek %1").arg(ms));
        pos = std::clamp<qint64>(ms, 0, length());
    }
    qint64 position() const override { return pos; }
    MediaMode mode() const override { return currentMode; }

    void setVolume(quint32 word) override { volumes << word; }
    void expectMidi() override { ++midiExpected; }
    void expectFile(const QString &path) override { expectedFiles << path; }

    // Moves the clock of a playing file; it stops by itself at the end.
    void advance(qint64 ms)
    {
        if (currentMode != MediaMode::Playing)
            return;
        pos = std::min(pos + ms, length());
        if (pos >= length())
            currentMode = MediaMode::Stopped;
    }
    // Runs the open file to its end, as if it had played through.
    void finish() { advance(length()); }

    QString openFile;
    QStringList calls;              // "open <path>", "close", "play", "stop", "pause", "seek <ms>"
    QList<quint32> volumes;         // every volume word, oldest first
    QSet<QString> unplayable;       // paths whose open fails
    QHash<QString, qint64> lengths; // length by path; others get defaultLength
    qint64 defaultLength = 180000;
    int midiExpected = 0;      // calls of expectMidi()
    QStringList expectedFiles; // what expectFile() was told, in order

private:
    void requireOpen(const QString &what)
    {
        if (currentMode == MediaMode::NotOpen)
            throw DeviceError(QString::fromLatin1(kNoDeviceOpen));
        calls << what;
    }

    QString name;
    MediaMode currentMode = MediaMode::NotOpen;
    qint64 pos = 0;
};

} // namespace orvik::test
