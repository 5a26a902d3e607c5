// SPDX-License-Identifier: GPL-3.0-or-later
#include "LivePlayer.h"

#include "desktop/Desktop.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace orvik::test {

namespace {
// Sets up live tests: a player with its window shown, outside programs run to their end, and sound
// files to play. Failures come back as values for the test to check. usePrivateXdgFolders changes
// this process's own environment, so it must come before runClient, whose default environment is
// copied from it at each call.
constexpr int kClientTimeoutMs = 20000;
} // namespace

LivePlayer::LivePlayer()
{
    desktop::install(&Form1()->control(), {Form1(), PlaylistF()});
    Form1()->show();
    exposed = QTest::qWaitForWindowExposed(Form1());
}

ClientRun runClient(const QString &program, const QStringList &arguments, const QString &folder,
                    const QProcessEnvironment &environment)
{
    QProcess client;
    client.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        client.setWorkingDirectory(folder);
    QSignalSpy finished(&client, &QProcess::finished);
    client.start(program, arguments);
    ClientRun run;
    // The spy's wait keeps the event loop turning; waitForFinished would block it, and a client
    // calling this process would get no answer.
    if (!client.waitForStarted() || !finished.wait(kClientTimeoutMs)) {
        // Ends the process before its QProcess is destroyed; finished stays false and exitCode -1.
        client.kill();
        client.waitForFinished();
        run.errors = QString::fromLocal8Bit(client.readAllStandardError());
        return run;
    }
    run.finished = client.exitStatus() == QProcess::NormalExit;
    run.exitCode = client.exitCode();
    run.output = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    run.errors = QString::fromLocal8Bit(client.readAllStandardError());
    return run;
}

void usePrivateXdgFolders(const TempDir &home)
{
    // The folder is the name in lower case: XDG_DATA_HOME becomes home's xdg_data_home.
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, QFile::encodeName(home.mkdir(QString::fromLatin1(name).toLower())));
}

bool makeTone(const QString &path, int seconds, const QString &title)
{
    // With a title, "a.mp3" is made by way of "a.mp3.wav".
    const QString wav = title.isEmpty() ? path : path + QStringLiteral(".wav");
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {"-n", "-r", "44100", "-c", "2", wav, "synth", QString::number(seconds), "sine", "440", "gain", "-6"});
    if (!sox.waitForFinished() || sox.exitCode() != 0)
        return false;
    if (title.isEmpty())
        return true;
    QProcess lame;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // lame reads the tag text in the locale's encoding.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    lame.setProcessEnvironment(env);
    lame.start(QStringLiteral("lame"), {"--quiet", "--id3v2-only", "--id3v2-utf16", "--tt", title, wav, path});
    const bool made = lame.waitForFinished() && lame.exitCode() == 0;
    // The intermediate WAV goes even when lame failed.
    QFile::remove(wav);
    return made;
}

} // namespace orvik::test
