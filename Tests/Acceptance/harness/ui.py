"""The program as an assistive tool sees it: controls found by role and accessible name in the
accessibility tree, reached with Tab, used with the keyboard; xdotool for key chords and drags."""
import os
import re
import subprocess
import time

from harness.png import save_root_window
from harness.session import BOUND, Failure, wait_until

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

# Controls a user operates: each must carry an accessible name.
OPERATED = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
            pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_ENTRY,
            pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST_ITEM}
ROLE_NAMES = {
    "button": pyatspi.ROLE_PUSH_BUTTON, "toggle": pyatspi.ROLE_TOGGLE_BUTTON, "check": pyatspi.ROLE_CHECK_BOX,
    "radio": pyatspi.ROLE_RADIO_BUTTON, "combo": pyatspi.ROLE_COMBO_BOX, "spin": pyatspi.ROLE_SPIN_BUTTON,
    "slider": pyatspi.ROLE_SLIDER, "entry": pyatspi.ROLE_ENTRY, "password": pyatspi.ROLE_PASSWORD_TEXT,
    "text": pyatspi.ROLE_TEXT, "label": pyatspi.ROLE_LABEL, "frame": pyatspi.ROLE_FRAME,
    "dialog": pyatspi.ROLE_DIALOG, "list": pyatspi.ROLE_LIST, "list item": pyatspi.ROLE_LIST_ITEM,
    "menu item": pyatspi.ROLE_MENU_ITEM, "page tab": pyatspi.ROLE_PAGE_TAB, "table cell": pyatspi.ROLE_TABLE_CELL,
    "tree item": pyatspi.ROLE_TREE_ITEM, "image": pyatspi.ROLE_IMAGE, "panel": pyatspi.ROLE_PANEL,
    "filler": pyatspi.ROLE_FILLER, "static": pyatspi.ROLE_STATIC, "progress": pyatspi.ROLE_PROGRESS_BAR,
    "menu": pyatspi.ROLE_MENU, "window": pyatspi.ROLE_WINDOW, "alert": pyatspi.ROLE_ALERT,
    "any": None,
}


def key(acc):
    try:
        return (acc.app.bus_name if acc.app else None, acc.path)
    except Exception:  # noqa: BLE001 - a gone object has no key
        return None


def describe(acc):
    try:
        return "%s %r" % (acc.getRoleName(), acc.name)
    except Exception:  # noqa: BLE001
        return "<gone object>"


def matches(text, pattern):
    if pattern is None:
        return True
    if isinstance(pattern, re.Pattern):
        return bool(pattern.search(text or ""))
    return text == pattern


def states(acc):
    try:
        return acc.getState()
    except Exception:  # noqa: BLE001
        return None


def has(acc, state):
    s = states(acc)
    return bool(s) and s.contains(state)


def showing(acc):
    s = states(acc)
    return bool(s) and s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


class UI:
    def __init__(self, session):
        self.session = session
        self.focus = None
        self.focus_serial = 0
        self.pid = None
        Atspi.set_timeout(int(BOUND * 1000), int(BOUND * 1000))
        pyatspi.Registry.registerEventListener(self._focused, "object:state-changed:focused")

    # events ------------------------------------------------------------------------------------
    def _focused(self, event):
        if event.detail1:
            self.focus = event.source
            self.focus_serial += 1

    def pump(self, seconds=0.02):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.005)

    def wait(self, predicate, what, timeout=BOUND):
        """Fails at once when the program ends meanwhile: a control looked for under a root found earlier
        would otherwise just read as missing until the bound."""
        app = self.session.app

        def checked():
            value = predicate()
            if not value and app is not None and app.poll() is not None:
                raise Failure("velbin ended with status %d while waiting for %s" % (app.returncode, what))
            return value
        return wait_until(checked, what, timeout=timeout, pump=self.pump)

    # the tree ------------------------------------------------------------------------------------
    def application(self):
        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.session.app.pid:
                        return app
                except Exception:  # noqa: BLE001
                    continue
            return None
        if self.session.app.poll() is not None:
            raise Failure("velbin ended with status %d" % self.session.app.returncode)
        return find()

    def wait_for_app(self):
        self.focus = None
        return self.wait(self.application, "velbin on the accessibility bus")

    def windows(self):
        app = self.application()
        if app is None:
            return []
        return [w for w in (app.getChildAtIndex(i) for i in range(app.childCount)) if w is not None and showing(w)]

    def walk(self, root, visit, showing_only=True):
        """Depth first; `visit` returns True to stop."""
        stack = [root]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            if showing_only and acc is not root and not showing(acc):
                continue
            if visit(acc):
                return True
            try:
                count = acc.childCount
            except Exception:  # noqa: BLE001
                continue
            stack.extend(acc.getChildAtIndex(i) for i in reversed(range(min(count, 2000))))
        return False

    def find_all(self, role="button", name=None, root=None, description=None):
        wanted = ROLE_NAMES[role] if isinstance(role, str) else role
        found = []

        def visit(acc):
            try:
                if (wanted is None or acc.getRole() == wanted) and matches(acc.name, name) \
                        and matches(acc.description, description):
                    found.append(acc)
            except Exception:  # noqa: BLE001
                pass
            return False
        for top in ([root] if root is not None else self.windows()):
            self.walk(top, visit)
        return found

    def find(self, role="button", name=None, root=None, description=None):
        found = self.find_all(role, name, root, description)
        return found[0] if found else None

    def get(self, role="button", name=None, root=None, timeout=BOUND, description=None):
        what = "%s %s" % (role, name.pattern if isinstance(name, re.Pattern) else repr(name))
        return self.wait(lambda: self.find(role, name, root, description), what, timeout)

    def gone(self, role, name, timeout=BOUND):
        self.wait(lambda: self.find(role, name) is None, "%s %r to go" % (role, name), timeout)

    def text_of(self, acc):
        try:
            t = acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return acc.name

    def window_of(self, acc):
        while acc is not None:
            try:
                parent = acc.parent
                if parent is None or parent.getRole() == pyatspi.ROLE_APPLICATION:
                    return acc
            except Exception:  # noqa: BLE001
                return None
            acc = parent
        return None

    def extents(self, acc):
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def center(self, acc):
        x, y, w, h = self.extents(acc)
        return x + w // 2, y + h // 2

    # the audit -------------------------------------------------------------------------------------
    def audit(self, where):
        """Every showing control a user operates carries an accessible name."""
        unnamed = []

        def visit(acc):
            try:
                role = acc.getRole()
                operated = role in OPERATED or (role == pyatspi.ROLE_TEXT and has(acc, pyatspi.STATE_EDITABLE))
                if operated and not (acc.name or "").strip():
                    parent = acc.parent
                    unnamed.append("%s in %s" % (acc.getRoleName(), describe(parent)))
            except Exception:  # noqa: BLE001
                pass
            return False
        for top in self.windows():
            self.walk(top, visit)
        if unnamed:
            raise Failure("%s: control without an accessible name: %s" % (where, "; ".join(unnamed)))

    def shot(self, what):
        self.pump(0)
        self.session.step += 1
        slug = re.sub(r"[^a-z0-9]+", "-", what.lower()).strip("-")
        path = os.path.join(self.session.shots, "%02d-%s.png" % (self.session.step, slug))
        save_root_window(path, self.session.env)
        self.audit(what)
        return path

    # the keyboard ------------------------------------------------------------------------------------
    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.session.env, capture_output=True, text=True,
                                timeout=BOUND)
        if result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def keys(self, *chords):
        self.xdotool("key", "--clearmodifiers", "--delay", "20", *chords)

    def type(self, text):
        self.xdotool("type", "--clearmodifiers", "--delay", "8", text)

    def checked(self, acc):
        return acc is not None and has(acc, pyatspi.STATE_CHECKED)

    def is_focused(self, acc):
        return has(acc, pyatspi.STATE_FOCUSED)

    def focused_in(self, acc):
        """The control itself or something inside it has the keyboard focus."""
        if self.is_focused(acc):
            return True
        node = self.focus
        target = key(acc)
        for _ in range(6):
            if node is None:
                return False
            if key(node) == target:
                return self.is_focused(self.focus)
            try:
                node = node.parent
            except Exception:  # noqa: BLE001
                return False
        return False

    def activate_window(self, acc):
        """Gives the X input focus to the window holding `acc` (there is no window manager to do it)."""
        top = self.window_of(acc)
        if top is None:
            raise Failure("%s is in no window" % describe(acc))
        if has(top, pyatspi.STATE_ACTIVE):
            return
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.session.app.pid), "--name",
                                "^%s$" % re.escape(top.name or "")], env=self.session.env, capture_output=True,
                               text=True, timeout=BOUND).stdout.split()
        if not found:
            raise Failure("no X window for %s" % describe(top))
        # Several X windows may carry the title (a window and its helpers): the one that turns the
        # accessible window active is the one.
        for window in reversed(found):
            self.xdotool("windowfocus", "--sync", window)
            try:
                self.wait(lambda: has(top, pyatspi.STATE_ACTIVE), "%s to become active" % describe(top), 3)
                return
            except Failure:
                continue
        raise Failure("%s does not become active" % describe(top))

    def resolver(self, target):
        """A control given as itself or as (role, name[, root]): the latter is found again on every try,
        so a view that rebuilds its rows does not leave the scenario holding a gone object."""
        if isinstance(target, tuple):
            role, name = target[0], target[1]
            root = target[2] if len(target) > 2 else None
            return (lambda: self.find(role, name, root)), "%s %r" % (role, getattr(name, "pattern", name))
        return (lambda: target), describe(target)

    def inside(self, node, root):
        wanted = key(root)
        for _ in range(60):
            if node is None:
                return False
            if key(node) == wanted:
                return True
            try:
                node = node.parent
            except Exception:  # noqa: BLE001
                return False
        return False

    def focused_target(self, target):
        """The control holding the keyboard focus when it is `target` (or the focus is inside it)."""
        node = self.focus
        if node is None or not self.is_focused(node):
            return None
        if not isinstance(target, tuple):
            return target if self.focused_in(target) else None
        role, name = target[0], target[1]
        root = target[2] if len(target) > 2 else None
        wanted = ROLE_NAMES[role] if isinstance(role, str) else role
        for _ in range(4):  # the focus may sit on a part of the control
            if node is None:
                return None
            try:
                if (wanted is None or node.getRole() == wanted) and matches(node.name, name):
                    return node if root is None or self.inside(node, root) else None
                node = node.parent
            except Exception:  # noqa: BLE001
                return None
        return None

    def tab_to(self, target, limit=150):
        """Moves the focus to the control with Tab alone; fails when Tab never reaches it."""
        resolve, what = self.resolver(target)
        acc = self.wait(resolve, what)
        if not (acc.name or "").strip():
            raise Failure("unnamed %s in %s" % (acc.getRoleName(), describe(acc.parent)))
        self.activate_window(acc)
        if self.focused_in(acc):
            return acc
        first = None
        stuck = 0
        for _ in range(limit):
            serial = self.focus_serial
            before = key(self.focus) if self.focus is not None else None
            self.keys("Tab")
            try:
                self.wait(lambda: self.focus_serial != serial, "the focus to move", 3)
            except Failure:
                pass
            found = self.focused_target(target)
            if found:
                return found
            here = key(self.focus) if self.focus is not None else None
            # A control that keeps the focus through several Tabs takes Tab for itself.
            stuck = stuck + 1 if here is not None and here == before else 0
            if stuck >= 5:
                raise Failure("Tab trap: %s keeps the focus on Tab, before %s" % (describe(self.focus), what))
            if os.environ.get("VELBIN_ACCEPTANCE_TRACE"):
                print("  tab -> %s" % describe(self.focus))
            if first is None:
                first = here
            elif here == first:
                break
        raise Failure("Tab never reaches %s (focus cycles at %s)" % (what, describe(self.focus)))

    def press(self, target, chord="space"):
        """A button (or check box, radio button) used from the keyboard: Tab to it, then Space."""
        started = time.monotonic()
        acc = self.tab_to(target)
        if os.environ.get("VELBIN_ACCEPTANCE_TRACE"):
            print("press %s after %.2f s" % (self.resolver(target)[1], time.monotonic() - started))
        self.keys(chord)
        return acc

    def choose(self, target, limit=12):
        """A radio button chosen from the keyboard: Tab reaches its group (at the checked one), the arrow
        keys move the choice within it."""
        resolve, what = self.resolver(target)
        acc = self.wait(resolve, what)
        group = acc.parent
        self.tab_to(("radio", None, group))
        found = self.arrows_until(lambda: self.focused_target(target), ("Right", "Left"), limit)
        if not found:
            raise Failure("the arrow keys never reach %s in its group" % what)
        self.wait(lambda: self.checked(found), "%s to be checked" % what)
        return found

    def arrows_until(self, reached, arrows, limit):
        """Presses each arrow in turn, at most `limit` times, until `reached()` gives something or the focus
        no longer moves that way; gives what `reached()` last gave."""
        for arrow in arrows:
            for _ in range(limit):
                found = reached()
                if found:
                    return found
                serial = self.focus_serial
                self.keys(arrow)
                try:
                    self.wait(lambda: self.focus_serial != serial, "the focus to move", 3)
                except Failure:
                    break  # the end of the list this way
        return reached()

    def fill(self, target, text):
        """Types into a text field reached with Tab, replacing what it held."""
        acc = self.tab_to(target)
        self.keys("ctrl+a", "BackSpace")
        if text:
            self.type(text)
        if acc.getRole() == pyatspi.ROLE_PASSWORD_TEXT:  # shown masked: only its length can be read
            self.wait(lambda: acc.queryText().characterCount == len(text),
                      "%s to hold %d characters" % (describe(acc), len(text)))
        else:
            self.wait(lambda: self.text_of(acc) == text, "%s to read %r" % (describe(acc), text))
        return acc

    # the pointer ------------------------------------------------------------------------------------
    def pointer(self):
        found = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split())
        return int(found["X"]), int(found["Y"])

    def move_pointer(self, x, y):
        """Moves the pointer and waits until it is there (a move onto where it stands would wait for a motion
        that never comes)."""
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))

    def drag(self, source, target_point, steps=12):
        x0, y0 = self.center(source)
        x1, y1 = target_point
        self.move_pointer(x0, y0)
        self.xdotool("mousedown", "1")
        for i in range(1, steps + 1):
            self.move_pointer(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.xdotool("mouseup", "1")

    def double_click(self, point):
        self.move_pointer(point[0], point[1])
        self.xdotool("click", "--repeat", "2", "--delay", "60", "1")

    def dump(self, root=None, limit=600):
        """The showing tree as indented lines of role, name and states (for failure reports)."""
        lines = []

        def visit(acc, depth):
            if len(lines) >= limit:
                return
            try:
                s = states(acc)
                flags = "".join(f for f, st in (("F", pyatspi.STATE_FOCUSED), ("f", pyatspi.STATE_FOCUSABLE),
                                                ("C", pyatspi.STATE_CHECKED), ("S", pyatspi.STATE_SELECTED))
                                if s and s.contains(st))
                lines.append("%s%s %r %s" % ("  " * depth, acc.getRoleName(), acc.name, flags))
                for i in range(min(acc.childCount, 300)):
                    child = acc.getChildAtIndex(i)
                    if child is not None and showing(child):
                        visit(child, depth + 1)
            except Exception:  # noqa: BLE001
                lines.append("%s<gone>" % ("  " * depth))
        for top in ([root] if root is not None else self.windows()):
            visit(top, 0)
        return "\n".join(lines)
