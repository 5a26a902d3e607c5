#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader's mouse review or a magnifier reads of a program over AT-SPI: for
# each accessible name given, the place and size on the screen of the first accessible of
# that name in the program of the given process id, one "x y width height" line each.
#   atspi-extents.py <pid> <name>...
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, name, depth=0):
    if node is None or depth > 16:
        return None
    if node.get_name() == name:
        return node
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for name in sys.argv[2:]:
            node = find(app, name)
            if node is None:
                print("missing")
                continue
            e = node.get_extents(Atspi.CoordType.SCREEN)
            print(e.x, e.y, e.width, e.height)
        return 0
    print("the program is not on the accessibility bus", file=sys.stderr)
    return 1


sys.exit(main())
