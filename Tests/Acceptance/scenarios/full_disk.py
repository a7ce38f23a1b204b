"""A full disk: a new task, a check-off, a move and an edit that cannot be stored each say so, and why, in the window;
nothing stored is lost; once space returns, the same keys store again."""
import ctypes
import os
import re

from harness import flows

STORED = "Written before the disk filled"
LATER = "Written after space returned"


def mount_small(path, size="32m"):
    os.makedirs(path, exist_ok=True)
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.mount(b"tmpfs", path.encode(), b"tmpfs", 0, ("size=" + size).encode()) != 0:
        return None
    return lambda: libc.umount2(path.encode(), 2)  # MNT_DETACH


def fill(folder):
    """Takes every free block of the folder's file system; gives the filler's path."""
    filler = os.path.join(folder, "filler")
    with open(filler, "wb", buffering=0) as out:
        try:
            while True:
                out.write(b"\0" * 65536)
        except OSError:
            pass
        try:
            while True:
                out.write(b"\0" * 512)
        except OSError:
            pass
    return filler


def run(session, ui):
    data = os.path.join(session.home.data, "velbin")
    unmount = mount_small(data)
    if unmount is None:
        print("SKIP: a small file system cannot be mounted here (needs root)")
        return
    try:
        walk(session, ui, data)
    finally:
        unmount()


def walk(session, ui, data):
    flows.start(session, ui)
    flows.sign_up(session, ui, "full@example.com", shots=False)
    flows.new_task(ui, STORED)
    ui.keys("Escape")
    ui.gone("label", "Task Details")
    filler = fill(data)

    # Refused: the window says so and why, for each kind of write, and the row stays as stored.
    def refused(what, shot):
        ui.get("label", what)
        ui.get("label", re.compile("disk is full"))
        ui.shot(shot)
        ui.gone("label", what, timeout=30)

    for attempt in range(2):
        ui.activate_window(ui.get("frame", "Velbin"))
        ui.keys("ctrl+n")
        refused("Error adding task", "new task refused %d" % attempt)
        ui.gone("label", "Task Details")
    row = ui.get("list item", STORED)
    flows.check_off(ui, STORED)
    refused("Error completing task", "check-off refused")
    row = ui.get("list item", STORED)
    flows.expect(not ui.checked(row), "a refused check-off shows as done")

    # A move: the row dragged among another project's tasks.
    ui.drag(row, ui.center(ui.get("list item", "About projects")))
    refused("Error updating task", "move refused")
    row = ui.get("list item", STORED)

    x, y = ui.center(row)
    ui.move_pointer(x, y)
    ui.xdotool("click", "1")
    ui.get("label", "Task Details")
    ui.fill(("text", "Task Title"), "Renamed")
    refused("Error updating task", "edit refused")
    ui.keys("Escape")
    ui.gone("label", "Task Details")

    os.remove(filler)
    ui.activate_window(ui.get("frame", "Velbin"))
    ui.keys("ctrl+n")
    ui.get("label", "Task Details")
    ui.type(LATER)
    ui.get("list item", LATER)
    ui.shot("stored again")
    flows.quit_app(session, ui)
    flows.start(session, ui)
    ui.get("list item", LATER)
    # What was stored before the disk filled is as it was: the refused rename and check-off left nothing.
    row = ui.get("list item", STORED)
    flows.expect(not ui.checked(row), "a refused check-off was kept")
