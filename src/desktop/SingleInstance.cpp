// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include "Desktop.h"
#include "DesktopLog.h"
#include "formats/Product.h"
#include "forms/PlayerControl.h"
#include "toolkit/FileName.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QVariantMap>
#include <functional>

namespace orvik::desktop {

namespace {

const QString kObjectPath = QStringLiteral("/org/orvik/MediaPlayer");
const QString kInterface = QStringLiteral("org.freedesktop.Application");
// A player that holds the id but does not answer within this is taken for gone.
constexpr int kHandOverTimeoutMs = 5000;

QString applicationId() { return QString::fromUtf8(product::kApplicationId); }

// The running player's side of the bus.
class Session : public QObject {
public:
    QPointer<PlayerControl> player;

    void request(std::function<void(PlayerControl &)> command)
    {
        if (player)
            runSoon(player, std::move(command));
    }
};

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(Session *owner) : QDBusAbstractAdaptor(owner), session(owner) {}

public slots:
    void Activate(const QVariantMap &)
    {
        session->request([](PlayerControl &p) { p.raise(); });
    }
    void Open(const QStringList &uris, const QVariantMap &)
    {
        session->request([uris](PlayerControl &p) { playFiles(p, uris); });
    }
    void ActivateAction(const QString &, const QVariantList &, const QVariantMap &) {}

private:
    Session *session;
};

QPointer<Session> session;

// The argument as a file:// URI that keeps the name's bytes, for the other process.
QString uriOf(const QString &argument)
{
    const QString path = pathOfArgument(argument);
    if (path.isEmpty())
        return argument;
    return QStringLiteral("file://") + QString::fromLatin1(encodeFileName(path).toPercentEncoding("/"));
}

bool claim(QDBusConnection &bus)
{
    if (!session) {
        session = new Session;
        session->setParent(QCoreApplication::instance());
        new ApplicationAdaptor(session);
        // The object is there before the name, so no caller finds the name without it.
        if (!bus.registerObject(kObjectPath, session, QDBusConnection::ExportAdaptors)) {
            delete session;
            return false;
        }
    }
    const auto reply = bus.interface()->registerService(applicationId(), QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

} // namespace

bool handedToRunningPlayer(const QStringList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || claim(bus))
        return false;
    QStringList uris;
    for (const QString &argument : arguments)
        uris << uriOf(argument);
    QDBusMessage call = QDBusMessage::createMethodCall(applicationId(), kObjectPath, kInterface,
                                                       uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!uris.isEmpty())
        call << uris;
    call << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qCWarning(lcDesktop) << "the running player did not take the files, starting another:" << reply.errorMessage();
    return false;
}

void answerForTheSession(PlayerControl *player)
{
    if (session)
        session->player = player;
}

} // namespace orvik::desktop

#include "SingleInstance.moc"
