"""Projects: an area, a project in it (its sidebar row dragged onto the area) and a section; a task dragged
into the section; the section renamed; the section, the project and the area deleted, each after its
confirmation.

Rows are renamed and deleted from their context menu, opened with the Menu key on the focused row and
walked with the arrow keys."""
from harness import flows
from harness.session import Failure

AREA = "Home"
PROJECT = "Garden"
SECTION = "Spring"
RENAMED = "Summer"
TASK = "Sow the beans"


def menu(ui, row, item):
    """The row's context menu from the keyboard: Menu on the focused row, Down to `item`, Return. The menu's
    items are followed by the focus they take (the menu is a popup of its own)."""
    ui.tab_to(row)
    ui.keys("Menu")

    def on_item():
        focus = ui.focus
        return focus is not None and ui.is_focused(focus) and focus.getRoleName() == "menu item"
    for _ in range(10):
        serial = ui.focus_serial
        ui.keys("Down")
        try:
            ui.wait(lambda: ui.focus_serial != serial and on_item(), "the menu's next item", 5)
        except Failure:
            continue  # the menu was not up yet
        if ui.focus.name == item:
            ui.keys("Return")
            ui.wait(lambda: not on_item(), "the menu to close")
            return
    raise Failure("the menu never reaches %r" % item)


def confirm(ui, title):
    """The confirmation sheet: its Delete button."""
    sheet = ui.get("dialog", title)
    ui.shot("confirm " + title)
    ui.press(("button", "Delete", sheet))
    ui.gone("dialog", title)


def run(session, ui):
    flows.start(session, ui)
    flows.sign_up(session, ui, "projects@example.com", shots=False)
    sidebar = ui.get("filler", "Sidebar")

    # A new area opens its title field with the keyboard focus: what is typed names it.
    ui.press(("button", "New Project or Area"))
    ui.press(("filler", "New Area"))
    field = ui.get("text", "Area title", sidebar)
    ui.wait(lambda: ui.is_focused(field), "the new area's title field to have the focus")
    ui.type(AREA)
    ui.wait(lambda: ui.text_of(field) == AREA, "the area title field to read %r" % AREA)
    ui.keys("Return")
    area = ui.get("any", AREA, sidebar)
    ui.shot("area")

    # A new project, named on its page, then dragged into the area.
    ui.press(("button", "New Project or Area"))
    ui.press(("filler", "New Project"))
    page = ui.get("filler", "Project page")
    ui.fill(("text", "Project title", page), PROJECT)
    row = ui.get("list item", PROJECT, sidebar)
    ui.drag(row, ui.center(area))

    # The new area was left open by the Return that named it: the project shows under it.
    def placed():
        found = ui.find("list item", PROJECT, sidebar)
        return found is not None and ui.inside(found, ui.find("any", AREA, sidebar).parent)
    ui.wait(placed, "the project under its open area")
    ui.shot("project in the area")

    # A section, named from its header's menu, and a task dragged into it from the page's tasks without a
    # section.
    ui.press(("button", "New Section", page))
    menu(ui, ("filler", "New Section", page), "Rename")
    ui.fill(("text", "Section title", page), SECTION)
    ui.keys("Return")
    section = ui.get("any", "Section " + SECTION, page)
    flows.new_task(ui, TASK)
    task = ui.get("list item", TASK, page)
    ui.drag(task, ui.center(ui.get("any", SECTION, section)))
    ui.wait(lambda: ui.find("list item", TASK, ui.find("any", "Section " + SECTION, page)), "the task in the section")
    ui.shot("task in the section")

    # The section renamed again.
    menu(ui, ("any", SECTION, section), "Rename")
    ui.fill(("text", "Section title", page), RENAMED)
    ui.keys("Return")
    section = ui.get("any", "Section " + RENAMED, page)
    ui.shot("section renamed")

    # Deleted, each after its question: the section (with its task), the project, the area.
    menu(ui, ("any", RENAMED, section), "Delete")
    confirm(ui, "Delete Section?")
    ui.gone("any", "Section " + RENAMED)
    ui.gone("list item", TASK)
    menu(ui, ("list item", PROJECT, sidebar), "Delete")
    confirm(ui, 'Delete "%s" Project?' % PROJECT)
    ui.wait(lambda: ui.find("list item", PROJECT, sidebar) is None, "the project row to go")
    menu(ui, ("any", AREA, sidebar), "Delete")
    confirm(ui, 'Delete "%s" Area?' % AREA)
    ui.gone("any", AREA)
    ui.shot("all deleted")
