// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include "Desktop.h"
#include "DesktopLog.h"
#include "formats/Product.h"
#include "forms/PlayerControl.h"
#include "device/FileName.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QRandomGenerator>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>
#include <qpa/qplatformnativeinterface.h>
#include <xcb/xcb.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace orvik::desktop {

namespace {

const QString kObjectPath = QStringLiteral("/org/orvik/MediaPlayer");
const QString kInterface = QStringLiteral("org.freedesktop.Application");
// A player that holds the id but does not answer within this is taken for gone.
constexpr int kHandOverTimeoutMs = 5000;
// The key of an Open's platform data that names the hand-over's token: a bus name that
// whoever owns first decides the hand-over. The running player takes it before it plays
// the files; a later start that gave up waiting takes it to withdraw them. The bus gives
// a name to one of them only.
const QString kHandOverToken = QStringLiteral("org.orvik.hand-over-token");

QString applicationId() { return QString::fromUtf8(product::kApplicationId); }

// Takes the bus name for this process; false when another holds it or the bus refuses.
bool own(QDBusConnection &bus, const QString &name)
{
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

} // namespace

// The running player's side of the bus: the object the id's callers reach.
class SingleInstance::Answer : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    QPointer<PlayerControl> player;

    void request(std::function<void(PlayerControl &)> command)
    {
        if (player)
            runSoon(player, std::move(command));
    }

    // A hand-over whose start has given up waiting (this player was stopped meanwhile)
    // is not played: that start plays its files itself.
    void open(const QStringList &uris, const QVariantMap &platformData)
    {
        const QString token = platformData.value(kHandOverToken).toString();
        if (!token.isEmpty() && calledFromDBus()) {
            QDBusConnection bus = connection();
            if (!own(bus, token)) {
                qCWarning(lcDesktop) << "a hand-over came after its start had given up on it; left alone:" << uris;
                return;
            }
            // The token stays taken while the start that sent it lives, so that it cannot
            // withdraw what is played here.
            auto *watcher = new QDBusServiceWatcher(message().service(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
            connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [watcher, token] {
                watcher->connection().unregisterService(token);
                watcher->deleteLater();
            });
        }
        // The later start's command line, taken as this one's would be.
        request([uris](PlayerControl &p) { playCommandLine(p, uris); });
    }
};

namespace {

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance::Answer *owner) : QDBusAbstractAdaptor(owner), answer(owner) {}

public slots:
    void Activate(const QVariantMap &)
    {
        if (answer->player)
            runBesideBoxes(answer->player, [](PlayerControl &p) { p.raise(); });
    }
    void Open(const QStringList &uris, const QVariantMap &platformData) { answer->open(uris, platformData); }
    void ActivateAction(const QString &, const QVariantList &, const QVariantMap &) {}

private:
    SingleInstance::Answer *answer;
};

bool ownTheId(QDBusConnection &bus) { return own(bus, applicationId()); }

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// A launcher that started this process with startup notification on X11 (a file
// manager's "Open with") shows it as starting until a window of it maps, which ends the
// launch. A start that hands its files over shows none, so it ends the launch itself, as
// the startup-notification protocol has a process do: a "remove" message to the root
// window, in pieces of 20 bytes, the first as _NET_STARTUP_INFO_BEGIN.
void endLaunch()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return;
    // Qt takes the launch's id from DESKTOP_STARTUP_ID and keeps it for the first window.
    const auto *id = static_cast<const char *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("startupid"));
    if (!id || !*id)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The pieces of one message come from one window of the sender's own.
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray message = "remove: ID=" + QByteArray(id) + '\0';
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = sender;
    event.type = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    constexpr qsizetype kPiece = sizeof event.data.data8;
    for (qsizetype sent = 0; sent < message.size(); sent += kPiece) {
        std::memset(event.data.data8, 0, kPiece);
        std::memcpy(event.data.data8, message.constData() + sent, std::min(kPiece, message.size() - sent));
        xcb_send_event(connection, false, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
        event.type = more;
    }
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
    qCDebug(lcDesktop) << "ended the launch" << id;
}

} // namespace

SingleInstance::SingleInstance() = default;

// The object goes from the bus with its adaptor; the id stays the process's until it ends.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::handedToRunningPlayer(const QStringList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!answer) {
        auto object = std::make_unique<Answer>();
        new ApplicationAdaptor(object.get());
        // The object is there before the id, so no caller finds the id without it.
        if (!bus.registerObject(kObjectPath, object.get(), QDBusConnection::ExportAdaptors))
            return false;
        answer = std::move(object);
    }
    if (ownTheId(bus))
        return false;
    QStringList uris;
    for (const QString &argument : arguments)
        uris << handOverUri(argument);
    QDBusMessage call = QDBusMessage::createMethodCall(applicationId(), kObjectPath, kInterface,
                                                       uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    const QString token = QStringLiteral("%1.HandOver.p%2_%3")
                              .arg(applicationId())
                              .arg(QCoreApplication::applicationPid())
                              .arg(QRandomGenerator::global()->generate());
    if (!uris.isEmpty())
        call << uris << QVariantMap{{kHandOverToken, token}};
    else
        call << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        endLaunch();
        return true;
    }
    // The call may still wait in a player that was stopped: the token, owned here, tells
    // it that the files are played here. When the player has the token already, it took
    // them just now.
    if (!uris.isEmpty() && !own(bus, token) && bus.interface()->isServiceRegistered(token)) {
        qCInfo(lcDesktop) << "the running player took the files after all";
        endLaunch();
        return true;
    }
    qCWarning(lcDesktop) << "the running player did not take the files, starting another:" << reply.errorMessage();
    return false;
}

void SingleInstance::answerFor(PlayerControl *player)
{
    if (answer)
        answer->player = player;
}

} // namespace orvik::desktop

#include "SingleInstance.moc"
