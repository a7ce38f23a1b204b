"""Settings: cloud sync on, change the text size (the main window follows), export all data, sign out
(second_home.py goes on from here on a second computer)."""
import os

from harness import flows

EMAIL = "settings@example.com"
TITLE = "Call the vet"


def first_computer(session, ui):
    """Everything up to signing out on the first computer; gives the recovery code."""
    flows.start(session, ui)
    code = flows.sign_up(session, ui, EMAIL, shots=False)
    ui.press(("button", "Open settings"))
    settings = ui.get("filler", "Settings")

    # Cloud sync on, then a task that must come back on the second computer.
    ui.press(("button", "Data & Sync", settings))
    ui.press(("check", "Cloud sync", settings))
    ui.wait(lambda: ui.checked(ui.find("check", "Cloud sync", settings)), "cloud sync to be on")
    ui.shot("cloud sync on")
    flows.new_task(ui, TITLE, "Tuesday morning")

    # Text size: the main window's text grows with the slider.
    greeting = flows.greeting(ui)
    before = ui.extents(greeting)[2]
    ui.press(("button", "Appearance", settings))
    ui.tab_to(("slider", "Text Size", settings))
    ui.keys("Right", "Right")
    ui.wait(lambda: ui.extents(flows.greeting(ui))[2] > before, "the main window's text to grow")
    ui.shot("larger text")

    # Export all data into the home folder.
    ui.press(("button", "Data & Sync", settings))
    ui.press(("button", "Export All Data", settings))
    flows.choose_folder(ui, "Export All Data", session.home.path)
    exported = os.path.join(session.home.path, "AppData.json")
    ui.wait(lambda: os.path.exists(exported) and os.path.getsize(exported) > 0, "the exported file")
    with open(exported, encoding="utf-8") as f:
        flows.expect(TITLE in f.read(), "the export lacks the task")
    ui.shot("exported")

    # Sign out. With cloud sync on nothing is lost, and it goes without a question; the question (and
    # the export it offers) is for data kept only here.
    ui.press(("button", "Profile", settings))
    ui.press(("button", "Sign-out", settings))
    ui.wait(lambda: ui.find("label", "Sign out?") or ui.find("button", "Start"), "the sign-out")
    if ui.find("label", "Sign out?"):
        ui.shot("sign out confirmation")
        ui.press(("button", "Sign Out"))
        flows.choose_folder(ui, "Export All Data", session.home.path)
    ui.get("button", "Start")
    ui.shot("signed out")
    flows.quit_app(session, ui)
    return code


def run(session, ui):
    first_computer(session, ui)
