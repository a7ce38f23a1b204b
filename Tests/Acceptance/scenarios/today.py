"""Today: add a task with a title and notes in the task editor; quit and start again: the task is there;
check it off: the coin balance grows."""
from harness import flows

TITLE = "Buy oat milk"


def run(session, ui):
    flows.start(session, ui)
    flows.sign_up(session, ui, "today@example.com", shots=False)
    ui.shot("today")
    flows.new_task(ui, TITLE, "Two cartons, the barista kind")
    ui.shot("task edited")
    before = flows.coins(ui)

    flows.quit_app(session, ui)
    flows.start(session, ui)
    row = ui.get("list item", TITLE)
    ui.get("filler", "Notes", root=row)  # the row marks a task with notes
    ui.shot("after restart")

    flows.check_off(ui, TITLE)
    ui.gone("list item", TITLE)
    ui.shot("checked off")
    after = flows.coins(ui)
    flows.expect(after == before + 1, "the balance went from %d to %d, not up by one" % (before, after))
