// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop hands the player while a long list loads (read on a worker thread):
// drops and handed-over files wait for the list and then go in after it, in the order
// they came, and a handed-over list that is long itself is read aside in its turn.
#include "DesktopFixture.h"
#include "TestMain.h"

#include "desktop/Desktop.h"
#include "forms/PlayerControl.h"
#include "toolkit/ErrorHandler.h"
#include "toolkit/PlaylistFiles.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

using namespace orvik::test;

namespace {

// A playlist just over what is read on the spot, its entries under folder.
QByteArray longList(const QString &folder, QStringList &entries)
{
    QByteArray text;
    for (int i = 0; text.size() <= orvik::kReadOnTheSpot; ++i) {
        entries << QStringLiteral("%1/%2.mp3").arg(folder).arg(i, 8, 10, QLatin1Char('0'));
        text += entries.last().toUtf8() + "\r\n";
    }
    return text;
}

} // namespace

class LongListsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DesktopPlayer> player;

private slots:
    void initTestCase() { useNoSessionBus(); }
    void init()
    {
        player = std::make_unique<DesktopPlayer>();
        player->PlaylistF()->show();
    }
    void cleanup() { player.reset(); }

    void whatTheDesktopHandsOverDuringALoadGoesInAfterIt_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::newRow("a dropped track") << QStringList{"drop"};
        QTest::newRow("a playlist handed over (a second start, OpenUri)") << QStringList{"hand over"};
        QTest::newRow("a long playlist handed over") << QStringList{"hand over long"};
        QTest::newRow("a drop, then a playlist handed over") << QStringList{"drop", "hand over"};
    }
    void whatTheDesktopHandsOverDuringALoadGoesInAfterIt()
    {
        QFETCH(QStringList, given);
        const TempDir &dir = player->folder;
        QStringList loaded;
        const QString file = dir.write("long.orv", longList("/loaded", loaded));
        QStringList second;
        const QString secondLong = dir.write("second.orv", longList("/second", second));
        const QString track = dir.write("music/dropped.mp3", "x");
        const QString small = dir.write("small.m3u", "/small/1.mp3\n/small/2.mp3\n");

        QStringList expected = loaded;
        QString plays;
        for (const QString &step : given) {
            if (step == "drop") {
                // As the window system delivers a drag: entered, then dropped.
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(track)});
                QWindow *window = player->PlaylistF()->windowHandle();
                const QPoint at = player->PlaylistF()->ListBox1->geometry().center();
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QCoreApplication::sendEvent(window, &enter);
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QCoreApplication::sendEvent(window, &drop);
                QVERIFY(drop.isAccepted());
                expected << track;
            } else {
                const QString list = step == "hand over" ? small : secondLong;
                orvik::desktop::runSoon(&player->Form1()->control(),
                                        [list](orvik::PlayerControl &p) { orvik::desktop::playFiles(p, {list}); });
                plays = step == "hand over" ? QStringLiteral("/small/1.mp3") : second.first();
                expected << (step == "hand over" ? QStringList{"/small/1.mp3", "/small/2.mp3"} : second);
            }
        }
        player->dialogs.answerFile(file);
        orvik::ErrorHandler::run([this] { player->PlaylistF()->SpeedButton4Click(); });
        QVERIFY(player->lists.busy()); // the handler is done; the list is read aside
        QTRY_COMPARE(player->entries(), expected);
        QCOMPARE(player->device.openFile, plays);
        if (!plays.isEmpty())
            QCOMPARE(player->selected(), int(expected.indexOf(plays)));
        QVERIFY(player->boxes.take().isEmpty());
    }
};

ORVIK_TEST_MAIN(LongListsTest)
#include "tst_longlists.moc"
