// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

namespace orvik::test {

namespace {

// The last lines of every server log in folder, for a failure message.
QString logTails(const QString &folder)
{
    // Returns an empty string when the folder holds no log, so the caller can append the result to
    // its message as it is.
    QString text;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Trimming first drops the final newline; otherwise split() would yield an empty last
        // piece that takes one of the eight places.
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        text += QStringLiteral("\n--- %1:").arg(name);
        // The count is signed, so a short log clamps to its start: 20 lines begin at index 12, 3
        // lines at index 0.
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - 8); i < lines.size(); ++i)
            text += QStringLiteral("\n") + QString::fromUtf8(lines[i]);
    }
    return text;
}

} // namespace

// The result also goes to the script as its first argument, so a changed spelling here changes
// what the script is asked to start.
QString SoundServer::kindName(Kind kind)
{
    return kind == Kind::PulseAudio ? QStringLiteral("pulseaudio") : QStringLiteral("pipewire");
}

QString SoundServer::unavailable(Kind kind)
{
    // pactl is needed for both kinds because sinkInputs() reads the streams through it.
    const QStringList programs = kind == Kind::PulseAudio
                                     ? QStringList{QStringLiteral("pulseaudio"), QStringLiteral("pactl")}
                                     : QStringList{QStringLiteral("pipewire"), QStringLiteral("wireplumber"),
                                                   QStringLiteral("pipewire-pulse"), QStringLiteral("pactl")};
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return QStringLiteral("%1 is not installed: the tests on a private %2 server are skipped")
                .arg(program, kindName(kind));
    }
    return {};
}

// Blocks while it reads the script's output line by line: "env NAME=value" feeds
// clientEnvironment(), "pid name number" feeds serverPids(), and "ready" ends the wait. Lines with
// another first word are ignored.
SoundServer::SoundServer(Kind serverKind, const QString &home) : kind(serverKind), folder(home)
{
    QDir().mkpath(folder);
    // Set before start() to take effect; the .log ending lets logTails() find it.
    script.setStandardErrorFile(QDir(folder).filePath(QStringLiteral("sound-server.log")));
    script.start(QStringLiteral("bash"), {QStringLiteral(ORVIK_TEST_SUPPORT_DIR "/sound-server.sh"), kindName(kind), folder});
    const QDeadlineTimer deadline(15000);
    while (!isUp && !deadline.hasExpired()) {
        // Lines already buffered are checked first, since waitForReadyRead() waits for new data
        // only. It returns false when the time runs out or the script exits, which ends the wait
        // without "ready".
        if (!script.canReadLine() && !script.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (script.canReadLine()) {
            const QString line = QString::fromUtf8(script.readLine()).trimmed();
            // Only the first separator splits, so for "env A=b=c" the name is "A" and the value
            // "b=c"; for "pid x 42" the rest is "x 42", whose second word is the number.
            const QString word = line.section(u' ', 0, 0), rest = line.section(u' ', 1);
            if (word == u"env")
                clientVariables.insert(rest.section(u'=', 0, 0), rest.section(u'=', 1));
            else if (word == u"pid")
                pids << rest.section(u' ', 1).toLongLong();
            else if (word == u"ready")
                isUp = true;
        }
    }
    if (!isUp)
        why = QStringLiteral("the private %1 server did not start%2").arg(kindName(kind), logTails(folder));
}

SoundServer::~SoundServer()
{
    if (script.state() == QProcess::NotRunning)
        return;
    // SIGTERM to the script's PID; it ends the servers by theirs and waits for them.
    script.terminate();
    if (!script.waitForFinished(10000)) {
        // SIGKILL leaves the script no chance to end its servers, so it comes only after the ten
        // seconds of grace.
        script.kill();
        script.waitForFinished(2000);
    }
}

QProcessEnvironment SoundServer::clientEnvironment(QProcessEnvironment base) const
{
    // Removal comes before the script's variables go in, so a value the script reports wins over
    // one inherited from base.
    base.remove(QStringLiteral("SDL_AUDIODRIVER"));
    base.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    for (auto it = clientVariables.begin(); it != clientVariables.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

QString SoundServer::run(const QString &program, const QStringList &args) const
{
    QProcess p;
    QProcessEnvironment env = clientEnvironment();
    // English headings, and values in UTF-8 as they stand.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    // False also when the program could not be started; callers then get empty text, which they
    // parse to an empty list.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<QMap<QString, QString>> SoundServer::sinkInputs() const
{
    // The text form: pactl's JSON form writes "(null)" for any value that is not ASCII.
    //   Sink Input #52
    //   \tProperties:
    //   \t\tmedia.name = "Вечерний звон"
    static const QRegularExpression entry(QStringLiteral("^\t\t([^ ]+) = \"(.*)\"$"));
    QList<QMap<QString, QString>> streams;
    const QStringList lines = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("Sink Input #"))) {
            streams.append(QMap<QString, QString>());
            continue;
        }
        // Only lines indented by exactly two tabs match. The greedy group runs to the last quote,
        // so quotes inside a value stay in it.
        const auto match = entry.match(line);
        if (match.hasMatch() && !streams.isEmpty()) {
            QString value = match.captured(2);
            value.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
            streams.last().insert(match.captured(1), value);
        }
    }
    return streams;
}

QList<QVariantMap> SoundServer::pipewireStreams() const
{
    QList<QVariantMap> streams;
    if (kind != Kind::PipeWire)
        return streams;
    // Empty or invalid output parses to a null document, whose array is empty, so the loop does
    // not run.
    const QJsonArray objects = QJsonDocument::fromJson(run(QStringLiteral("pw-dump"), {}).toUtf8()).array();
    for (const QJsonValue &object : objects) {
        // An object without info or props gives an empty map here and fails the media.class test
        // below.
        const QVariantMap props = object[u"info"][u"props"].toObject().toVariantMap();
        if (object[u"type"].toString() == u"PipeWire:Interface:Node"
            && props.value(QStringLiteral("media.class")).toString() == u"Stream/Output/Audio")
            streams << props;
    }
    return streams;
}

} // namespace orvik::test
