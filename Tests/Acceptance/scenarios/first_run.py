"""First run: the loader, onboarding from welcome to all set with a new e-mail account, the recovery code
shown and copied, name, pet, permissions, privacy; Today then shows the tutorial project."""
from harness import flows


def run(session, ui):
    flows.start(session, ui)
    flows.sign_up(session, ui, "first.run@example.com", name="Ada")
    flows.greeting(ui)
    ui.shot("today")
    # The tutorial project is in the sidebar under the user's projects.
    sidebar = ui.get("filler", "Sidebar")
    ui.get("any", "Tutorial Project", root=sidebar)
    ui.shot("tutorial project")
