"""Today: add a task with a title and notes in the task editor; quit and start again: the task is there;
check it off: the coin balance grows."""
from harness import flows

TITLE = "Buy oat milk"
NOTES = "Two cartons, the barista kind"


def run(session, ui):
    flows.start(session, ui)
    flows.sign_up(session, ui, "today@example.com", shots=False)
    ui.shot("today")
    flows.new_task(ui, TITLE, NOTES)
    ui.shot("task edited")
    before = flows.coins(ui)

    flows.quit_app(session, ui)
    flows.start(session, ui)
    row = ui.get("list item", TITLE)
    ui.shot("after restart")
    # The notes came back with the task: a click on its row opens them in its editor.
    x, y = ui.center(row)
    ui.move_pointer(x, y)
    ui.xdotool("click", "1")
    ui.get("label", "Task Details")
    notes = ui.get("text", "Notes")
    ui.wait(lambda: ui.text_of(notes) == NOTES, "the task's notes in its editor")
    ui.keys("Escape")
    ui.gone("label", "Task Details")

    flows.check_off(ui, TITLE)
    ui.gone("list item", TITLE)
    ui.shot("checked off")
    after = flows.coins(ui)
    flows.expect(after == before + 1, "the balance went from %d to %d, not up by one" % (before, after))
