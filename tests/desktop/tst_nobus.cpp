// SPDX-License-Identifier: GPL-3.0-or-later
// Without a session bus the player runs without MPRIS and warns about nothing; its log
// says why no remote reaches it.
#include "DesktopFixture.h"
#include "LogRecorder.h"
#include "TestMain.h"

#include "desktop/SingleInstance.h"

#include <QGuiApplication>
#include <QRegularExpression>

using namespace orvik::test;

class NoBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useNoSessionBus(); }

    void playsWithoutABusAndSaysNothing()
    {
        QTest::failOnWarning(QRegularExpression(".*"));
        LogRecorder log({"orvik.desktop"});
        // Each start is a player of its own.
        orvik::desktop::SingleInstance single;
        QVERIFY(!single.handedToRunningPlayer({QStringLiteral("x.mp3")}));
        DesktopPlayer player;
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.orvik.MediaPlayer"));
        player.setEntries({player.folder.write("a.mp3")}, 0);
        player.Form1()->SpeedButton2->click();
        QCOMPARE(player.device.mode(), orvik::MediaMode::Playing);
        QVERIFY(player.boxes.take().isEmpty());
        const QStringList logged = log.take();
        QVERIFY2(logged.filter(QRegularExpression("^orvik.desktop (warning|critical):")).isEmpty(),
                 qPrintable(logged.join(u'\n')));
        QVERIFY2(logged.contains("orvik.desktop info: no session bus: media keys and sound menus do not reach the player"),
                 qPrintable(logged.join(u'\n')));
    }
};

ORVIK_TEST_MAIN(NoBusTest)
#include "tst_nobus.moc"
