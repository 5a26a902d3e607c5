#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A drag source of another toolkit, as a file manager is one: a GTK 3 window at the top
# left of the screen whose label drags the URIs given as arguments as text/uri-list,
# offered for copying only. The test presses and moves the mouse (xdotool); this program
# says on standard output what it saw:
#   ready X Y   the window is up; press at X, Y (root coordinates)
#   begin       the drag has begun
#   action N    the drop target's answer changed to GdkDragAction N (2: copy)
# It ends with status 0 when the drop was taken, 1 when it was refused or cancelled, 2
# when nothing happened within 30 s.
#   drag-source.py URI...
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = sys.argv[1:]
status = 2


def say(*words):
    print(*words, flush=True)


def finish(code):
    global status
    status = code
    GLib.idle_add(Gtk.main_quit)


window = Gtk.Window(title="drag source")
window.set_default_size(120, 80)
window.move(0, 0)
source = Gtk.EventBox()
source.add(Gtk.Label(label="files"))
window.add(source)
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                       Gdk.DragAction.COPY)


def on_begin(widget, context):
    say("begin")
    context.connect("action-changed", lambda c, action: say("action", int(action)))


def on_data_get(widget, context, selection, info, time):
    selection.set_uris(uris)


def on_mapped(widget, event):
    _, x, y = source.get_window().get_origin()
    size = source.get_allocation()
    say("ready", x + size.width // 2, y + size.height // 2)


source.connect("drag-begin", on_begin)
source.connect("drag-data-get", on_data_get)
# drag-failed comes before drag-end when the drop was not taken.
source.connect("drag-failed", lambda widget, context, result: finish(1) or True)
source.connect("drag-end", lambda widget, context: status == 2 and finish(0))
window.connect("map-event", on_mapped)
GLib.timeout_add_seconds(30, lambda: finish(2))
window.show_all()
Gtk.main()
sys.exit(status)
