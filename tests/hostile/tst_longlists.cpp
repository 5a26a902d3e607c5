// SPDX-License-Identifier: GPL-3.0-or-later
// Playlists too long to read in a moment: a file over a MiB is read on a worker thread
// while the event loop goes on, and the commands that come meanwhile wait for it, in the
// order they came. Under ThreadSanitizer too; no window is shown here (Qt's own image
// work on its thread pool, whose locks it cannot see, would be reported).
#include "LongLists.h"
#include "RealPlayer.h"
#include "TestMain.h"

#include "formats/PlaylistFile.h"
#include "forms/PlaylistForm.h"
#include "forms/Tavell.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/ListReading.h"
#include "toolkit/PlaylistFiles.h"

#include <QSemaphore>
#include <QSignalSpy>

using namespace orvik::test;
using orvik::ListReading;

class LongListsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<RealPlayer> player;

    orvik::PlaylistBox *list() { return PlaylistF->ListBox1; }
    QString write(const QString &name, const QByteArray &bytes) { return player->startup.write(name, bytes); }
    void load(const QString &file) { loadWithTheButton(player->dialogs, file); }

private slots:
    void init() { player = std::make_unique<RealPlayer>(); }
    void cleanup() { player.reset(); }

    // Up to kReadOnTheSpot bytes nothing else runs while a file loads; one byte more and
    // the event loop runs on during the read. Both give the same entries.
    void aListOverAMiBIsReadAsideWhileTheLoopRunsOn_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("aside");
        QTest::newRow("at the limit") << orvik::kReadOnTheSpot << false;
        QTest::newRow("one byte over") << orvik::kReadOnTheSpot + 1 << true;
    }
    void aListOverAMiBIsReadAsideWhileTheLoopRunsOn()
    {
        QFETCH(qint64, size);
        QFETCH(bool, aside);
        const QByteArray bytes = plainListOf(size);
        const QString file = write("list.orv", bytes);
        player->setEntries({"/old.mp3"}, 0);
        int seen = -1;
        bool reading = false;
        QMetaObject::invokeMethod(
            qApp, [&] { seen = list()->count(), reading = ListReading::inProgress(); }, Qt::QueuedConnection);
        load(file);
        if (aside) {
            QCOMPARE(seen, 1); // the old list, while the new one was read
            QVERIFY(reading);
        } else {
            QCOMPARE(seen, -1);
        }
        QCOMPARE(player->entries(), entriesOf(bytes));
        QCOMPARE(list()->itemIndex(), -1);
        QVERIFY(player->boxes().isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(!ListReading::inProgress());
    }

    // A file refused by the read aside fails as a load on the spot fails: the same box,
    // the list and its selection as they were.
    void aFailedReadAsideShowsTheLoadsErrorAndKeepsTheList()
    {
        const QString file = write("grown.m3u", longList());
        QVERIFY(QFile::resize(file, qint64(orvik::formats::kLargestPlaylist) + 1));
        player->setEntries({"/a.mp3", "/b.mp3"}, 1);
        load(file);
        QCOMPARE(player->boxes(), (QList<RecordingBoxes::Box>{
                                      {RecordingBoxes::Kind::DefaultError,
                                       QStringLiteral("Cannot open file \"%1\". File too large.").arg(file)}}));
        QCOMPARE(player->entries(), (QStringList{"/a.mp3", "/b.mp3"}));
        QCOMPARE(list()->itemIndex(), 1);
    }

    // The rules of the waiting commands, with work the test holds on the worker thread
    // until the commands are queued.
    void waitingCommandsRunInTheOrderTheyCame()
    {
        QStringList log;
        QSemaphore release;
        auto context = std::make_unique<QObject>();
        const auto queued = [](std::function<void()> f) {
            QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
        };
        queued([&] { ListReading::inTurn(qApp, [&] { log << "A"; }); });
        queued([&] {
            ListReading::inTurn(qApp, [&] {
                log << "B starts its own reading";
                log << ListReading::run<QString>([] { return QStringLiteral("B's reading is in"); });
            });
        });
        queued([&] { ListReading::inTurn(context.get(), [&] { log << "gone: never runs"; }); });
        queued([&] { context.reset(); });
        queued([&] { ListReading::inTurn(qApp, [&] { throw orvik::Error(QStringLiteral("C failed")); }); });
        queued([&] { ListReading::inTurn(qApp, [&] { log << "D"; }); });
        queued([&] {
            log << "released";
            release.release();
        });
        log << ListReading::run<QString>([&] {
            release.acquire();
            return QStringLiteral("the first reading is in");
        });
        QVERIFY(log.isEmpty() == false);
        QTRY_COMPARE(log, (QStringList{"released", "the first reading is in", "A", "B starts its own reading",
                                       "B's reading is in", "D"}));
        QCOMPARE(player->boxes(),
                 (QList<RecordingBoxes::Box>{{RecordingBoxes::Kind::DefaultError, QStringLiteral("C failed.")}}));
        // With nothing read, a command runs at once.
        ListReading::inTurn(qApp, [&] { log << "at once"; });
        QCOMPARE(log.last(), QStringLiteral("at once"));
    }

    void anErrorOfTheWorkReachesTheCaller()
    {
        QVERIFY_THROWS_EXCEPTION(orvik::formats::PlaylistFileError, ListReading::run<int>([]() -> int {
                                     throw orvik::formats::PlaylistFileError("Cannot open file");
                                 }));
    }

    // Last: the application's exit cannot be taken back within the test program.
    void theProgramEndingDuringAReadingEndsTheHandlerWithoutEffect()
    {
        player->setEntries({"/a.mp3"}, 0);
        // The work outlives this function: what it waits on goes with it.
        const auto release = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        orvik::ErrorHandler::run([&] {
            const QStringList read = ListReading::run<QStringList>([release] {
                release->acquire();
                return QStringList{"/never.mp3"};
            });
            list()->assign(read);
        });
        release->release(); // the work ends on its own, and the program waits for it as it goes
        QCOMPARE(player->entries(), QStringList{"/a.mp3"});
        QVERIFY(player->boxes().isEmpty());
    }
};

ORVIK_TEST_MAIN(LongListsTest)
#include "tst_longlists.moc"
