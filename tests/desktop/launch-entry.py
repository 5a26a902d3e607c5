#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a desktop entry with files as a desktop's launcher does (a file manager's "Open
# with"): through GIO with GTK's launch context, which announces the launch on X11 by
# startup notification and gives the program its id in DESKTOP_STARTUP_ID. Ends once the
# program is started, with status 0 when it could be.
#   launch-entry.py ENTRY FILE...
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio  # noqa: E402

entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
context = Gdk.Display.get_default().get_app_launch_context()
files = [Gio.File.new_for_path(path) for path in sys.argv[2:]]
sys.exit(0 if entry and entry.launch(files, context) else 1)
