"""Signing in on a second computer: a fresh home and keyring, the same account; the data synced from the
first comes back from the emulator (the recovery code is entered where the account asks for it)."""
from harness import flows
from harness.session import Home
from scenarios.settings import EMAIL, TITLE, first_computer


def run(session, ui):
    code = first_computer(session, ui)
    session.use_home(Home(session.root, "second-home"))
    flows.start(session, ui)
    ui.press(("button", "Start"))
    ui.press(("button", "Continue with Email"))
    ui.press(("button", "Log-in to account"))
    ui.fill(("text", "Email"), EMAIL)
    ui.fill(("password", "Password"), flows.PASSWORD)
    ui.shot("log in")
    ui.press(("button", "Log In"))
    recovery = flows.re.compile("(?i)recovery code")
    ui.wait(lambda: ui.find("text", recovery) or ui.find("button", "Let's go!"), "the recovery code request")
    # The account keeps a copy of the code opened with the password; the code is asked for only
    # where that copy cannot be had.
    if ui.find("text", recovery):
        ui.fill(("text", recovery), code)
        ui.shot("recovery code entered")
        ui.press(("button", "Continue"))
    ui.shot("all set again")
    ui.press(("button", "Let's go!"))
    # This computer's calendar folder was never allowed (a returning user skips the permission
    # screens): the program asks once, here, and the question is answered before anything else.
    ui.press(("button", "Allow", ui.get("alert", "Calendar access")))
    ui.gone("alert", "Calendar access")
    flows.greeting(ui)
    # Cloud sync is a choice of each computer: on here too, the account's data comes down.
    if not ui.find("list item", TITLE):
        ui.press(("button", "Open settings"))
        settings = ui.get("filler", "Settings")
        ui.press(("button", "Data & Sync", settings))
        if not ui.checked(ui.get("check", "Cloud sync", settings)):
            ui.press(("check", "Cloud sync", settings))
        ui.shot("cloud sync on again")
    ui.get("list item", TITLE, timeout=60)
    ui.shot("data back")
