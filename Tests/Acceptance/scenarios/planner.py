"""Planner: a task dragged onto 10:00 of tomorrow in the week layout; a double click at 14:00 makes an event,
which `khal list` (on the calendar folder the program uses) shows; the event dragged to 16:00: its file
follows.

Points on the day grid come from the accessible extents of the grid and of the column's day title, and the
grid's own rules: the hour lines lie 16 + label height / 2 + hour x hour height below the grid's top (the
label height is 13 at the default text size; the 24 hours fill the rest of the grid's height). A double
click makes an hour centred on the pointer, to the quarter hour, with y - 16 taken as its middle. A drop
takes the quarter hour nearest the time under the pointer on those lines (the slot drawn under the pointer
during the drag shows the same); the points aim at the middle of the span that gives the time."""
import datetime
import os
import re
import subprocess

from harness import flows
from harness.session import BOUND, Failure, wait_until

TASK = "Water the plants"
EVENT = "Dentist"
TOP_INSET = 16
LABEL_HEIGHT = 13


class Grid:
    """The week board's day grid as the accessibility tree shows it."""

    def __init__(self, ui):
        self.ui = ui
        self.acc = ui.get("any", "Day grid")
        # The grid scrolls inside its viewport: the part of it on the screen.
        self.pane = self.acc.parent

    def hour_height(self):
        return (self.ui.extents(self.acc)[3] - TOP_INSET - LABEL_HEIGHT) / 24.0

    def y(self, minutes):
        top = self.ui.extents(self.acc)[1]
        return top + TOP_INSET + LABEL_HEIGHT / 2.0 + minutes / 60.0 * self.hour_height()

    def column_x(self, title):
        x, _y, w, _h = self.ui.extents(title)
        return x + w // 2

    def bring_into_view(self, minutes, x):
        """Scrolls with the wheel until `minutes` stands well inside the visible part of the grid."""
        def visible():
            _x, top, _w, height = self.ui.extents(self.pane)
            y = self.y(minutes)
            margin = 2 * self.hour_height()
            if y < top + margin:
                return "up"
            if y > top + height - margin:
                return "down"
            return None
        for _ in range(100):
            direction = visible()
            if direction is None:
                return
            before = self.ui.extents(self.acc)[1]
            self.ui.move_pointer(x, self.ui.center(self.pane)[1])
            self.ui.xdotool("click", "4" if direction == "up" else "5")
            self.ui.wait(lambda: self.ui.extents(self.acc)[1] != before, "the day grid to scroll")
        raise Failure("the day grid does not scroll to %02d:%02d" % divmod(minutes, 60))

    def top(self):
        return self.ui.extents(self.acc)[1]

    def double_click_point(self, title, minutes):
        """Where a double click makes the hour that starts at `minutes`."""
        x = self.column_x(title)
        self.bring_into_view(minutes + 30, x)
        return x, int(round(self.top() + TOP_INSET + (minutes / 60.0 + 0.5) * self.hour_height()))

    def drop_point(self, title, minutes):
        """Where a drop starts an item at `minutes`."""
        x = self.column_x(title)
        self.bring_into_view(minutes, x)
        return x, int(round(self.y(minutes)))

    def block(self, name):
        return self.ui.find("button", name, self.acc)


def day_title(day):
    return re.compile(r"^%s %s$" % (day.strftime("%a"), day.strftime("%d")))


def khal(session):
    """`khal list` of tomorrow, configured on the program's calendar folder."""
    folder = os.path.join(session.root, "khal")
    config = os.path.join(folder, "config")
    if not os.path.exists(config):
        os.makedirs(folder, exist_ok=True)
        with open(config, "w") as f:
            f.write("[calendars]\n[[personal]]\npath = %s\ntype = calendar\n"
                    "[locale]\ntimeformat = %%H:%%M\ndateformat = %%Y-%%m-%%d\nlongdateformat = %%Y-%%m-%%d\n"
                    "datetimeformat = %%Y-%%m-%%d %%H:%%M\nlongdatetimeformat = %%Y-%%m-%%d %%H:%%M\n"
                    "local_timezone = UTC\ndefault_timezone = UTC\n[sqlite]\npath = %s\n"
                    % (session.home.calendar, os.path.join(folder, "khal.db")))
    tomorrow = (datetime.date.today() + datetime.timedelta(days=1)).isoformat()
    result = subprocess.run(["khal", "-c", config, "list", "--format", "{start-time}-{end-time} {title}",
                             "--day-format", "", tomorrow, "1d"], env=session.env, capture_output=True, text=True,
                            timeout=BOUND)
    if result.returncode != 0:
        raise Failure("khal list: %s" % result.stderr.strip())
    return [line.strip() for line in result.stdout.splitlines() if line.strip()]


def event_files(session):
    """The calendar folder's event files: {file name: text}."""
    out = {}
    for name in session.calendar_files():
        try:
            with open(os.path.join(session.home.calendar, name), encoding="utf-8") as f:
                out[name] = f.read()
        except OSError:
            continue
    return out


def starts(text):
    found = re.search(r"^DTSTART[^:\n]*:(\S+)", text, re.M)
    return found.group(1) if found else None


def run(session, ui):
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    flows.start(session, ui)
    flows.sign_up(session, ui, "planner@example.com", shots=False)
    flows.new_task(ui, TASK)
    ui.shot("task for today")

    # The planner in the week layout; tomorrow's column (the next week's when today ends a week).
    ui.press(("list item", "Planner"))
    ui.get("any", "Planner")
    ui.press(("button", "Layout"))
    ui.press(("any", "Week", ui.get("any", "Layouts")))
    ui.get("any", "Week")
    if ui.find("any", day_title(tomorrow)) is None:
        ui.press(("button", "Go to next"))
    title = ui.get("any", day_title(tomorrow))
    grid = Grid(ui)
    ui.shot("week layout")

    # The task row of today's list dropped onto 10:00 tomorrow.
    side = ui.get("any", "Day tasks")
    row = ui.get("list item", TASK, side)
    target = grid.drop_point(title, 10 * 60)
    ui.drag(row, target)
    block = ui.wait(lambda: grid.block(TASK), "the task's block on the grid")
    ui.wait(lambda: block.description.startswith("10:00"), "the task's block at 10:00 (%r)" % block.description)
    x, _y, w, _h = ui.extents(title)
    flows.expect(x <= ui.center(block)[0] < x + w, "the task's block is not in tomorrow's column")
    ui.shot("task planned at ten tomorrow")

    # A double click at 14:30 makes 14:00-15:00.
    flows.expect(not session.calendar_files(), "the calendar folder is not empty")
    ui.double_click(grid.double_click_point(title, 14 * 60))
    ui.wait(lambda: len(session.calendar_files()) == 1, "the new event's file")
    ui.fill(("text", "Event Title", ui.get("any", "Event Details")), EVENT)
    ui.wait(lambda: grid.block(EVENT), "the event's block on the grid")
    listed = wait_until(lambda: (lambda lines: lines if "14:00-15:00 %s" % EVENT in lines else None)(khal(session)),
                        "khal to list the event at 14:00", interval=0.2)
    ui.shot("event at two")
    print("khal list: %r" % listed)

    # The event dragged to 16:00: its file follows.
    (name, text), = event_files(session).items()
    before = starts(text)
    flows.expect((before or "").endswith(("T140000Z", "T140000")),
                 "the event file starts at %r" % before)
    # Grabbed at its middle (14:30): the event moves by the pointer's travel.
    ui.drag(grid.block(EVENT), grid.drop_point(title, 16 * 60 + 30))
    ui.wait(lambda: (lambda files: name in files and (starts(files[name]) or "").endswith(("T160000Z", "T160000")))(
        event_files(session)), "the event file to start at 16:00")
    flows.expect(len(session.calendar_files()) == 1, "the move left %r" % session.calendar_files())
    wait_until(lambda: "16:00-17:00 %s" % EVENT in khal(session), "khal to list the event at 16:00", interval=0.2)
    block = ui.wait(lambda: grid.block(EVENT), "the event's block")
    ui.wait(lambda: block.description.startswith("16:00"), "the event's block at 16:00")
    ui.shot("event moved to four")
