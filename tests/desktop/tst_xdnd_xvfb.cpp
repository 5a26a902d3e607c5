// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged onto the player's windows by a real XDND drag source of another toolkit
// (drag-source.py, a GTK 3 program), with the mouse moved by xdotool on the X server, as
// a user drags them from a file manager: the drop goes at the end of the list, nothing
// else changes, and what was dropped plays from the list.
#include "DesktopFixture.h"
#include "LivePlayer.h"
#include "TestMain.h"

#include "device/FileName.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

using namespace orvik::test;
using orvik::MediaMode;

namespace {

enum class Target { MainWindow, PlaylistWindow };

// A name with blanks and Cyrillic letters; "Звук 2.wav" in Windows-1251.
const QString kSong = QStringLiteral("Моя песня.wav");
const QString kNotUtf8 = orvik::decodeFileName("\xc7\xe2\xf3\xea 2.wav");

// Counts the positions of a drag that the window system gives a window: each is an
// enter or a move of the window, taken or not.
class DragEvents : public QObject {
public:
    explicit DragEvents(QWidget *window) { window->windowHandle()->installEventFilter(this); }
    int moves = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
            ++moves;
        return false;
    }
};

bool xdotool(const QStringList &arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }

QString at(int coordinate) { return QString::number(coordinate); }

} // namespace

class XdndTest : public QObject {
    Q_OBJECT
    // Short enough for the title label: a longer name would scroll.
    QTemporaryDir media{QDir::tempPath() + QStringLiteral("/o-XXXXXX")};
    std::unique_ptr<LivePlayer> player;
    TempDir home;

    QString file(const QString &name) const { return media.filePath(name); }
    // The URI a file manager gives for a file: its bytes, percent-encoded.
    QString uriOf(const QString &name) const
    {
        return QStringLiteral("file://") + QString::fromLatin1(orvik::encodeFileName(file(name)).toPercentEncoding("/"));
    }

    // Drags the names from the GTK program onto the target window over a child that takes
    // no drops of its own (the play button, the list) and releases the button there.
    // Returns the source's exit status: 0 when the drop was taken.
    int drag(Target target, const QStringList &names)
    {
        QWidget *window = target == Target::MainWindow ? static_cast<QWidget *>(player->Form1()) : player->PlaylistF();
        QWidget *child = target == Target::MainWindow ? static_cast<QWidget *>(player->Form1()->SpeedButton2)
                                                      : player->PlaylistF()->ListBox1->viewport();
        const QPoint drop = child->mapToGlobal(child->rect().center());
        DragEvents events(window);

        QStringList uris;
        for (const QString &name : names)
            uris << uriOf(name);
        QProcess source;
        source.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(ORVIK_DRAG_SOURCE)} + uris);
        QStringList said;
        QElapsedTimer clock;
        clock.start();
        const auto hears = [&](const QString &pattern) {
            while (source.canReadLine())
                said << QString::fromUtf8(source.readLine()).trimmed() + QStringLiteral(" @%1").arg(clock.elapsed());
            return !said.filter(QRegularExpression(pattern)).isEmpty();
        };
        if (!QTest::qWaitFor([&] { return hears("^ready "); }, 10000))
            return -1;
        const QStringList ready = said.filter(QRegularExpression("^ready ")).first().split(' ');
        const int x = ready[1].toInt(), y = ready[2].toInt();

        // The press, then moves past GTK's drag threshold until the drag begins.
        xdotool({"mousemove", at(x), at(y), "mousedown", "1"});
        for (int step = 1; step <= 20 && !hears("^begin "); ++step) {
            xdotool({"mousemove", at(x + 4 * step), at(y + 4 * step)});
            QTest::qWait(20);
        }
        // A source sends the next position only after the target has answered the one
        // before: the second move seen means the first answer has reached the source.
        for (int move = 1; move <= 2; ++move) {
            xdotool({"mousemove", at(drop.x() + move), at(drop.y() + move)});
            if (!QTest::qWaitFor([&] { return events.moves >= move; }, 5000))
                qWarning("the window saw no drag move %d", move);
        }
        xdotool({"mouseup", "1"});
        if (!QTest::qWaitFor([&] { return source.state() == QProcess::NotRunning; }, 10000)) {
            source.kill();
            source.waitForFinished();
            return -1;
        }
        hears("");
        qInfo("the source said: %s; ended @%lld", qPrintable(said.join(QStringLiteral(", "))), clock.elapsed());
        return source.exitCode();
    }

private slots:
    void initTestCase()
    {
        // The drop needs no bus: none is there, so the player takes no name on a bus the
        // test did not start, and GTK looks for no accessibility bus.
        useNoSessionBus();
        qputenv("NO_AT_BRIDGE", "1");
        usePrivateXdgFolders(home);
        QVERIFY(media.isValid());
        QVERIFY(makeTone(file(kSong), 10));
        QVERIFY(makeTone(file("playing.wav"), 10));
        QVERIFY(QDir().mkpath(file("Альбом 1")));
        QVERIFY(makeTone(file("Альбом 1/b.mp3"), 2, QStringLiteral("B")));
        QVERIFY(makeTone(file("Альбом 1/a.mp3"), 2, QStringLiteral("A")));
        QVERIFY(makeTone(file("plain.wav"), 10));
        // sox is given a plain name: the name's bytes reach it only through rename().
        QCOMPARE(
            std::rename(orvik::encodeFileName(file("plain.wav")).constData(), orvik::encodeFileName(file(kNotUtf8)).constData()),
            0);
        QFile notes(file("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
    }
    void cleanupTestCase()
    {
        // QDir cannot name the file that is not UTF-8 to remove it.
        ::unlink(orvik::encodeFileName(file(kNotUtf8)).constData());
    }

    void init()
    {
        player = std::make_unique<LivePlayer>();
        QVERIFY(player->exposed);
        // Both windows on the screen side by side, as no window manager places them here.
        player->PlaylistF()->show();
        player->PlaylistF()->move(player->Form1()->x(), player->Form1()->frameGeometry().bottom() + 40);
        QVERIFY(QTest::qWaitForWindowExposed(player->PlaylistF()));
    }
    void cleanup()
    {
        QCOMPARE(player->boxes(), QList<RecordingBoxes::Box>{});
        player.reset();
    }

    // A drop adds at the end and starts nothing; a track that plays plays on. The last
    // entry dropped then plays from the list, by the name's own bytes.
    void dropsGoAtTheEndOfTheList_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("playing"); // a track plays before the drop
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("added");

        QTest::newRow("two files onto the playlist window")
            << Target::PlaylistWindow << false << QStringList{kSong, kNotUtf8} << QStringList{kSong, kNotUtf8};
        QTest::newRow("two files onto the main window while a track plays")
            << Target::MainWindow << true << QStringList{kNotUtf8, kSong} << QStringList{kNotUtf8, kSong};
        QTest::newRow("a folder onto the main window: its MP3 files in name order")
            << Target::MainWindow << false << QStringList{"Альбом 1"} << QStringList{"Альбом 1/a.mp3", "Альбом 1/b.mp3"};
    }
    void dropsGoAtTheEndOfTheList()
    {
        QFETCH(Target, target);
        QFETCH(bool, playing);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, added);
        QStringList expected;
        if (playing) {
            expected << file("playing.wav");
            player->setEntries(expected, 0);
            player->Form1()->N7Click();
        }

        QCOMPARE(drag(target, dropped), 0);

        for (const QString &name : added)
            expected << file(name);
        QTRY_COMPARE(player->entries(), expected);
        // As the Add command leaves it: nothing selected.
        QCOMPARE(player->selected(), -1);
        QCOMPARE(player->device->mode(), playing ? MediaMode::Playing : MediaMode::NotOpen);
        QCOMPARE(player->device->fileName(), playing ? file("playing.wav") : QString());

        player->PlaylistF()->ListBox1->setItemIndex(expected.size() - 1);
        player->Form1()->N7Click();
        QCOMPARE(player->device->fileName(), expected.last());
        QTRY_VERIFY(player->device->mode() == MediaMode::Playing && player->device->position() > 0);
        // The title reads a name that is not UTF-8 in its code page ("Звук 2.wav").
        QCOMPARE(player->Form1()->Label1->caption(), orvik::readableFileName(expected.last()));
    }

    // What the player does not play is refused while it is dragged: the source sees the
    // drop fail, and the list stays as it was.
    void aFileThatIsNotMediaIsRefused()
    {
        QCOMPARE(drag(Target::PlaylistWindow, {"notes.txt"}), 1);
        QCOMPARE(player->entries(), QStringList());
    }
};

ORVIK_TEST_MAIN(XdndTest)
#include "tst_xdnd_xvfb.moc"
