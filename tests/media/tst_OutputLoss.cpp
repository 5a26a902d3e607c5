// SPDX-License-Identifier: GPL-3.0-or-later
// An output that comes and goes, on SDL's disk driver: a device that started with no
// output plays in silence and takes the output once there is one; an output lost while
// playing is noticed and said, the track stands where it was heard, and goes on from
// there when the output is back.
#include "LogRecorder.h"
#include "MediaFixtures.h"
#include "TempDir.h"
#include "TestMain.h"

#include "AudioDeviceProbe.h"
#include "media/AudioDevice.h"

#include <QDir>
#include <csignal>
#include <sys/resource.h>

using namespace orvik;
using namespace orvik::test;

namespace {

constexpr int kRate = 44100;

qint64 frameAt(qint64 ms) { return ms * kRate / 1000; }

int saying(const LogRecorder &messages, const char *what) { return int(messages.texts().filter(what).size()); }

// Every source frame one after the other from the first: the sound went on, never back.
bool runsOn(const std::vector<qint64> &source)
{
    for (std::size_t i = 1; i < source.size(); ++i)
        if (source[i] != source[i - 1] + 1)
            return false;
    return !source.empty();
}

} // namespace

class OutputLossTest : public QObject {
    Q_OBJECT
    TempDir dir;
    QString indexed;

private slots:
    void initTestCase() { indexed = dir.write("indexed.wav", indexWav(kRate, 10 * kRate)); }

    void anOutputThatComesLaterIsTaken()
    {
        LogRecorder messages({"orvik.media"});
        const QString folder = dir.file("later");
        DiskOutput disk(folder + "/out.raw", Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(indexed);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= 300);
        QVERIFY(!AudioDeviceProbe::outputReal(*device));
        QVERIFY(QDir().mkpath(folder));
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputReal(*device), 3000);
        const qint64 taken = device->position();
        QTRY_VERIFY(device->position() >= taken + 300);
        device.reset();

        const std::vector<qint64> source = sourceFrames(disk.samples());
        QVERIFY(runsOn(source));
        QVERIFY2(source.front() >= frameAt(300) && source.front() <= frameAt(taken) + 2048,
                 qPrintable(QStringLiteral("from %1, taken at %2 ms").arg(source.front()).arg(taken)));
        QCOMPARE(saying(messages, "no sound output"), 1);
        QCOMPARE(saying(messages, "sound output back"), 1);
    }

    // The disk driver loses its file when a write fails (here: past the file size limit),
    // and cannot open a new one while its folder is missing.
    void aLostOutputComesBackWhereItWasHeard()
    {
        LogRecorder messages({"orvik.media"});
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit unlimited{};
        ::getrlimit(RLIMIT_FSIZE, &unlimited);
        const QString first = dir.file("lost.raw"), folder = dir.file("back");
        DiskOutput disk(first, Pace::RealTime);
        auto device = disk.makeDevice();
        device->setFileName(indexed);
        device->open();
        device->play();
        QTRY_VERIFY(device->position() >= 500);
        QVERIFY(AudioDeviceProbe::outputReal(*device));

        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(folder + "/out.raw"));
        const qint64 atCut = device->position();
        rlimit cut = unlimited;
        cut.rlim_cur = rlim_t(QFileInfo(first).size());
        ::setrlimit(RLIMIT_FSIZE, &cut);
        QTRY_COMPARE_WITH_TIMEOUT(saying(messages, "sound output lost"), 1, 3000);
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, previous);
        QCOMPARE(device->mode(), MediaMode::Playing);
        const qint64 heard = device->position();
        // SDL goes on calling a lost output until the watch closes it: the track stands
        // from the failed write, not from the watch's look a second later.
        QVERIFY2(heard - atCut < 250, qPrintable(QStringLiteral("%1 ms at the cut, %2 ms at the loss").arg(atCut).arg(heard)));
        QTest::qWait(1300); // a try of the output fails meanwhile: the track stands still
        QCOMPARE(device->position(), heard);
        QVERIFY(!AudioDeviceProbe::outputOpen(*device));

        QVERIFY(QDir().mkpath(folder));
        QTRY_VERIFY_WITH_TIMEOUT(AudioDeviceProbe::outputReal(*device), 3000);
        QTRY_VERIFY(device->position() >= heard + 300);
        device.reset();

        QFile back(folder + "/out.raw");
        QVERIFY(back.open(QIODevice::ReadOnly));
        const QByteArray bytes = back.readAll();
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float) / 2 * 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        const std::vector<qint64> source = sourceFrames(samples);
        QVERIFY(runsOn(source));
        QVERIFY2(std::abs(source.front() - frameAt(heard)) <= kRate / 1000,
                 qPrintable(QStringLiteral("from %1, heard to %2").arg(source.front()).arg(frameAt(heard))));
        QCOMPARE(saying(messages, "sound output lost"), 1);
        QCOMPARE(saying(messages, "sound output back"), 1);
        QCOMPARE(saying(messages, "no sound output"), 0);
    }
};

ORVIK_TEST_MAIN(OutputLossTest)
#include "tst_OutputLoss.moc"
