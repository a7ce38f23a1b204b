"""Walks a user takes in more than one scenario."""
import re  # noqa: F401 - scenarios use flows.re
import subprocess

from harness.session import BOUND, Failure

PASSWORD = "Velbin2Secret"


def clipboard(session):
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=session.env, capture_output=True,
                          text=True, timeout=BOUND).stdout


def start(session, ui):
    session.launch()
    ui.wait_for_app()


def sign_up(session, ui, email, name="Ada", pet="Cat", pet_name="Miso", shots=True):
    """First run from the welcome screen to Today with a new e-mail account; gives the recovery code."""
    def shot(what):
        if shots:
            ui.shot(what)
    ui.get("button", "Start")
    shot("welcome")
    ui.press(("button", "Start"))
    ui.press(("button", "Continue with Email"))
    ui.press(("button", "Create an account"))
    ui.fill(("text", "Email"), email)
    ui.fill(("password", "Password"), PASSWORD)
    shot("new account")
    ui.press(("button", "Create account"))

    # The recovery code: shown on request, then copied.
    ui.press(("button", "Show recovery code"))
    code_label = ui.get("label", "Recovery code")
    code = ui.wait(lambda: code_label.description, "the recovery code to be shown")
    ui.press(("button", "Copy"))
    ui.get("button", "Copied")
    ui.wait(lambda: clipboard(session) == code, "the recovery code on the clipboard")
    shot("recovery code")
    ui.press(("button", "Continue"))

    ui.fill(("text", "Nickname"), name)
    shot("name")
    ui.press(("button", "Continue"))

    ui.choose(("radio", pet))
    ui.fill(("text", "Pet name"), pet_name)
    shot("pet")
    ui.press(("button", "Select"))

    # Notifications, then calendar access (the store's folder asks first).
    ui.get("filler", "Allow Notifications")
    shot("permissions")
    ui.press(("button", "Request"))
    notifications = ui.get("filler", "Allow Notifications")
    ui.wait(lambda: notifications.description, "the answer to the notification request")
    ui.press(("button", "Request"))
    ui.press(("button", "Allow"))
    calendar = ui.get("filler", "Allow Calendar Access")
    ui.wait(lambda: calendar.description == "Allowed", "calendar access to be allowed")
    ui.press(("button", "Continue"))

    ui.get("filler", "We don’t see your tasks")
    shot("privacy")
    ui.press(("button", "Understood"))
    ui.get("filler", "Privacy")
    shot("all set")
    ui.press(("button", "Let's go!"))
    ui.get("button", "New Task")
    return code


def quit_app(session, ui):
    """Ctrl+Q in the main window; the program ends by itself."""
    ui.activate_window(ui.get("frame", "Velbin"))
    ui.keys("ctrl+q")
    session.wait_exit()


def greeting(ui, name="Ada"):
    """The Today header's greeting: the day's words, then the nickname."""
    return ui.get("label", re.compile(r"^[^,]+, " + re.escape(name) + r"\b"))


def expect(condition, message):
    if not condition:
        raise Failure(message)


def coins(ui):
    """The balance the pet store shows."""
    ui.press(("filler", "Pet Store"))
    balance = ui.get("label", "Coins")
    value = ui.wait(lambda: balance.description, "the coin balance")
    ui.press(("button", "Close"))
    ui.gone("dialog", "Pet Store")
    return int(value)


def new_task(ui, title, notes=None):
    ui.press(("button", "New Task"))
    ui.get("label", "Task Details")
    ui.fill(("text", "Task Title"), title)
    if notes is not None:
        ui.fill(("text", "Notes"), notes)
    return ui.get("list item", title)


def check_off(ui, title):
    """A task checked off from the keyboard: Tab to the task list's one stop (its current row), the
    arrows to the task's row, which is then the list's focused item, Space."""
    tasks = ui.get("any", "Task list")
    ui.tab_to(("list item", None, tasks))
    row = ui.get("list item", title, tasks)
    if not ui.arrows_until(lambda: ui.focused_in(row), ("Down", "Up"), 40):
        raise Failure("the arrows never reach the task %r" % title)
    ui.wait(lambda: ui.is_focused(row), "the task's row the focused item of its list")
    ui.keys("space")


def choose_folder(ui, title, path):
    """The folder dialog: the path typed, taken with Return (Tab would take the completer's guess)."""
    dialog = ui.get("dialog", title)
    ui.fill(("text", "Directory:", dialog), path)
    ui.keys("Return")
    ui.gone("dialog", title)
