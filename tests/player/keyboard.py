# SPDX-License-Identifier: GPL-3.0-or-later
"""The player driven by the keyboard alone, as a screen reader's user drives it.

Run by keyboard.sh on a private accessibility bus; it starts the player (PLAYER) once it
listens there, the player's sound going to a file (SOUND, 32-bit float stereo at 44.1 kHz,
SDL's disk driver). Keys go as real input (XTEST: xdotool key without --window) to the window whose
focus the X server confirms. Each walk is a table of steps:

    key -> what the focus event says of the focused object (role, name, states, value)
        -> what the key did (the sound, a caption, a dialog)

read from the accessibility bus the way Orca reads it: the focus events the player sends
and the objects they name.

    keyboard.py main | playlist | hidden | toggle | actions
"""

import os
import re
import struct
import subprocess
import sys
import time

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# get_action_name() is the name a screen reader calls an action by.
warnings.filterwarnings("ignore", category=DeprecationWarning)

PLAYER = None  # the player's process
PLAYER_PID = 0
SOUND = os.environ["SOUND"]
TIMEOUT = 8.0


class Failure(Exception):
    pass


def snapshot(obj):
    """What a screen reader reads of an object: role, name, states, value."""
    states = {s.value_nick for s in obj.get_state_set().get_states()}
    value = None
    if "Value" in obj.get_interfaces():
        value = obj.get_current_value()
    return {"role": obj.get_role_name(), "name": obj.get_name(), "states": states, "value": value}


def show(seen):
    if seen is None:
        return "nothing"
    value = "" if seen["value"] is None else f" value {seen['value']:g}"
    return f"{seen['role']} \"{seen['name']}\" [{', '.join(sorted(seen['states']))}]{value}"


class Reader:
    """The events a screen reader hears from the player."""

    def __init__(self):
        self.focus = []    # snapshots of the objects that took the focus
        self.checked = []  # (name, checked) of every state-changed:checked
        self.windows = []  # snapshots of windows that became active
        self._listener = Atspi.EventListener.new(self._heard)
        for kind in ("object:state-changed:focused", "object:state-changed:checked", "window:activate"):
            self._listener.register(kind)

    def _heard(self, event):
        try:
            if event.source.get_process_id() != PLAYER_PID:
                return
            if event.type == "object:state-changed:focused" and event.detail1 == 1:
                self.focus.append(snapshot(event.source))
            elif event.type == "object:state-changed:checked":
                self.checked.append((event.source.get_name(), bool(event.detail1)))
            elif event.type == "window:activate":
                self.windows.append(snapshot(event.source))
        except GLib.Error:
            pass  # the object went before it could be read

    def pump(self, seconds):
        end = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= end:
                return
            time.sleep(0.01)

    def wait(self, test, what):
        end = time.monotonic() + TIMEOUT
        while time.monotonic() < end:
            self.pump(0.05)
            if test():
                return
        raise Failure(f"waited {TIMEOUT:g} s for {what}")

    def clear(self):
        self.pump(0.1)
        self.focus.clear()
        self.checked.clear()
        self.windows.clear()


def x_focus():
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
    return out.stdout.strip()


def player_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(PLAYER_PID)],
                         capture_output=True, text=True)
    return out.stdout.split()


def main_window():
    end = time.monotonic() + 20
    while time.monotonic() < end:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(PLAYER_PID),
                              "--name", "^Orvik Media Player$"], capture_output=True, text=True)
        if out.stdout.split():
            return out.stdout.split()[0]
        time.sleep(0.1)
    raise Failure("the main window never showed")


def give_focus(reader, window):
    """What a window manager does on a click on the window: the X server's focus on it."""
    end = time.monotonic() + 10
    while time.monotonic() < end:
        subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        if x_focus() == window:
            reader.pump(0.3)
            return
        time.sleep(0.1)
    raise Failure(f"the X server never gave window {window} the keyboard")


def press(key):
    subprocess.run(["xdotool", "key", key], check=True)


def level(seconds=0.4):
    """The loudest sample the player writes over the next `seconds`; 0 if it writes none."""
    start = os.path.getsize(SOUND) if os.path.exists(SOUND) else 0
    time.sleep(seconds)
    if not os.path.exists(SOUND):
        return 0.0
    with open(SOUND, "rb") as f:
        f.seek(start - start % 8)
        data = f.read()
    count = len(data) // 4
    if count == 0:
        return 0.0
    return max(abs(v) for v in struct.unpack(f"<{count}f", data[: count * 4]))


# What the keys do, checked after the focus: each returns a text for the failure, or None.

def sound(reader):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if level() > 0.1:
            return None
    return "no sound came out"


def silence(reader):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if level() < 0.001:
            return None
    return "the sound went on"


def checked(name, down):
    def effect(reader):
        try:
            reader.wait(lambda: (name, down) in reader.checked,
                        f"\"{name}\" to be told {'checked' if down else 'not checked'}")
        except Failure as e:
            return f"{e}; heard {reader.checked}"
        return None
    return effect


def dialog(reader):
    """A dialog came up: it is active, and a focus event names one of its controls."""
    try:
        reader.wait(lambda: any(w["role"] in ("dialog", "file chooser") for w in reader.windows),
                    "a dialog")
    except Failure as e:
        return f"{e}; windows {[show(w) for w in reader.windows]}"
    return None


def window(name):
    def effect(reader):
        try:
            reader.wait(lambda: any(w["name"] == name for w in reader.windows), f"window \"{name}\"")
        except Failure as e:
            return f"{e}; windows {[show(w) for w in reader.windows]}"
        return None
    return effect


def find(root, role, name):
    if root.get_role_name() == role and root.get_name() == name:
        return root
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is not None:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == PLAYER_PID:
            return app
    raise Failure("the player is not on the accessibility bus")


def shows(role, name):
    """An object of the player reads so, as a screen reader's review of the window finds it."""
    def effect(reader):
        end = time.monotonic() + TIMEOUT
        while time.monotonic() < end:
            if find(application(), role, name) is not None:
                return None
            reader.pump(0.1)
        return f"no {role} \"{name}\""
    return effect


def rows(count):
    """The playlist holds `count` rows."""
    def effect(reader):
        end = time.monotonic() + TIMEOUT
        while time.monotonic() < end:
            box = find(application(), "list", "Плейлист")
            if box is not None and box.get_child_count() == count:
                return None
            reader.pump(0.1)
        return f"the list does not hold {count} rows"
    return effect


def hidden(title):
    """The window `title` is not on screen."""
    def effect(reader):
        end = time.monotonic() + TIMEOUT
        while time.monotonic() < end:
            names = []
            for w in player_windows():
                out = subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True)
                names.append(out.stdout.strip())
            if title not in names:
                return None
            reader.pump(0.1)
        return f"window \"{title}\" is still shown"
    return effect


def ended(reader):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if PLAYER.poll() is not None:
            return None if PLAYER.returncode == 0 else f"the player ended with status {PLAYER.returncode}"
        time.sleep(0.1)
    return "the player is still running"


class Focus:
    """The focus event a step expects: the object's role and name, states it has and has
    not, its value."""

    def __init__(self, role, name, has=(), lacks=(), value=None):
        self.role, self.name, self.has, self.lacks, self.value = role, name, set(has), set(lacks), value

    def matches(self, seen):
        return (seen["role"] == self.role and seen["name"] == self.name
                and self.has <= seen["states"] and not (self.lacks & seen["states"])
                and (self.value is None or seen["value"] == self.value))

    def __str__(self):
        text = f"{self.role} \"{self.name}\""
        if self.has:
            text += f" with {', '.join(sorted(self.has))}"
        if self.lacks:
            text += f" without {', '.join(sorted(self.lacks))}"
        if self.value is not None:
            text += f" value {self.value:g}"
        return text


STAYS = "stays"      # the focus does not move
NO_FOCUS = "none"    # no object takes the focus at all


def walk(reader, steps):
    """Runs the steps in turn; prints each as a screen reader would speak it."""
    for number, step in enumerate(steps, 1):
        key, focus, *effects = step
        reader.clear()
        press(key)
        if focus in (STAYS, NO_FOCUS):
            reader.pump(0.8)
            if focus == NO_FOCUS and reader.focus:
                raise Failure(f"step {number} ({key}): expected no focus event, heard "
                              + "; ".join(show(s) for s in reader.focus))
            heard = "(the focus stays)"
        else:
            try:
                reader.wait(lambda: reader.focus and focus.matches(reader.focus[-1]), f"focus on {focus}")
            except Failure:
                raise Failure(f"step {number} ({key}): expected the focus on {focus}, heard "
                              + ("; ".join(show(s) for s in reader.focus) or "nothing"))
            heard = show(reader.focus[-1])
        for effect in effects:
            problem = effect(reader)
            if problem:
                raise Failure(f"step {number} ({key}, focus {heard}): {problem}")
        said = ", ".join(e.__name__ if hasattr(e, "__name__") else "" for e in effects)
        print(f"{number:2}. {key:<10} {heard}", flush=True)


def start(reader):
    win = main_window()
    give_focus(reader, win)
    return win


# ---------------------------------------------------------------------------------------
# The walks

BUTTON = "push button"
TOGGLE = "toggle button"


def button(name, **kw):
    return Focus(BUTTON, name, has={"focusable", "focused"}, **kw)


def main_walk(reader):
    start(reader)
    walk(reader, [
        # Before a key moved the focus, Enter and Space are Play and Stop.
        ("Return", STAYS, sound, checked("Остановить", True)),
        ("space", STAYS, silence, checked("Воспроизвести", False)),
        # The transport buttons left to right.
        ("Tab", button("Воспроизвести папку")),
        ("space", STAYS, dialog),
        ("Escape", button("Воспроизвести папку")),
        ("Tab", button("Открыть")),
        ("Return", STAYS, dialog),
        ("Escape", button("Открыть")),
        ("Tab", button("Предыдущий")),
        ("space", STAYS, sound, shows("label", "  1/  2")),
        ("Tab", Focus(TOGGLE, "Остановить", has={"focused", "checked"})),
        # A focused button takes Space and Enter: here they stop and play.
        ("space", STAYS, silence, checked("Воспроизвести", False)),
        ("Return", STAYS, sound, checked("Остановить", True)),
        ("Tab", button("Пауза")),
        ("space", STAYS, silence),
        ("space", STAYS, sound),
        ("Tab", button("Следующий")),
        ("Return", STAYS, sound, shows("label", "  2/  2")),
        ("Tab", button("Открыть плейлист")),
        ("Tab", Focus(TOGGLE, "Отключить звук", has={"focused"}, lacks={"checked"})),
        ("space", STAYS, silence, checked("Отключить звук", True)),
        ("space", STAYS, sound, checked("Отключить звук", False)),
        ("Tab", Focus("slider", "Громкость", has={"focused"}, value=10)),
        ("Home", STAYS, silence, shows("slider", "Громкость")),
        ("End", STAYS, sound),
        ("Left", STAYS, sound, value_of("Громкость", 9)),
        ("Page_Down", STAYS, value_of("Громкость", 7)),
        ("Page_Up", STAYS, value_of("Громкость", 9)),
        ("Right", STAYS, value_of("Громкость", 10)),
        ("Tab", Focus("slider", "Перемотка", has={"focused"})),
        ("Home", STAYS, value_of("Перемотка", 0, up_to=1), elapsed(0, 2)),
        ("Right", STAYS, value_of("Перемотка", 1, up_to=3)),
        ("Page_Up", STAYS, value_of("Перемотка", 11, up_to=14), elapsed(11, 15)),
        ("Tab", Focus("label", "b.mp3", has={"focused"})),
        ("Return", STAYS, window("Информация трека")),
        # The dialog's "Закрыть" has the focus: Space presses it.
        ("space", Focus("label", "b.mp3", has={"focused"})),
        ("Tab", button("Меню")),
        ("Return", Focus("menu item", "Плейлист\tCtrl+P")),
        ("Escape", button("Меню")),
        ("Tab", button("Свернуть")),
        ("Tab", button("Закрыть")),
        ("Tab", button("Воспроизвести папку")),
        ("shift+Tab", button("Закрыть")),
        # The menu from anywhere, on its first item.
        ("shift+F10", Focus("menu item", "Плейлист\tCtrl+P")),
        ("Escape", button("Закрыть")),
        ("Menu", Focus("menu item", "Плейлист\tCtrl+P")),
        ("Down", Focus("menu item", "Информация трека\tCtrl+I")),
        ("Escape", button("Закрыть")),
        ("shift+Tab", button("Свернуть")),
    ])
    minimise_and_close(reader)


def value_of(name, value, up_to=None):
    """The slider reads `value` (or, as time goes on while a track plays, up to `up_to`)."""
    top = value if up_to is None else up_to

    def effect(reader):
        end = time.monotonic() + TIMEOUT
        seen = None
        while time.monotonic() < end:
            obj = find(application(), "slider", name)
            seen = obj.get_current_value() if obj is not None else None
            if seen is not None and value <= seen <= top:
                return None
            reader.pump(0.1)
        return f"slider \"{name}\" reads {seen}, not {value}" + ("" if up_to is None else f" to {up_to}")
    return effect


def elapsed(low, high):
    """The elapsed time reads from `low` to `high` seconds."""
    def effect(reader):
        end = time.monotonic() + TIMEOUT
        shown = None
        while time.monotonic() < end:
            shown = [o.get_name() for o in labels(application()) if re.fullmatch(r"\d+:\d\d", o.get_name())]
            for text in shown:
                minutes, seconds = text.split(":")
                if low <= int(minutes) * 60 + int(seconds) <= high:
                    return None
            reader.pump(0.1)
        return f"the elapsed time reads {shown}, not {low} to {high} s"
    return effect


def labels(root):
    found = [root] if root.get_role_name() == "label" else []
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is not None:
            found += labels(child)
    return found


def minimise_and_close(reader):
    win = main_window()
    # "Свернуть" has the focus: Space minimises the player.
    reader.clear()
    press("space")
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        state = subprocess.run(["xprop", "-id", win, "WM_STATE"], capture_output=True, text=True).stdout
        if "Iconic" in state:
            break
        time.sleep(0.1)
    else:
        raise Failure("Space on \"Свернуть\" did not minimise the window")
    print(f"    space      the window is minimised", flush=True)
    # Brought back as a window manager would, the focus is where it was.
    subprocess.run(["xdotool", "windowmap", "--sync", win], capture_output=True)
    reader.clear()
    give_focus(reader, win)
    walk(reader, [
        ("Tab", button("Закрыть")),
        ("space", STAYS, ended),
    ])


def playlist_walk(reader):
    start(reader)
    walk(reader, [
        ("Tab", button("Воспроизвести папку")),
        ("Tab", button("Открыть")),
        ("Tab", button("Предыдущий")),
        ("Tab", Focus(TOGGLE, "Воспроизвести", has={"focused"})),
        ("Tab", button("Пауза")),
        ("Tab", button("Следующий")),
        ("Tab", button("Открыть плейлист")),
        ("space", Focus("list", "Плейлист", has={"focused"}), window("Плейлист")),
        ("End", Focus("list item", "b.mp3", has={"focused", "selected"})),
        ("Up", Focus("list item", "a.mp3", has={"focused", "selected"})),
        ("Down", Focus("list item", "b.mp3", has={"focused", "selected"})),
        ("Tab", button("Добавить")),
        ("space", STAYS, dialog),
        ("Escape", button("Добавить")),
        ("shift+Tab", Focus("list", "Плейлист", has={"focused"})),
        ("Tab", button("Добавить")),
        ("Tab", button("Удалить")),
        ("space", STAYS, rows(1)),
        ("Tab", button("Очистить")),
        ("space", STAYS, rows(0)),
        ("Tab", button("Загрузить плейлист")),
        ("Return", STAYS, dialog),
        ("Escape", button("Загрузить плейлист")),
        ("Tab", button("Сохранить плейлист")),
        ("Return", STAYS, dialog),
        ("Escape", button("Сохранить плейлист")),
        ("Tab", button("Закрыть")),
        ("Tab", Focus("list", "Плейлист", has={"focused"})),
        ("shift+Tab", button("Закрыть")),
        # Hidden, the window gives the keyboard back to the main window, on the button
        # that showed it; Ctrl+P shows it again, with the focus where it was.
        ("space", button("Открыть плейлист"), hidden("Плейлист")),
        ("ctrl+p", button("Закрыть"), window("Плейлист")),
    ])


def hidden_walk(reader):
    """The playlist window is never shown: the commands that move its selection make no
    object of it take the focus."""
    start(reader)
    walk(reader, [
        ("Return", NO_FOCUS, sound),
        ("x", NO_FOCUS, shows("label", "  2/  2")),
        ("z", NO_FOCUS, shows("label", "  1/  2")),
        ("space", NO_FOCUS, silence),
    ])


def role_is(name, role):
    """The object called `name` has the role."""
    def effect(reader):
        found = [o.get_role_name() for o in everything(application()) if o.get_name() == name]
        return None if role in found else f"\"{name}\" is {found or 'nowhere'}, not a {role}"
    return effect


def everything(root):
    found = [root]
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is not None:
            found += everything(child)
    return found


def act(reader, role, name, action):
    """A screen reader's action on an object; returns how long the call took, in seconds."""
    obj = find(application(), role, name)
    if obj is None:
        raise Failure(f"no {role} \"{name}\"")
    names = [obj.get_action_name(i) for i in range(obj.get_n_actions())]
    if action not in names:
        raise Failure(f"{role} \"{name}\" has no action {action}: {names}")
    reader.clear()
    began = time.monotonic()
    try:
        obj.do_action(names.index(action))
    except GLib.Error as e:
        raise Failure(f"{action} on {role} \"{name}\" got no answer in "
                      f"{time.monotonic() - began:.1f} s: {e.message}")
    took = time.monotonic() - began
    print(f"    {action} on {role} \"{name}\" answered in {took * 1000:.0f} ms", flush=True)
    return took


def toggle_walk(reader):
    """The play/stop and mute buttons are toggle buttons, and say when they go down and up,
    whatever put them there: a key, a menu shortcut, a screen reader's action."""
    start(reader)
    for problem in (role_is("Воспроизвести", TOGGLE)(reader), role_is("Отключить звук", TOGGLE)(reader),
                    role_is("Следующий", BUTTON)(reader)):
        if problem:
            raise Failure(problem)
    walk(reader, [
        # The menu's shortcuts, with no control focused.
        ("Return", STAYS, checked("Остановить", True), sound),
        ("space", STAYS, checked("Воспроизвести", False), silence),
        ("x", STAYS, checked("Остановить", True), sound),
    ])
    act(reader, TOGGLE, "Отключить звук", "Toggle")
    for effect in (checked("Отключить звук", True), silence):
        if problem := effect(reader):
            raise Failure(f"Toggle on \"Отключить звук\": {problem}")
    walk(reader, [
        # Focused, they read as toggle buttons, down or up.
        ("Tab", button("Воспроизвести папку")),
        ("Tab", button("Открыть")),
        ("Tab", button("Предыдущий")),
        ("Tab", Focus(TOGGLE, "Остановить", has={"focused", "checked"})),
        ("space", STAYS, checked("Воспроизвести", False)),
        ("Tab", button("Пауза")),
        ("Tab", button("Следующий")),
        ("Tab", button("Открыть плейлист")),
        ("Tab", Focus(TOGGLE, "Отключить звук", has={"focused", "checked"})),
        ("Return", STAYS, checked("Отключить звук", False)),
    ])


def actions_walk(reader):
    """A screen reader's Press returns at once, also when what it presses opens a modal
    dialog; the dialog comes up after."""
    start(reader)
    for role, name in ((BUTTON, "Открыть"), ("label", "Orvik Media Player")):
        if role == "label":
            # The title opens the track information; it says nothing before a track.
            role, name = "label", ""
        took = act(reader, role, name, "Press")
        if took > 2.0:
            raise Failure(f"Press on {role} \"{name}\" held the screen reader for {took:.1f} s")
        if problem := dialog(reader) if role == BUTTON else window("Информация трека")(reader):
            raise Failure(f"Press on {role} \"{name}\": {problem}")
        # The file dialog closes on Esc; the information's "Закрыть" has the focus.
        reader.clear()
        press("Escape" if role == BUTTON else "space")
        reader.wait(lambda: any(w["name"] == "Orvik Media Player" for w in reader.windows),
                    "the main window to be active again")
    walk(reader, [
        ("Return", STAYS, sound),
    ])


WALKS = {"main": main_walk, "playlist": playlist_walk, "hidden": hidden_walk, "toggle": toggle_walk,
         "actions": actions_walk}


def main():
    global PLAYER, PLAYER_PID
    Atspi.init()
    reader = Reader()
    with open(os.environ["PLAYER_LOG"], "w") as log:
        PLAYER = subprocess.Popen([os.environ["PLAYER"]], stdout=log, stderr=subprocess.STDOUT)
    PLAYER_PID = PLAYER.pid
    with open(os.environ["PLAYER_PID_FILE"], "w") as f:
        f.write(str(PLAYER_PID))
    try:
        WALKS[sys.argv[1]](reader)
    except Failure as e:
        print(f"FAIL: {e}", flush=True)
        return 1
    print("PASS", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
