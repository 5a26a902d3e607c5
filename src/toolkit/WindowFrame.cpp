// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFrame.h"

#include "Log.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QList>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvik {

namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t frameExtentsAtom(xcb_connection_t *connection)
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        const char *name = "_NET_FRAME_EXTENTS";
        const ReplyPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
        if (reply)
            atom = reply->atom;
    }
    return atom;
}

// The frame the window manager declares: left, right, top, bottom widths in the window's
// _NET_FRAME_EXTENTS.
std::optional<QMargins> declaredFrame(xcb_connection_t *connection, xcb_window_t window)
{
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, frameExtentsAtom(connection), XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *sides = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

// The window's topmost ancestor below the root: the window manager's frame, or the
// window itself while nothing has reparented it.
xcb_window_t outermost(xcb_connection_t *connection, xcb_window_t window)
{
    for (;;) {
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

// The widths of a frame window around the window, as the two stand on the server; none
// while the frame does not hold the window (a frame just made is 1 × 1).
std::optional<QMargins> frameAround(xcb_connection_t *connection, xcb_window_t window, xcb_window_t frame)
{
    const ReplyPtr<xcb_get_geometry_reply_t> own(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const ReplyPtr<xcb_get_geometry_reply_t> outer(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr));
    const ReplyPtr<xcb_translate_coordinates_reply_t> inside(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, frame, 0, 0), nullptr));
    if (!own || !outer || !inside)
        return std::nullopt;
    const int border = outer->border_width;
    const QMargins widths(inside->dst_x + border, inside->dst_y + border, outer->width - own->width - inside->dst_x + border,
                          outer->height - own->height - inside->dst_y + border);
    if (widths.left() < 0 || widths.top() < 0 || widths.right() < 0 || widths.bottom() < 0)
        return std::nullopt;
    return widths;
}

// Asks for (or stops) the frame window's ConfigureNotify. The window manager may have
// destroyed the window already: the error is dropped, not logged as the player's.
void followConfigure(xcb_connection_t *connection, xcb_window_t frame, bool follow)
{
    const uint32_t mask = follow ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    const xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(connection, frame, XCB_CW_EVENT_MASK, &mask);
    xcb_discard_reply(connection, cookie.sequence);
}

} // namespace

// The X server's events on their way to Qt: those that may change a watched window's
// frame make that window's frame read again. Installed while some frame is watched.
class FrameEvents : public QAbstractNativeEventFilter {
public:
    // Made once and never destroyed: a filter must not outlive the application's event
    // dispatcher, and this one is out of its list whenever no frame is watched.
    static FrameEvents &instance()
    {
        static auto *events = new FrameEvents;
        return *events;
    }
    void add(WindowFrame *frame)
    {
        if (watched.isEmpty())
            qGuiApp->installNativeEventFilter(this);
        watched.append(frame);
    }
    void remove(WindowFrame *frame)
    {
        watched.removeAll(frame);
        if (watched.isEmpty() && qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        xcb_window_t window = XCB_WINDOW_NONE;
        bool configured = false; // then the frame window's own event counts too
        bool reparented = false;
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->atom == extents)
                window = notify->window;
            break;
        }
        case XCB_REPARENT_NOTIFY:
            window = reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window;
            reparented = true;
            break;
        case XCB_CONFIGURE_NOTIFY:
            window = reinterpret_cast<const xcb_configure_notify_event_t *>(event)->window;
            configured = true;
            break;
        default:
            break;
        }
        if (window == XCB_WINDOW_NONE)
            return false;
        for (WindowFrame *frame : std::as_const(watched)) {
            if (window == frame->xid || (configured && frame->frame && window == frame->frame))
                frame->reread(reparented);
        }
        return false;
    }

    xcb_atom_t extents = XCB_ATOM_NONE;

private:
    QList<WindowFrame *> watched;
};

WindowFrame::WindowFrame(QWidget *watched) : QObject(watched), window(watched) {}

WindowFrame::~WindowFrame() { unwatch(); }

void WindowFrame::watch()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || xid)
        return;
    xid = quint32(window->winId());
    FrameEvents &events = FrameEvents::instance();
    events.extents = frameExtentsAtom(connection);
    events.add(this);
    reparented = true;
    read();
}

void WindowFrame::unwatch()
{
    if (!xid)
        return;
    FrameEvents::instance().remove(this);
    if (xcb_connection_t *connection = x11Connection(); connection && frame)
        followConfigure(connection, frame, false);
    xid = 0;
    frame = 0;
    margins.reset();
}

void WindowFrame::reread(bool inAnotherParent)
{
    reparented = reparented || inAnotherParent;
    if (rereading)
        return;
    rereading = true;
    QMetaObject::invokeMethod(this, &WindowFrame::read, Qt::QueuedConnection);
}

void WindowFrame::read()
{
    rereading = false;
    xcb_connection_t *connection = x11Connection();
    if (!connection || !xid)
        return;
    if (reparented) {
        reparented = false;
        const xcb_window_t outer = outermost(connection, xid);
        if (frame)
            followConfigure(connection, frame, false);
        frame = outer != xid ? outer : 0;
        if (frame)
            followConfigure(connection, frame, true);
    }
    if (keepsPlace)
        correctPlace();
    // The declared frame first: while framing, the frame window passes through sizes and
    // places that are not the frame's.
    std::optional<QMargins> now = declaredFrame(connection, xid);
    const bool declared = now.has_value();
    if (!now)
        now = frame ? frameAround(connection, xid, frame) : QMargins();
    if (!now)
        return;
    const qreal ratio = window->devicePixelRatioF();
    *now = QMargins(qRound(now->left() / ratio), qRound(now->top() / ratio), qRound(now->right() / ratio),
                    qRound(now->bottom() / ratio));
    if (now == margins)
        return;
    margins = now;
    qCDebug(lcPlayer) << "the frame around" << window->objectName() << "is now" << *margins
                      << (declared ? "as declared"
                          : frame  ? "as the frame window stands"
                                   : "(not reparented)");
    emit changed();
}

void WindowFrame::correctPlace()
{
    QWindow *handle = window->windowHandle();
    xcb_connection_t *connection = x11Connection();
    if (!handle || !connection)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const ReplyPtr<xcb_translate_coordinates_reply_t> onServer(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, xid, root, 0, 0), nullptr));
    if (!onServer)
        return;
    const qreal ratio = window->devicePixelRatioF();
    const QPoint server(qRound(onServer->dst_x / ratio), qRound(onServer->dst_y / ratio));
    if ((handle->position() - server).manhattanLength() <= 1 || (window->pos() - server).manhattanLength() > 1)
        return;
    qCDebug(lcPlayer) << "Qt had" << window->objectName() << "at" << handle->position() << "while it stands at" << server;
    // The window is already there: the request moves nothing on the server.
    handle->setPosition(server);
}

QRect WindowFrame::outerRect() const { return window->geometry().marginsAdded(widths()); }

QMargins WindowFrame::widths() const
{
    if (margins)
        return *margins;
    const QRect own = window->geometry();
    const QRect outer = orvik::outerRect(window);
    return QMargins(own.left() - outer.left(), own.top() - outer.top(), outer.right() - own.right(),
                    outer.bottom() - own.bottom());
}

namespace {

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A window property of 32-bit items (atoms, windows), empty when the window has none.
QList<uint32_t> property32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, false, window, property, type, 0, 64), nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *items = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QList<uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

// The name the running window manager gives itself on its check window (EWMH), empty with
// none running.
QByteArray windowManagerName(xcb_connection_t *connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QList<uint32_t> check = property32(connection, root, atomNamed(connection, "_NET_SUPPORTING_WM_CHECK"),
                                             XCB_ATOM_WINDOW);
    if (check.isEmpty())
        return {};
    const ReplyPtr<xcb_get_property_reply_t> name(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, false, check.front(), atomNamed(connection, "_NET_WM_NAME"),
                                                atomNamed(connection, "UTF8_STRING"), 0, 64),
                               nullptr));
    if (!name || name->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(name.get())), xcb_get_property_value_length(name.get()));
}

} // namespace

void declareCloseOnly(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window->isWindow())
        return;
    const xcb_window_t xid = xcb_window_t(window->winId());
    const xcb_atom_t motif = atomNamed(connection, "_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE)
        return;
    enum : uint32_t { Functions = 1, Decorations = 2 };
    enum : uint32_t { Move = 4, Close = 32 };
    enum : uint32_t { Border = 2, Title = 8, Menu = 16 };
    // flags, functions, decorations, input mode, status
    const uint32_t hints[5] = {Functions | Decorations, Move | Close, Border | Title | Menu, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xid, motif, motif, 32, 5, hints);

    // Openbox takes no button away for the Motif functions: a dialog keeps its minimise box
    // there, which hides the dialog alone and leaves the player waiting on it. It draws a
    // window with a title and a close box only for a toolbar, which it otherwise frames,
    // stacks over its owner and focuses as it does a dialog; openbox reads the first type it
    // knows, every other window manager keeps the dialog's type.
    if (windowManagerName(connection) != "Openbox")
        return;
    const xcb_atom_t type = atomNamed(connection, "_NET_WM_WINDOW_TYPE");
    QList<uint32_t> types = property32(connection, xid, type, XCB_ATOM_ATOM);
    const xcb_atom_t toolbar = atomNamed(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
    if (type == XCB_ATOM_NONE || toolbar == XCB_ATOM_NONE || types.contains(toolbar))
        return;
    types.prepend(toolbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xid, type, XCB_ATOM_ATOM, 32, uint32_t(types.size()),
                        types.constData());
}

QRect outerRect(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    return frame.contains(window->geometry()) ? frame : window->geometry();
}

} // namespace orvik
