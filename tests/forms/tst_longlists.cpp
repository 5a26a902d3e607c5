// SPDX-License-Identifier: GPL-3.0-or-later
// What the user does while a long list loads (read on a worker thread): it waits for the
// list and then acts on it, in the order it was done. The input comes as the window
// system delivers it, queued, so that the player can hold it back.
#include "LongLists.h"
#include "PlayerFixture.h"
#include "TestMain.h"

#include <QDialog>
#include <QSemaphore>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

using namespace orvik::test;
using Delivery = QWindowSystemInterface::AsynchronousDelivery;

namespace {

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
    std::unique_ptr<Player> player;

    orvik::PlaylistBox *list() { return player->PlaylistF()->ListBox1; }
    QString write(const QString &name, const QByteArray &bytes) { return player->folder.write(name, bytes); }
    void load(const QString &file) { loadWithTheButton(*player->windows, player->dialogs, file); }

private slots:
    void init() { player = std::make_unique<Player>(); }
    void cleanup() { player.reset(); }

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
        const QString file = write("long.orv", bytes);
        const QString other = write("other.orv", "/o/1.mp3\r\n/o/2.mp3\r\n");
        // As many entries as the file has, so that the load keeps the selection.
        QStringList before;
        for (int i = 0; i < loaded.size(); ++i)
            before << QStringLiteral("/before/%1.mp3").arg(i);
        player->setEntries(before, 5);
        showActive(player->PlaylistF());
        list()->setFocus();
        player->dialogs.answerFile(file);

        QStringList expected = loaded;
        for (const QString &step : command.split(QLatin1Char('+'))) {
            if (step == "clear") {
                queueClick(player->PlaylistF()->SpeedButton1);
                expected.clear();
            } else if (step == "add") {
                queueKey(player->PlaylistF(), Qt::Key_Insert);
                player->dialogs.answerFile("/m/added.mp3");
                expected << "/m/added.mp3";
            } else if (step == "delete") {
                queueKey(player->PlaylistF(), Qt::Key_Delete);
                expected.removeAt(5);
            } else if (step == "load") {
                queueClick(player->PlaylistF()->SpeedButton4);
                player->dialogs.answerFile(other);
                expected = QStringList{"/o/1.mp3", "/o/2.mp3"};
            }
        }
        orvik::ErrorHandler::run([this] { player->PlaylistF()->SpeedButton4Click(); });
        QVERIFY(player->lists.busy()); // the handler is done; the list is read aside
        QTRY_VERIFY(!player->lists.busy());
        QCOMPARE(player->entries(), expected);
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
        const QString file = write("long.m3u", bytes);
        showActive(player->Form1());
        int entriesAtClose = -1;
        connect(player->Form1(), &TForm1::closed, this, [&] { entriesAtClose = list()->count(); });
        if (by == "key")
            queueKey(player->Form1(), Qt::Key_Escape);
        else if (by == "window manager")
            QWindowSystemInterface::handleCloseEvent<Delivery>(player->Form1()->windowHandle());
        else
            QMetaObject::invokeMethod(
                player->Form1(), [this] { player->Form1()->close(); }, Qt::QueuedConnection);
        load(file);
        QTRY_COMPARE(list()->count(), int(entriesOf(bytes).size()));
        QTRY_COMPARE(entriesAtClose, list()->count());
        QVERIFY(!player->Form1()->isVisible());
    }

    // A box that a reading's outcome shows takes the user's answer at once, also while
    // another list is being read behind it.
    void aBoxOfAReadingTakesItsAnswerWhileAnotherListIsRead()
    {
        QSemaphore release;
        int answer = -1;
        QString second;
        player->lists.read<int>(
            qApp, [] { return 0; },
            [&](int) {
                QDialog box(player->PlaylistF());
                QTimer::singleShot(0, &box, [&box] { queueKey(&box, Qt::Key_Escape); });
                QTimer::singleShot(5000, &box, [&box] { box.done(2); }); // the key never came
                answer = box.exec();
                release.release();
            });
        player->lists.read<QString>(
            qApp,
            [&] {
                release.acquire();
                return QStringLiteral("the second list");
            },
            [&](const QString &read) { second = read; });
        QTRY_COMPARE(second, QStringLiteral("the second list"));
        QCOMPARE(answer, int(QDialog::Rejected)); // by Esc
    }
};

ORVIK_TEST_MAIN(LongListsTest)
#include "tst_longlists.moc"
