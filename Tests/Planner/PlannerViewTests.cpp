/*
 * Drives the planner page with mouse, key and drag events and with writes to the shared keys, then
 * checks the page, the shared state and the stored tasks. A test calls open before it touches the
 * view, since until then there is neither a store nor a view. Many results arrive through the
 * event loop, so they are awaited before they are read. Week columns count from Sunday 2 March
 * 2025: Wednesday is 3, Thursday 4 and Friday 5.
 */
#include "PlannerViewFixture.h"
#include "Tasks/TaskCheckboxButton.h"

#include <gtest/gtest.h>

using namespace PlannerTest;
using F = PlannerFeature;
using namespace PlannerViewTests;

namespace {

// The side panel's rows follow writes to the shared tasks: an edit elsewhere keeps every
// row, an edit of a listed task shows, and tasks coming onto the day, added, checked off
// or leaving it take or give up their place in the list's order; other rows stay.
TEST_F(PlannerViewTest, TheDaysTaskListFollowsWritesAndKeepsTheRowsOfOtherTasks)
{
    // Writes to the shared list under its lock and tells the page nothing, so what the panel shows
    // afterwards comes from following that list. The database is not touched.
    auto edit = [](const QString& id, const std::function<void(TaskDo&)>& change) {
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) { tasks.update(id, change); });
    };
    // The panel lists the day's tasks without a time, as Today does.
    for (const char* id : {"t1", "t2"})
        edit(id, [](TaskDo& t) { t.startDateIncludesTime = false; });
    // Opened after the times are taken off, so t1 counts as a task without a time from the start.
    // t2 lies on 4 March and stays out of the list.
    open(PlannerLayout::day);
    // The listed rows' stores: kept while their task is unchanged.
    auto rows = [&] {
        // Maps a task's id to the address of its row's store. The same address before and after a
        // write shows that the row was kept and not built again.
        QHash<QString, const arch::Store<TaskFeature>*> out;
        for (const TaskDo& task : view->taskListView()->tasks())
            out.insert(task.id, view->taskListView()->rowStore(task.id));
        return out;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskTitles() == QStringList{"Write the report", "Call the plumber"}; }))
        << view->taskTitles().join(", ").toStdString();
    const auto first = rows();

    edit("t2", [](TaskDo& t) { t.title = "Pay the invoices"; });
    // No visible change is expected, so there is nothing to wait for; this gives the list its
    // chance to react before the comparison.
    QApplication::processEvents();
    EXPECT_EQ(rows(), first) << "a task of another day changed no row";
    edit("t3", [](TaskDo& t) { t.title = "Call the electrician"; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskTitles() == QStringList{"Write the report", "Call the electrician"}; }));
    // Only t3 was written, so the row of t1 must still have the same store.
    EXPECT_EQ(rows().value("t1"), first.value("t1"));

    // One write and the titles the panel must list after it, in order. The name only labels a
    // failure.
    struct Step {
        const char* name;
        std::function<void()> write;
        QStringList titles;
    };
    // The steps run in this order on the same tasks, so a list of titles builds on the step before
    // it. For example, the first step moves t2 onto 5 March and the fourth moves it away to 7
    // March; t0 exists only from the second step on.
    const QList<Step> steps = {
        {"a task comes onto the day", [&] { edit("t2", [&](TaskDo& t) { t.startDate = at(2025, 3, 5, 16); }); },
         {"Write the report", "Pay the invoices", "Call the electrician"}},
        {"a task of a lower index comes in",
         [&] {
             // There is no t0 yet, so set adds it. Its index of -1 puts it ahead of the rows
             // already there, although it came last. The 9:00 in its start date does not make it a
             // timed task; startDateIncludesTime decides that, as a later step shows.
             TaskDo early = Build::task("t0");
             early.title = "Feed the cat";
             early.index = -1;
             early.startDate = at(2025, 3, 5, 9);
             SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) { tasks.set(early); });
         },
         {"Feed the cat", "Write the report", "Pay the invoices", "Call the electrician"}},
        {"a task is checked off", [&] { edit("t1", [](TaskDo& t) { t.done = true; }); },
         {"Feed the cat", "Pay the invoices", "Call the electrician"}},
        {"a task leaves the day", [&] { edit("t2", [&](TaskDo& t) { t.startDate = at(2025, 3, 7, 9); }); },
         {"Feed the cat", "Call the electrician"}},
        {"a task is given a time", [&] { edit("t0", [](TaskDo& t) { t.startDateIncludesTime = true; }); },
         {"Call the electrician"}},
        {"its time is taken off", [&] { edit("t0", [](TaskDo& t) { t.startDateIncludesTime = false; }); },
         {"Feed the cat", "Call the electrician"}},
        {"a task goes to the deleted items", [&] { edit("t0", [](TaskDo& t) { t.projectID = Project::deletedID; }); },
         {"Call the electrician"}},
        {"it comes back to the inbox", [&] { edit("t0", [](TaskDo& t) { t.projectID = Project::inboxID; }); },
         {"Feed the cat", "Call the electrician"}},
        {"a repeating task is not a day's task",
         [&] { edit("t0", [](TaskDo& t) { t.recurrence = Recurrence::fromStartDate(RecurrenceType::weekly, *t.startDate, 1); }); },
         {"Call the electrician"}},
        {"a task is removed",
         [&] { SharedKey::allTasks().withLock([](arch::IdentifiedArray<TaskDo>& tasks) { tasks.remove("t0"); }); },
         {"Call the electrician"}},
    };
    for (const Step& step : steps) {
        // Taken anew in each round, to compare with the rows just before this write. t3 is the row
        // to watch because no step edits it and it is in the expected titles of all of them.
        const auto before = rows();
        step.write();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskTitles() == step.titles; }))
            << step.name << ": " << view->taskTitles().join(", ").toStdString();
        EXPECT_EQ(rows().value("t3"), before.value("t3")) << step.name << ": the untouched row stays";
    }
}

// Sends the drag events straight to the grid, with no drag running: enter and move must make an
// offer, leave must withdraw it, and a second enter followed by a drop must schedule the task.
TEST_F(PlannerViewTest, ADragOverAColumnOffersItsSlotInColumnCoordinatesAndTheDropTakesIt)
{
    open(PlannerLayout::week);
    DayGridSurface* surface = grid();
    // The fifth column is asked for below, so the week has to be laid out first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return surface->columnCount() == 7; }));
    // Thursday 6 March, the pointer just below the 21:00 line: late in the day, where a drop rule
    // that falls behind the grid's scale would name 20:45.
    const QRectF thursday = surface->columnRect(4);
    // Twenty pixels into the column, so x must come out as 20 once the point is given in the
    // column's own coordinates.
    const QPointF point(thursday.left() + 20, 1286);
    std::unique_ptr<QMimeData> data(TaskDropDelegate::mimeData("t3"));
    // No list starts this drag, so the test names the dragged task itself.
    SharedKey::draggedTasks().set({"t3"});
    // The events only point to the mime data, which must therefore outlive them. The move is built
    // first but sent second, because a drag enters a widget before it moves over it.
    QDragMoveEvent move(point.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    QApplication::sendEvent(surface, &move);
    // Stops here if there is no offer, since the lines below read through it.
    ASSERT_TRUE(surface->dropSlot());
    EXPECT_EQ(surface->dropSlot()->column, 4);
    EXPECT_EQ(surface->dropSlot()->minute, 21 * 60);
    // The slot offered starts where the pointer is, within half a quarter hour.
    EXPECT_NEAR(PlannerGeometry::minuteY(surface->dropSlot()->minute, surface->hourHeight()), point.y(),
                surface->hourHeight() / 8);
    EXPECT_EQ(surface->dropSlot()->title, "Call the plumber");
    // The offered time is split over two keys: the date key holds midnight of the column's day,
    // and this one the minutes after it, 21 * 60 = 1260. The date needs two stars, one for the
    // shared key and one for the optional inside it.
    EXPECT_EQ(*SharedKey::plannerDropPosition(), 21 * 60);
    EXPECT_EQ(text(**SharedKey::plannerDropDate()), "2025-03-06 00:00");
    EXPECT_EQ(surface->toColumn(4, point).x(), 20);
    // The column's own store may learn of the drag later than the grid does, so its location is
    // read only after this.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return surface->column(4).store->isDragging; }));
    ASSERT_TRUE(surface->column(4).store->dragOverLocation);
    // The drag events carry whole pixels, so rounding can shift x by a fraction. The y of 1286 is
    // already whole and has to match exactly.
    EXPECT_NEAR(surface->column(4).store->dragOverLocation->x(), 20, 1);
    EXPECT_EQ(surface->column(4).store->dragOverLocation->y(), 1286);

    // Leaving the grid takes the offer back.
    QDragLeaveEvent leave;
    QApplication::sendEvent(surface, &leave);
    EXPECT_FALSE(surface->dropSlot());
    EXPECT_EQ(*SharedKey::plannerDropPosition(), std::nullopt);
    EXPECT_EQ(*SharedKey::plannerDropDate(), std::nullopt);

    // The leave ended the first visit, so the pointer has to enter again before it can drop. The
    // event and its data are still alive and can be sent a second time.
    QApplication::sendEvent(surface, &enter);
    QDropEvent drop(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // t3 had no time until now, which is the change the helper waits for.
    expectScheduledOnThursdayAtNine("t3");
    EXPECT_TRUE(SharedKey::draggedTasks()->isEmpty());
    EXPECT_EQ(*SharedKey::plannerDropDate(), std::nullopt);
}

// A task of the side panel pressed and moved onto the grid: the drag the list starts is taken by
// the column under the pointer, and the release schedules the task there for an hour.
TEST_F(PlannerViewTest, APanelRowDraggedOntoTheGridIsScheduledWhereItIsReleased)
{
    open(PlannerLayout::week);
    DayGridSurface* surface = grid();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return surface->columnCount() == 7; }));
    TaskListView* list = view->taskListView();
    // The rectangle is empty until the row is laid out, and the press below needs its real place.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !list->rowRect("t3").isEmpty(); }));
    const QRectF thursday = surface->columnRect(4);
    const QPointF point(thursday.left() + 20, 1286);
    QStringList carried;
    // Plays the drag in place of a real one, which would wait for the user's mouse. It receives
    // the QDrag the list made, sends enter, move and drop to the grid with that drag's own data,
    // and returns the action the drop ended with.
    TaskView::setDragRunner([&](QDrag* drag) {
        carried = TaskDropDelegate::taskIDs(drag->mimeData());
        QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &enter);
        QDragMoveEvent move(point.toPoint(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        QDropEvent drop(point, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &drop);
        // A refused drop is reported as IgnoreAction, as Qt does for a drag that nothing accepted.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
    const QPoint press = list->rowRect("t3").topLeft() + QPoint(60, 12);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, press);
    // Forty pixels is well beyond Qt's default drag distance of ten, so this move has to start the
    // drag. The runner must be called during it, because the next line removes the runner.
    QTest::mouseMove(list->viewport(), press + QPoint(40, 0));
    // The runner is static and refers to local variables of this test, so it must be gone before
    // they are.
    TaskView::setDragRunner({});
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, press + QPoint(40, 0));
    EXPECT_EQ(carried, QStringList({"t3"}));
    expectScheduledOnThursdayAtNine("t3");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::draggedTasks()->isEmpty(); }));
    EXPECT_EQ(*SharedKey::plannerDropDate(), std::nullopt);
}

// Follows one selection through the grid: a new event opens in the editor, a click on another
// block switches to that one, a write to it reaches the open editor, and a click on empty time
// closes everything.
TEST_F(PlannerViewTest, ADoubleClickOnEmptyTimeMakesAnEventAndAClickOnABlockSelectsIt)
{
    open(PlannerLayout::week);
    DayGridSurface* surface = grid();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return surface->columnCount() == 7; }));
    const QRectF friday = surface->columnRect(5);
    // This height on Friday falls in the half hour from 9:30, and the new event is expected to
    // last an hour from there.
    QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(int(friday.left()) + 30, 616));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents()->size() == 1; }));
    // The new event's id is not known in advance; the selection supplies it.
    const Event made = *SharedKey::allEvents()->byId(SharedKey::selectedEvents()->first());
    EXPECT_EQ(text(made.startDate), "2025-03-07 09:30");
    EXPECT_EQ(text(made.endDate), "2025-03-07 10:30");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->editor() != nullptr; }));

    // "Stand-up" on Wednesday, 9:00 to 9:30.
    const QRectF wednesday = surface->columnRect(3);
    // 9 * 60 + 10 is minute 550, inside the block from 540 to 570 and clear of both its edges.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(wednesday.left()) + 20, int(PlannerGeometry::minuteY(9 * 60 + 10, 60))));
    // The click replaces the selection and does not add to it: the event just made is no longer in
    // the list. The editor follows later and is awaited.
    EXPECT_EQ(SharedKey::selectedEvents()->join(",").toStdString(), "e1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (*store)->eventEditorState && (*store)->eventEditorState->event.id == "e1"; }));
    // Moved in the grid while its editor is open: the editor shows the new times.
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& all) {
        all.update("e1", [&](Event& e) {
            e.startDate = at(2025, 3, 5, 11);
            e.endDate = at(2025, 3, 5, 11, 45);
        });
    });
    // Both times were written under one lock, so once the editor shows the new end, the start can
    // be checked without another wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return (*store)->eventEditorState && text((*store)->eventEditorState->event.endDate) == "2025-03-05 11:45";
    }));
    EXPECT_EQ(text((*store)->eventEditorState->event.startDate), "2025-03-05 11:00");
    EXPECT_EQ((*store)->eventEditorState->event.title, "Stand-up");
    // The background clears the selection again.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(int(wednesday.left()) + 20, 1300));
    // The click at 1300 is below the 21:00 line. The last visible block on Wednesday ends at
    // 13:00, so there was only background under it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents()->isEmpty(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !(*store)->eventEditorState; }));
}

// The day's tasks are listed by project, section and index, not in the order
// the store happened to load them: the tutorial's tasks and the user's do not
// interleave where their indexes meet.
TEST_F(PlannerViewTest, TheTaskPanelListsTheDaysTasksProjectByProjectInIndexOrder)
{
    Project tutorial = Build::project("tut");
    tutorial.title = "Tutorial Project";
    StoreTest::wait(manager.database->addProject(tutorial));
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>({tutorial}));
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>({Build::area("noArea")}));
    QList<TaskDo> added;
    // The indexes are 0, 1, 2 here and 1, 2 for the inbox tasks, so sorting by index alone would
    // mix the projects. These are also stored first and must still be listed last.
    for (int i = 0; i < 3; ++i) {
        TaskDo task = Build::task(QStringLiteral("tut%1").arg(i), "tut", i);
        task.title = QStringLiteral("Tutorial %1").arg(i);
        task.startDate = at(2025, 3, 5);
        added << task;
    }
    for (int i = 1; i <= 2; ++i) {
        TaskDo task = Build::task(QStringLiteral("mine%1").arg(i), "inbox", i);
        task.title = QStringLiteral("Mine %1").arg(i);
        task.startDate = at(2025, 3, 5);
        added << task;
    }
    storeTasks(added);
    open(PlannerLayout::week);
    QStringList shown = view->taskTitles();
    // The fixture's own t3 is on the same day and is listed too. Its place is not the question
    // here, so other titles are dropped before the order is compared.
    shown.removeIf([](const QString& t) { return !t.startsWith("Tutorial") && !t.startsWith("Mine"); });
    EXPECT_EQ(shown, (QStringList{"Mine 1", "Mine 2", "Tutorial 0", "Tutorial 1", "Tutorial 2"}));

    // Below its rows the panel keeps its own colour.
    TaskListView* list = view->taskListView();
    ASSERT_FALSE(list->tasks().isEmpty());
    // A point 24 pixels under the last row lies on the bare panel. The row's rectangle is in the
    // list's viewport and has to be mapped to the view, which is what gets grabbed.
    const QRect lowest = list->rowRect(list->tasks().last().id);
    const QPoint below = list->viewport()->mapTo(view.get(), lowest.bottomLeft() + QPoint(4, 24));
    // The image is in device pixels: at a ratio of 2 the point (100, 200) is read at pixel (200,
    // 400).
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.pixelColor(below * image.devicePixelRatio()), Theme::customBackground())
        << image.pixelColor(below * image.devicePixelRatio()).name().toStdString();
}

// The side panel's rows are one Tab stop: Down walks them in the order listed, scrolling the panel to
// each; one Tab leaves the list and Shift+Tab comes back; Space then checks a task off.
TEST_F(PlannerViewTest, TheTaskPanelIsOneTabStopWalkedWithTheArrows)
{
    QList<TaskDo> chores;
    // Sixty rows would fit into a window 820 high only if they were under 14 pixels each, so the
    // walk has to scroll. The ids are padded to two digits, from chore00 to chore59.
    for (int i = 0; i < 60; ++i) {
        TaskDo task = Build::task(QStringLiteral("chore%1").arg(i, 2, 10, QLatin1Char('0')), "inbox", 100 + i);
        task.title = QStringLiteral("Chore %1").arg(i);
        task.startDate = at(2025, 3, 5);
        chores << task;
    }
    storeTasks(chores);
    open(PlannerLayout::week);
    // Keyboard focus belongs to the active window; without one, focusWidget() would be null.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // More than 60 means the chores and t3 as well. t1 is on the same day but has a time, so it is
    // not counted on.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskTitles().size() > 60; }));
    const QStringList titles = view->taskTitles();
    TaskListView* list = view->taskListView();
    // Gives the title of the current row, or an empty string if the focus is elsewhere or no row
    // is current. One comparison with a title thus catches both a wrong row and a lost focus.
    auto current = [&]() -> QString {
        if (QApplication::focusWidget() != list || !list->currentIndex().isValid())
            return {};
        return list->currentIndex().data().toString();
    };
    // Arriving by Tab has to make the first row current without a further key.
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(current(), titles.first());
    // A scroll area's content is a child of its viewport, so the three steps up from the list are
    // the content, the viewport and the area. If the nesting changes, the cast gives null and the
    // assertion stops the test.
    auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    // Starts at 1 because the first row is already current. The key goes to whichever widget has
    // the focus, as it would from a real keyboard.
    for (qsizetype i = 1; i < titles.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(current(), titles.at(i)) << "Down left the rows at " << i;
        // Known in the list's viewport and then mapped to the scroll area's, where the whole row
        // has to be visible, not just a part of it.
        const QRect row = list->visualRect(list->currentIndex());
        const QRect shown(list->viewport()->mapTo(scroll->viewport(), row.topLeft()), row.size());
        ASSERT_TRUE(scroll->viewport()->rect().contains(shown)) << "the panel scrolled to " << titles.at(i).toStdString();
    }
    // No check box and no row of its own stands in Tab's way.
    for (QWidget* w : list->findChildren<QWidget*>())
        EXPECT_EQ(w->focusPolicy() & Qt::TabFocus, 0) << w->metaObject()->className();
    // The walk ended on the last row, so returning here can be told apart from starting again at
    // the first.
    const QString last = current();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list) << "one Tab leaves the list";
    // Qt delivers Shift+Tab as Key_Backtab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(current(), last) << "Shift+Tab comes back to the row left";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    const QString id = list->currentIndex().data(TaskListModel::IdRole).toString();
    ASSERT_TRUE(list->rowStore(id));
    EXPECT_TRUE(list->rowStore(id)->state().task.done) << "Space on the row checks the task off";
}

// The editor opens over the side panel: the keyboard goes with it from the row it covers,
// Escape closes it, and the control it was opened from has the keyboard again.
TEST_F(PlannerViewTest, AnEditorTakesTheKeyboardFromWhatItCoversAndEscapeGivesItBack)
{
    open(PlannerLayout::week);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The day's task without a time, which the panel lists.
    TaskListView* list = view->taskListView();
    // The click needs a row that is laid out in a visible list.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !list->rowRect("t3").isEmpty() && list->isVisible(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect("t3").topLeft() + QPoint(60, 12));
    QWidget* editor = nullptr;
    // The assignment is part of the condition, so the editor found by the successful try is still
    // in the variable afterwards.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = view->editor()) != nullptr; }));
    // The focus may be on the panel itself or on a field in it. isAncestorOf is false for the
    // widget itself, so both cases are asked for.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == editor || editor->isAncestorOf(focus));
    })) << "the keyboard stayed on the row under the editor";
    EXPECT_EQ(editor->accessibleName(), QStringLiteral("Task Details")) << "the panel is named for screen readers";
    // Sent to the focused widget and not to the editor directly, so it depends on the keyboard
    // really having moved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The editor pointer is stale from here on; the next wait for an editor fills it again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->editor(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == list; }))
        << "the keyboard did not come back to the row";
    EXPECT_EQ(list->currentIndex().data(TaskListModel::IdRole).toString(), "t3");

    // A new event typed into and left with Escape: the keyboard is back on the grid it came from.
    DayGridSurface* surface = grid();
    // Makes the grid the place the keyboard has to return to.
    surface->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(surface->hasFocus());
    const QRectF friday = surface->columnRect(5);
    QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(int(friday.left()) + 30, 616));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = view->editor()) != nullptr; }));
    // Focus on the panel itself is not enough this time, because the text typed next needs a field
    // inside it.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && editor->isAncestorOf(focus);
    })) << "the new event's title has no keyboard";
    QTest::keyClicks(QApplication::focusWidget(), "Haircut");
    // Pressed after typing, so Escape has to close an editor with a changed title as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->editor(); }));
    EXPECT_EQ(QApplication::focusWidget(), surface) << "the keyboard did not come back to the grid";
}

// Escape has to clear three things: the editor's state in the store, its panel in the view, and
// the selection that opened it.
TEST_F(PlannerViewTest, EscapeInTheTaskPanelClosesIt)
{
    open(PlannerLayout::week);
    // Opened through the selection and not by a click, since t1 has a time and the side panel does
    // not list it.
    SharedKey::selectedTasks().set({"t1"});
    EditTaskView* editor = nullptr;
    // The cast is null for another kind of editor too, so the wait ends only with a task editor.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = qobject_cast<EditTaskView*>(view->editor())); }));
    // Goes straight to the title's input, so the test does not need an active window.
    QTest::keyClick(editor->titleField()->input(), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !(*store)->taskEditorState && !view->editor(); }));
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
}

// On the planner at the window's smallest, the task editor and its date picker stay inside the
// view, and the picker stands on a card of its own over the side panel.
TEST_F(PlannerViewTest, TheTaskEditorsPickerOpensInsideTheViewOnItsOwnCard)
{
    open(PlannerLayout::week);
    // open shows the page at 1280 by 820. The smaller size must be in place before the editor
    // opens, so that the editor is laid out within it.
    view->resize(1000, 600);
    QApplication::processEvents();
    SharedKey::selectedTasks().set({"t1"});
    EditTaskView* editor = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = qobject_cast<EditTaskView*>(view->editor())); }));
    EditorButton* date = editor->row(QStringLiteral("Date"));
    ASSERT_TRUE(date);
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(30, date->height() / 2));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->pickerWidget() && editor->pickerWidget()->isVisible(); }));
    // The picker can be visible before the panel has its full width. Measured too early, the panel
    // could pass the check below and still end up outside the view.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->width() >= editor->sizeHint().width(); }))
        << "the panel grew with its picker";
    // Position and size in the view's coordinates; the view has to contain the whole rectangle.
    const QRect inView(editor->mapTo(view.get(), QPoint(0, 0)), editor->size());
    EXPECT_TRUE(view->rect().contains(inView)) << inView.x() << "+" << inView.width();
    QWidget* picker = editor->pickerWidget();
    EXPECT_TRUE(view->rect().contains(QRect(picker->mapTo(view.get(), QPoint(0, 0)), picker->size())));
    // The picker's parent is the card. If that were the editor, there would be no separate card,
    // and the pixel below would say nothing about one.
    QWidget* card = picker->parentWidget();
    ASSERT_NE(card, editor);
    // Reads a pixel just inside the card's left edge, halfway down.
    const QColor shown = view->grab().toImage().pixelColor(card->mapTo(view.get(), QPoint(2, card->height() / 2)));
    // Lightness runs from 0 to 255, so a difference under 12 allows for slight shading but not for
    // a clearly different background.
    EXPECT_LT(std::abs(shown.lightness() - Theme::overlayBackground().lightness()), 12) << shown.name().toStdString();
    // Comes last because it turns the application dark and back again. It also checks that the
    // text is readable in both appearances.
    screenshots(view.get(), QStringLiteral("planner-task-editor-date-picker"));
}

} // namespace
