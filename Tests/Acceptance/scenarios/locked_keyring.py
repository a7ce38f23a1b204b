"""A keyring locked with a password: with its unlock prompt dismissed, the account is not taken as signed out but
can't be read, and is read again by itself once the keyring is unlocked."""
import subprocess
import time

import dbus

from harness import flows
from harness.session import BOUND, Failure

PASSWORD = "keyring-secret-7"
UNREADABLE = "Your account can't be read right now"


def secrets():
    bus = dbus.SessionBus()
    service = dbus.Interface(bus.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets"),
                             "org.freedesktop.Secret.Service")
    return bus, service, service.ReadAlias("default")


def prompt_windows(session, wait):
    """The secret service's password prompts showing, windows of their own."""
    argv = ["xdotool", "search"] + (["--sync"] if wait else []) + ["--onlyvisible", "--class", "gcr-prompter"]
    found = subprocess.run(argv, env=session.env, capture_output=True, text=True, timeout=BOUND)
    return found.stdout.split()


def answer_prompt(session, ui, *keys, text=None):
    """Focuses the prompt and types into it; a window that went meanwhile is looked up again."""
    deadline = time.monotonic() + BOUND
    while True:
        windows = prompt_windows(session, wait=True)
        flows.expect(windows, "the keyring's unlock prompt never showed")
        try:
            ui.xdotool("windowfocus", "--sync", windows[-1])
            if text is not None:
                ui.xdotool("type", "--delay", "20", text)
            for key in keys:
                ui.xdotool("key", key)
            return
        except Failure:
            if time.monotonic() > deadline:
                raise
def run(session, ui):
    session.start_keyring(password=PASSWORD)
    flows.start(session, ui)
    flows.sign_up(session, ui, "locked@example.com", shots=False)
    flows.quit_app(session, ui)

    _, service, login = secrets()
    service.Lock([login])

    # The read asks to unlock; the prompt is dismissed.
    flows.start(session, ui)
    answer_prompt(session, ui, "Escape")
    ui.get("label", UNREADABLE)
    ui.get("button", "Try Again")
    flows.expect(ui.find("button", "Start") is None, "a locked keyring was taken for a first run")
    ui.shot("keyring locked")

    # One dismissal is enough: the program's other reads do not ask again.
    flows.expect(not prompt_windows(session, wait=False), "the program asked to unlock again after a dismissal")

    # Unlocked from outside the program: it reads again without being asked.
    bus, service, login = secrets()
    unlocked, prompt = service.Unlock([login])
    flows.expect(not unlocked and prompt != "/", "the locked keyring unlocked without a prompt")
    dbus.Interface(bus.get_object("org.freedesktop.secrets", prompt), "org.freedesktop.Secret.Prompt").Prompt("")
    flows.expect(len(prompt_windows(session, wait=True)) == 1, "more than one unlock prompt is showing")
    answer_prompt(session, ui, "Return", text=PASSWORD)
    ui.get("button", "New Task")
    ui.gone("label", UNREADABLE)
    ui.shot("keyring unlocked")
