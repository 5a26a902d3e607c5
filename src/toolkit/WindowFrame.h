// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

namespace orvik {

// The frame a window manager puts around a top-level window, as the X server has it.
//
// Qt takes its reading of a window's frame when the window moves and keeps it. A window
// manager frames a window in steps (openbox reparents it into a 1 × 1 frame, sizes the
// frame, moves the window inside it, then declares _NET_FRAME_EXTENTS), so on a busy
// machine QWidget::frameGeometry() may stay on one of the passing states; and a frame
// that changes around a window that stays put sends the widget no event at all.
//
// While watching, this reads the frame from the X server again whenever the window's
// _NET_FRAME_EXTENTS changes, the window is reparented or configured, or the frame window
// is configured, and says changed() when the frame is another. It needs no timer: it
// sees the X server's events on their way to Qt. On other platforms (Wayland, offscreen)
// it never signals, and outerRect() is Qt's own reading.
//
// Main thread only.
class WindowFrame : public QObject {
    Q_OBJECT
public:
    explicit WindowFrame(QWidget *window);
    ~WindowFrame() override;

    // Starts and ends following the frame; watching a window creates its native window.
    void watch();
    void unwatch();

    // While watching, also keeps Qt's idea of where the window is that of the X server. Qt
    // reads a window's place when the X server tells it the window was configured; a window
    // manager that frames the window as it maps it may move the frame only after that, and
    // tell the window nothing (openbox with the frameless main window): Qt then keeps the
    // frame's passing place, the corner of the screen, until the window first moves, and
    // places boxes over it and reports its controls to assistive technology there. The
    // correction is made only while the widget's own place is the server's, so a move the
    // player has asked for and the server has not made yet is never undone.
    void setKeepsPlace(bool on) { keepsPlace = on; }

    // The frame's widths on each side: as last read from the X server while watching,
    // else Qt's reading when it holds the window, else none.
    QMargins widths() const;
    // The window with its frame.
    QRect outerRect() const;

signals:
    void changed();

private:
    friend class FrameEvents;
    // Reads the frame again on the next pass of the event loop, after Qt has taken the
    // event; the frame window is looked for again if the window was reparented.
    void reread(bool reparented);
    void read();
    void correctPlace();

    QWidget *window;
    quint32 xid = 0;   // the window on the X server while watching
    quint32 frame = 0; // the window manager's frame window around it, once reparented
    bool rereading = false;
    bool reparented = false; // since the frame window was last looked for
    bool keepsPlace = false;
    std::optional<QMargins> margins; // the frame's widths on each side, as last read
};

// Tells the window manager that a top-level window may only be moved and closed: a frame
// with a title, a window menu and a close box, without minimise, maximise or resize (the
// Motif hints, which Qt words for a fixed-size dialog as resizable with resize handles).
// Under openbox, which draws its buttons whatever the Motif hints allow, the window is
// also declared a toolbar first, the one type it frames with a close box alone. On X11
// only, and before the window is mapped, when window managers read it: in the show event.
void declareCloseOnly(QWidget *window);

// A window with its frame as Qt reads it. While a window manager frames a window, Qt on
// X11 may report a frame smaller than the window for a moment; a frame always holds the
// window, and one that does not counts as none.
QRect outerRect(const QWidget *window);

} // namespace orvik
