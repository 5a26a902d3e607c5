// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>

namespace orvik::test {

// A private sound server for one test, as a desktop has one: its own session bus, runtime
// folder and null sink (the default sink), under a folder the test owns. Started by
// tests/support/sound-server.sh, which the bench uses too; ended by its PID when this
// object goes (the script then ends every server process by its PID). Call from the
// test's thread.
class SoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    // Starts the server and waits up to 15 s until it takes clients; see running().
    SoundServer(Kind kind, const QString &folder);
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool running() const { return isUp; }
    // Why the server did not come up, with the end of its logs.
    QString failure() const { return why; }

    // base with what a client needs to reach this server and nothing else: PULSE_SERVER,
    // XDG_RUNTIME_DIR and the session bus set; SDL_AUDIODRIVER removed, so SDL picks its
    // driver as on a desktop.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // The server's processes (PulseAudio; or PipeWire, WirePlumber and pipewire-pulse).
    QList<qint64> serverPids() const { return pids; }

    // The properties of every playback stream, as `pactl list sink-inputs` shows them to
    // a desktop's sound menu.
    QList<QMap<QString, QString>> sinkInputs() const;
    // The properties of every PipeWire node that plays audio (media.class
    // Stream/Output/Audio), read with pw-dump; empty under PulseAudio.
    QList<QVariantMap> pipewireStreams() const;

    static QString kindName(Kind kind);
    // Why a server of this kind cannot be started here (a program of it is not installed,
    // as where installing it would have replaced the desktop's own server); empty if it can.
    static QString unavailable(Kind kind);

private:
    QString run(const QString &program, const QStringList &args) const;

    Kind kind;
    QString folder;
    QProcess script;
    QMap<QString, QString> clientVariables;
    QList<qint64> pids;
    bool isUp = false;
    QString why;
};

} // namespace orvik::test

// Skips the test function, saying why, where a server of the kind cannot be started here.
#define ORVIK_SKIP_WITHOUT_SERVER(kind)                                                                                          \
    do {                                                                                                                         \
        const QString whyNot = ::orvik::test::SoundServer::unavailable(kind);                                                    \
        if (!whyNot.isEmpty())                                                                                                   \
            QSKIP(qPrintable(whyNot));                                                                                           \
    } while (false)
