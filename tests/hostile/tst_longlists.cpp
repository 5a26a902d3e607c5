// SPDX-License-Identifier: GPL-3.0-or-later
// Playlists too long to read in a moment: a file over a MiB is read on a worker thread
// while the windows go on, and whatever the user or the player asks for meanwhile waits
// for the list and then acts on it, in the order it came. The user's input comes as the
// window system delivers it, queued, so that the player can hold it back.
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
#include <QThreadPool>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

using namespace orvik::test;
using orvik::ListReading;
using Delivery = QWindowSystemInterface::AsynchronousDelivery;

namespace {

// A plain playlist of exactly `bytes` bytes: entries "/m/NNNNNNNN.mp3", CR LF after each,
// and what is left over as a last entry of letters with no line end.
QByteArray plainListOf(qint64 bytes)
{
    QByteArray text;
    text.reserve(bytes);
    for (int i = 0; text.size() + 17 <= bytes; ++i)
        text += QByteArray("/m/") + QByteArray::number(i).rightJustified(8, '0') + ".mp3\r\n";
    text += QByteArray(bytes - text.size(), 'x');
    return text;
}

// A list long enough to be read aside.
QByteArray longList() { return plainListOf(orvik::kReadOnTheSpot + 17 * 100); }

QStringList entriesOf(const QByteArray &plain)
{
    QStringList entries = QString::fromLatin1(plain).split(QStringLiteral("\r\n"));
    if (entries.last().isEmpty())
        entries.removeLast();
    return entries;
}

// A click and a key as the window system queues them.
void queueClick(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, at, global, Qt::LeftButton, Qt::LeftButton,
                                                       QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, at, global, Qt::NoButton, Qt::LeftButton,
                                                       QEvent::MouseButtonRelease);
}

void queueKey(QWidget *window, Qt::Key key)
{
    QWindowSystemInterface::handleKeyEvent<Delivery>(window->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<Delivery>(window->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier);
}

void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class LongListsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<RealPlayer> player;
    std::unique_ptr<TempDir> dir;

    orvik::PlaylistBox *list() { return PlaylistF->ListBox1; }

    // The Load command choosing file, the way the playlist window's button runs it.
    void load(const QString &file)
    {
        player->dialogs.answerFile(file);
        orvik::ErrorHandler::run([] { PlaylistF->SpeedButton4Click(); });
    }

private slots:
    void init()
    {
        dir = std::make_unique<TempDir>();
        player = std::make_unique<RealPlayer>();
    }
    void cleanup()
    {
        player.reset();
        dir.reset();
    }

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
        const QString file = dir->write("list.orv", bytes);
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
        const QString file = dir->write("grown.m3u", longList());
        QVERIFY(QFile::resize(file, qint64(orvik::formats::kLargestPlaylist) + 1));
        player->setEntries({"/a.mp3", "/b.mp3"}, 1);
        load(file);
        QCOMPARE(player->boxes(), (QList<RecordingBoxes::Box>{
                                      {RecordingBoxes::Kind::DefaultError,
                                       QStringLiteral("Cannot open file \"%1\". File too large.").arg(file)}}));
        QCOMPARE(player->entries(), (QStringList{"/a.mp3", "/b.mp3"}));
        QCOMPARE(list()->itemIndex(), 1);
    }

    // The user's commands given while a long list loads act on it once it is in, in the
    // order given; none is lost and none acts on the list that is being replaced.
    void whatTheUserDoesDuringALoadActsOnTheLoadedList_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Clear") << "clear";
        QTest::newRow("Ins: Add a file") << "add";
        QTest::newRow("Del: delete the row kept selected") << "delete";
        QTest::newRow("Load another list") << "load";
        QTest::newRow("Clear, then Ins") << "clear+add";
    }
    void whatTheUserDoesDuringALoadActsOnTheLoadedList()
    {
        QFETCH(QString, command);
        const QByteArray bytes = longList();
        const QStringList loaded = entriesOf(bytes);
        const QString file = dir->write("long.orv", bytes);
        const QString other = dir->write("other.orv", "/o/1.mp3\r\n/o/2.mp3\r\n");
        // As many entries as the file has, so that the load keeps the selection.
        QStringList before;
        for (int i = 0; i < loaded.size(); ++i)
            before << QStringLiteral("/before/%1.mp3").arg(i);
        player->setEntries(before, 5);
        showActive(PlaylistF);
        list()->setFocus();
        player->dialogs.answerFile(file);

        QStringList expected = loaded;
        for (const QString &step : command.split(QLatin1Char('+'))) {
            if (step == "clear") {
                queueClick(PlaylistF->SpeedButton1);
                expected.clear();
            } else if (step == "add") {
                queueKey(PlaylistF, Qt::Key_Insert);
                player->dialogs.answerFile("/m/added.mp3");
                expected << "/m/added.mp3";
            } else if (step == "delete") {
                queueKey(PlaylistF, Qt::Key_Delete);
                expected.removeAt(5);
            } else if (step == "load") {
                queueClick(PlaylistF->SpeedButton4);
                player->dialogs.answerFile(other);
                expected = QStringList{"/o/1.mp3", "/o/2.mp3"};
            }
        }
        orvik::ErrorHandler::run([] { PlaylistF->SpeedButton4Click(); });
        QCOMPARE(player->entries().size(), loaded.size()); // the input waits for the list
        QTRY_COMPARE(player->entries(), expected);
        QVERIFY(player->dialogs.fileAnswers.isEmpty());
        QVERIFY(player->boxes().isEmpty());
    }

    // Closing the main window during a load ends the program once the list is in: by Esc
    // and by the window manager's close, both held back as input, and by a close from the
    // program's own side (as at the session's end), which the window gets at once.
    void closingDuringALoadClosesOnceTheListIsIn_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("Esc") << "key";
        QTest::newRow("the window manager") << "window manager";
        QTest::newRow("the program's own side") << "program";
    }
    void closingDuringALoadClosesOnceTheListIsIn()
    {
        QFETCH(QString, by);
        const QByteArray bytes = longList();
        const QString file = dir->write("long.m3u", bytes);
        showActive(Form1);
        int entriesAtClose = -1;
        connect(Form1, &TForm1::closed, this, [&] { entriesAtClose = list()->count(); });
        if (by == "key")
            queueKey(Form1, Qt::Key_Escape);
        else if (by == "window manager")
            QWindowSystemInterface::handleCloseEvent<Delivery>(Form1->windowHandle());
        else
            QMetaObject::invokeMethod(Form1, [] { Form1->close(); }, Qt::QueuedConnection);
        load(file);
        QCOMPARE(list()->count(), int(entriesOf(bytes).size()));
        QTRY_COMPARE(entriesAtClose, list()->count());
        QVERIFY(!Form1->isVisible());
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
        QSemaphore release;
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        orvik::ErrorHandler::run([&] {
            const QStringList read = ListReading::run<QStringList>([&] {
                release.acquire();
                return QStringList{"/never.mp3"};
            });
            list()->assign(read);
        });
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(player->entries(), QStringList{"/a.mp3"});
        QVERIFY(player->boxes().isEmpty());
    }
};

ORVIK_TEST_MAIN(LongListsTest)
#include "tst_longlists.moc"
