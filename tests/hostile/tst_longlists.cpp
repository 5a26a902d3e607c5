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

#include <atomic>
#include <QSignalSpy>

using namespace orvik::test;
using orvik::ListReading;

class LongListsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<RealPlayer> player;

    orvik::PlaylistBox *list() { return player->PlaylistF()->ListBox1; }
    ListReading &lists() { return player->lists; }
    QString write(const QString &name, const QByteArray &bytes) { return player->startup.write(name, bytes); }
    void load(const QString &file) { loadWithTheButton(*player->windows, player->dialogs, file); }

private slots:
    void init() { player = std::make_unique<RealPlayer>(); }
    void cleanup() { player.reset(); }

    // Up to kReadOnTheSpot bytes nothing else runs while a file loads; one byte more and
    // the handler is done at once while the list is read, and the event loop runs on.
    // Both give the same entries.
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
            qApp, [&] { seen = list()->count(), reading = lists().busy(); }, Qt::QueuedConnection);
        load(file);
        if (aside) {
            QVERIFY(lists().busy());
            QTRY_VERIFY(!lists().busy());
            QCOMPARE(seen, 1); // the old list, while the new one was read
            QVERIFY(reading);
        } else {
            QVERIFY(!lists().busy());
            QCOMPARE(seen, -1);
        }
        QCOMPARE(player->entries(), entriesOf(bytes));
        QCOMPARE(list()->itemIndex(), -1);
        QVERIFY(player->boxes().isEmpty());
    }

    // A file refused by the read aside fails as a load on the spot fails: the same box,
    // the list and its selection as they were.
    void aFailedReadAsideShowsTheLoadsErrorAndKeepsTheList()
    {
        const QString file = write("grown.m3u", longList());
        QVERIFY(QFile::resize(file, qint64(orvik::formats::kLargestPlaylist) + 1));
        player->setEntries({"/a.mp3", "/b.mp3"}, 1);
        load(file);
        QTRY_VERIFY(!lists().busy());
        QCOMPARE(player->boxes(),
                 (QList<RecordingBoxes::Box>{{RecordingBoxes::Kind::DefaultError,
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
        const auto queued = [](std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection); };
        const auto logged = [&](const QString &line) { log << line; };
        queued([&] { lists().inTurn(qApp, [&] { log << "A"; }); });
        queued([&] {
            lists().inTurn(qApp, [&] {
                log << "B starts its own reading";
                lists().read<QString>(
                    qApp, [] { return QStringLiteral("B's reading is in"); }, logged);
            });
        });
        queued([&] { lists().inTurn(context.get(), [&] { log << "gone: never runs"; }); });
        queued([&] { context.reset(); });
        queued([&] { lists().inTurn(qApp, [&] { throw orvik::Error(QStringLiteral("C failed")); }); });
        queued([&] { lists().inTurn(qApp, [&] { log << "D"; }); });
        queued([&] {
            log << "released";
            release.release();
        });
        lists().read<QString>(
            qApp,
            [&] {
                release.acquire();
                return QStringLiteral("the first reading is in");
            },
            logged);
        QVERIFY(log.isEmpty());
        QTRY_COMPARE(
            log, (QStringList{"released", "the first reading is in", "A", "B starts its own reading", "B's reading is in", "D"}));
        QCOMPARE(player->boxes(),
                 (QList<RecordingBoxes::Box>{{RecordingBoxes::Kind::DefaultError, QStringLiteral("C failed.")}}));
        // With nothing read, a command runs at once.
        lists().inTurn(qApp, [&] { log << "at once"; });
        QCOMPARE(log.last(), QStringLiteral("at once"));
    }

    // What a reading hands on: its result to then, else its error (of the work or of then)
    // to the default error box; nothing at all once its context is gone.
    void whatAReadingHandsOn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("handedOn");
        QTest::addColumn<QString>("box");
        QTest::newRow("the result") << "" << true << "";
        QTest::newRow("the work fails") << "work" << false << "Cannot open file.";
        QTest::newRow("then fails") << "then" << true << "Cannot open file.";
        QTest::newRow("the context is gone") << "context" << false << "";
    }
    void whatAReadingHandsOn()
    {
        QFETCH(QString, fault);
        QFETCH(bool, handedOn);
        QFETCH(QString, box);
        auto context = std::make_unique<QObject>();
        int got = 0;
        lists().read<int>(
            context.get(),
            [fault]() -> int {
                if (fault == "work")
                    throw orvik::formats::PlaylistFileError("Cannot open file");
                return 42;
            },
            [&, fault](int result) {
                got = result;
                if (fault == "then")
                    throw orvik::formats::PlaylistFileError("Cannot open file");
            });
        if (fault == "context")
            context.reset();
        QTRY_VERIFY(!lists().busy());
        QCOMPARE(got, handedOn ? 42 : 0);
        QList<RecordingBoxes::Box> boxes;
        if (!box.isEmpty())
            boxes << RecordingBoxes::Box{RecordingBoxes::Kind::DefaultError, box};
        QCOMPARE(player->boxes(), boxes);
    }

    // The player ending during a reading waits for the work under way and hands nothing on.
    void aReadingLeftAsThePlayerEndsHandsNothingOn()
    {
        bool handedOn = false;
        std::atomic<bool> workDone = false;
        {
            ListReading ending;
            QSemaphore release;
            ending.read<QStringList>(
                qApp,
                [&] {
                    release.acquire();
                    workDone = true;
                    return QStringList{"/never.mp3"};
                },
                [&](const QStringList &) { handedOn = true; });
            QTest::qWait(20);
            QVERIFY(ending.busy());
            release.release();
        }
        QVERIFY(workDone);
        QCoreApplication::processEvents();
        QVERIFY(!handedOn);
        QVERIFY(player->boxes().isEmpty());
    }
};

ORVIK_TEST_MAIN(LongListsTest)
#include "tst_longlists.moc"
