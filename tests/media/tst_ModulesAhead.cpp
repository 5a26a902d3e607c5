// SPDX-License-Identifier: GPL-3.0-or-later
// A file told ahead (the player tells the device as the list fills): its decoder's module
// and the output's load in the background, before anything plays, so that the first play
// of that kind does not wait for them; the module of a kind never told is never mapped.
// A process loads each module once: the steps run in order, from a process that has
// loaded none.
#include "TestMain.h"

#include "MediaFixtures.h"
#include "TempDir.h"
#include "device/MediaDevice.h"
#include "media/AudioDevice.h"

#include <QFile>

using namespace orvik;
using namespace orvik::test;

namespace {

QStringList mappedOf(const QStringList &files)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    const QByteArray text = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    QStringList found;
    for (const QString &file : files)
        if (text.contains(file.toUtf8()))
            found << file;
    return found;
}

// Mapped with its library (SDL2 brings libpulse and libsndfile along: the modules tell).
const QStringList kModules{"orvik-sdl.so", "orvik-pulse.so", "orvik-mp3.so", "orvik-wav.so", "orvik-midi.so"};

} // namespace

class TestModulesAhead : public QObject {
    Q_OBJECT

    TempDir dir;

private slots:
    void initTestCase()
    {
        // No sound server: the output's module loads, nothing opens it.
        qputenv("SDL_AUDIODRIVER", "dummy");
        QCOMPARE(mappedOf(kModules), QStringList());
    }

    void aToldKindIsLoadedBeforeAnyPlay()
    {
        const QString wav = dir.file("tone.wav"), mp3 = dir.file("tone.mp3");
        QVERIFY(runTool("sox", {"-n", "-r", "44100", "-c", "2", wav, "synth", "0.2", "sine", "440"}));
        QVERIFY(runTool("lame", {"--quiet", wav, mp3}));
        struct Step {
            QString path;
            QStringList mapped; // every module mapped once it is told
        };
        const Step steps[] = {
            // Not playable: the output loads at the first file told, no decoder does.
            {dir.write("notes.mp3", "no sound here\n"), {"orvik-sdl.so"}},
            // Each kind's own module, and none of the kinds not yet told.
            {mp3, {"orvik-sdl.so", "orvik-mp3.so"}},
            {wav, {"orvik-sdl.so", "orvik-mp3.so", "orvik-wav.so"}},
        };
        AudioDevice device;
        for (const Step &step : steps) {
            device.expectFile(step.path);
            QTRY_COMPARE(mappedOf(kModules), step.mapped);
            // Nothing else loads once the look at the file is done.
            QTest::qWait(200);
            QCOMPARE(mappedOf(kModules), step.mapped);
            QCOMPARE(device.mode(), MediaMode::NotOpen);
        }
    }
};

ORVIK_TEST_MAIN(TestModulesAhead)
#include "tst_ModulesAhead.moc"
