/*
 * Drives real task rows, boxes and chips in a host widget and checks their text, selection, flags,
 * painting and dragging. A test stores its tasks, which also publishes them to the shared keys,
 * then adds rows whose stores write to the same database. Clicks and drops change the row's state
 * or the shared keys at once, while the database follows later, so stored results are polled or
 * read after a wait. The painting tests compare a changed widget with a newly made one, pixel by
 * pixel.
 */
#include "TaskTestSupport.h"

#include "Components/Support.h"
#include "Style/Icons/SymbolIcons.h"
#include "Tasks/TaskCheckboxButton.h"
#include "Tasks/TaskChip.h"
#include "Tasks/TaskFlagsView.h"
#include "Tasks/TaskProjectReferenceView.h"
#include "Tasks/TaskView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPixmapCache>
#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

using namespace TaskTest;

namespace {

// Gives each test a project "P" titled "Errands" with one section "S", the place where the tests
// put their open tasks.
class TaskViewTest : public StoreFixture {
protected:
    // Both go to the database only. The shared keys receive them when a test calls store, which
    // publishes after inserting, so a row that needs the project's title must be made after that
    // call.
    void SetUp() override
    {
        Project project = Build::project("P");
        project.title = "Errands";
        project.icon = "cart";
        wait(db->addProject(project));
        wait(db->addSection(Build::section("S", "P")));
    }

    Date inHours(double hours) const { return Date::now().addingTimeInterval(hours * 3600); }

    // Each row gets a store of its own, so two rows of the same task hold separate states. The
    // layout hands the view to its host widget, which deletes it; the returned pointer must not
    // outlive the host.
    TaskView* addRow(QVBoxLayout* column, const TaskDo& task, bool inToday = false)
    {
        auto* view = new TaskView(rowStore(task, inToday), false, false);
        column->addWidget(view);
        return view;
    }
};

TEST_F(TaskViewTest, ATitleStoredWithALineBreakReadsAsOneLineInARowOfOneLine)
{
    TaskDo broken = placed("A", "S", 0);
    broken.title = "Buy oat\nmilk";
    TaskDo plain = placed("B", "S", 1);
    plain.title = "Buy oat milk";
    // The two titles differ just in the line break against a space, so the rows must come out with
    // equal text and equal height.
    store({broken, plain});
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    TaskView* a = addRow(column, broken, true);
    TaskView* b = addRow(column, plain, true);
    column->addStretch();
    host.resize(420, 200);
    host.show();
    // Heights are compared below, so the window has to be on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(a->titleText(), "Buy oat milk");
    EXPECT_EQ(a->checkbox()->accessibleName(), "Mark Buy oat milk as completed");
    EXPECT_EQ(a->height(), b->height()) << "no second line for the break";
    EXPECT_EQ(a->store()->task.title, "Buy oat\nmilk") << "the stored title is left as it is";
}

TEST_F(TaskViewTest, ARowShowsItsTaskAndAClickSelectsIt)
{
    TaskDo plain = placed("A", "S", 0);
    plain.title = "Buy <b>cheese</b>";
    // Empty notes hide the marker on this row. The untitled task keeps the notes its builder gave
    // it and is expected to show one.
    plain.notes = "";
    // A start one day ahead that includes a time fills both pills: "Tomorrow" and the hour and
    // minute.
    plain.startDate = Date::fromQDateTime(QDateTime::currentDateTime().addDays(1));
    plain.startDateIncludesTime = true;
    TaskDo untitled = placed("B", "S", 1);
    untitled.title = "";
    TaskDo repeating = placed("C", "S", 2);
    repeating.recurrence = Recurrence::fromStartDate(RecurrenceType::weekly, *plain.startDate, 1);
    repeating.isRepeating = true;
    repeating.startDate = plain.startDate;
    store({plain, untitled, repeating});

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    TaskView* a = addRow(column, plain);
    TaskView* b = addRow(column, untitled);
    TaskView* c = addRow(column, repeating);
    // The same task as the first row, but shown in Today, where the day pill has to stay empty.
    TaskView* today = addRow(column, plain, true);
    column->addStretch();
    host.resize(420, host.sizeHint().height());
    host.show();

    EXPECT_EQ(a->titleText(), "Buy <b>cheese</b>") << "plain text";
    EXPECT_EQ(a->dayPillText(), "Tomorrow");
    EXPECT_EQ(a->timePillText(), plain.startDate->toQDateTime().toString("HH:mm"));
    EXPECT_FALSE(a->showsNotesMarker());
    EXPECT_TRUE(a->checkbox()->isVisible());
    // Each row's box is told apart by its task's title.
    EXPECT_EQ(a->checkbox()->accessibleName(), "Mark Buy <b>cheese</b> as completed");
    EXPECT_EQ(a->checkbox()->accessibleDescription(), "Not completed");
    EXPECT_EQ(b->checkbox()->accessibleName(), "Mark New Task as completed");
    EXPECT_EQ(b->titleText(), "New Task");
    EXPECT_TRUE(b->showsNotesMarker());
    EXPECT_TRUE(c->showsRepeatIcon());
    EXPECT_FALSE(c->checkbox()->isVisible()) << "a repeating task is not checked off from its row";
    EXPECT_EQ(c->recurrenceText().isEmpty(), false);
    EXPECT_TRUE(c->dayPillText().isEmpty()) << "repeating";
    EXPECT_TRUE(today->dayPillText().isEmpty()) << "in Today";
    EXPECT_TRUE(a->rowFrame()->accessibleName().contains("Buy <b>cheese</b>"));

    // An event is selected beforehand so that the click can be seen to clear it: selecting a task
    // drops the selected events.
    SharedKey::selectedEvents().set({"E"});
    QTest::mouseClick(a->rowFrame(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 12));
    EXPECT_EQ(*SharedKey::selectedTasks(), QStringList{"A"});
    EXPECT_TRUE(SharedKey::selectedEvents()->isEmpty());
    // With Control held the click adds to the selection, giving A and B; the plain click before it
    // selected A alone.
    QTest::mouseClick(b->rowFrame(), Qt::LeftButton, Qt::ControlModifier, QPoint(200, 12));
    EXPECT_EQ(*SharedKey::selectedTasks(), (QStringList{"A", "B"}));
    EXPECT_TRUE(a->isSelectedShown());
    EXPECT_TRUE(b->isSelectedShown());
    EXPECT_FALSE(c->isSelectedShown());
    ComponentTest::screenshots(&host, "task-rows-selected");

    // To assistive tools the row is a list item and its box a check box, checked once done;
    // toggling the box through them checks the task off, as a click does.
    auto* row = QAccessible::queryAccessibleInterface(a->rowFrame());
    // The interface stays in use across the toggle below, so its state must be read live from the
    // box: unchecked here, checked afterwards.
    auto* box = QAccessible::queryAccessibleInterface(a->checkbox());
    ASSERT_TRUE(row && box);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_TRUE(box->state().checkable);
    EXPECT_FALSE(box->state().checked);
    ASSERT_TRUE(box->actionInterface());
    EXPECT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    // The checkbox flips at once and clears the selection.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(a->store()->task.done);
    EXPECT_TRUE(box->state().checked);
    EXPECT_EQ(a->checkbox()->accessibleName(), "Mark Buy <b>cheese</b> as incomplete");
    EXPECT_EQ(a->checkbox()->accessibleDescription(), "Completed");
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    // The row's state changes at once, but the move to the "completed" project is checked in the
    // database. Advancing the test clock lets a delay of up to a second elapse without real
    // waiting, and the poll then allows for the write.
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchTask("A"))->projectID == "completed"; }));
}

// The coins of a finished task were spent: unchecking it takes back nothing
// more than there is.
TEST_F(TaskViewTest, UncheckingAFinishedTaskWithItsCoinSpentLeavesNoDebt)
{
    PetStore pet = Build::pet("pet", 0);
    pet.userID = "U";
    wait(db->addPetStore(pet));
    UserInfo user = Build::user("U");
    // The count starts at zero, so taking one away for the unchecked task would give -1 if nothing
    // held it at zero.
    user.completedTasks = 0;
    wait(db->addUser(user));
    // The shared user is set to the same record as the stored one, so the key and the database
    // agree before the click.
    SharedKey::userInfo().set(user);
    TaskDo finished = placed("A", "completed", 0, "completed");
    finished.done = true;
    finished.completionDate = Date::now();
    // The helper placed() has filled both fields with "completed", its own section and project.
    // They are set to P and S here so that unchecking has a place to return the task to.
    finished.beforeDoneProjectID = "P";
    finished.beforeDoneSectionID = "S";
    store({finished});

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    TaskView* row = addRow(column, finished);
    host.show();
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    EXPECT_FALSE(row->store()->task.done);
    arch::testClock()->advance(std::chrono::seconds(1));
    // The return to P shows that the uncheck has reached the database; the coins and the count are
    // read only after that.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchTask("A"))->projectID == "P"; }));
    EXPECT_EQ(wait(db->fetchPetStores()).first().userCoins, 0);
    EXPECT_EQ(wait(db->fetchUsers()).first().completedTasks, 0);
}

TEST_F(TaskViewTest, FlagsAndTheFormerProjectOfAFinishedTask)
{
    TaskDo flagged = placed("A", "S", 0);
    flagged.title = "Call the vet";
    // A reminder a day in the past is due and shows red with "Yesterday" before its time. The one
    // a day ahead, on the next task, shows the time alone in grey.
    flagged.reminder = Date::fromQDateTime(QDateTime::currentDateTime().addDays(-1));
    flagged.deadline = Date::fromQDateTime(QDateTime::currentDateTime());
    TaskDo later = placed("B", "S", 1);
    later.title = "Water plants";
    later.reminder = Date::fromQDateTime(QDateTime::currentDateTime().addDays(1));
    // Yesterday's deadline stays grey, while the deadline of today on the first task is red.
    later.deadline = Date::fromQDateTime(QDateTime::currentDateTime().addDays(-1));
    TaskDo done = placed("C", "completed", 0, "completed");
    done.title = "Pay rent";
    done.done = true;
    done.beforeDoneProjectID = "P";
    done.completionDate = Date::now();
    // Given a reminder on purpose: without one, the hidden flag of the finished row would prove
    // nothing.
    done.reminder = later.reminder;
    TaskDo trashed = placed("D", "deleted", 0, "deleted");
    trashed.title = "Old idea";
    // No project has this id, so the lookup of the former project finds nothing and the label
    // stays empty.
    trashed.beforeDoneProjectID = "gone";
    trashed.deadline = flagged.deadline;
    store({flagged, later, done, trashed});

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    TaskView* a = addRow(column, flagged);
    TaskView* b = addRow(column, later);
    TaskView* c = addRow(column, done);
    TaskView* d = addRow(column, trashed);
    column->addStretch();
    host.resize(420, host.sizeHint().height());
    host.show();

    EXPECT_EQ(a->flags()->reminderFlag()->text(), "Yesterday " + flagged.reminder->toQDateTime().toString("HH:mm"));
    EXPECT_EQ(a->flags()->reminderFlag()->color(), Theme::redText());
    EXPECT_EQ(a->flags()->deadlineFlag()->text(), "Today");
    EXPECT_EQ(a->flags()->deadlineFlag()->color(), Theme::redText());
    EXPECT_EQ(b->flags()->reminderFlag()->text(), later.reminder->toQDateTime().toString("HH:mm"));
    EXPECT_EQ(b->flags()->reminderFlag()->color(), Theme::customGray());
    EXPECT_EQ(b->flags()->deadlineFlag()->color(), Theme::customGray()) << "an earlier day is not red";
    EXPECT_FALSE(c->flags()->reminderFlag()->isVisible()) << "completed tasks show no flags";
    EXPECT_EQ(c->completionDayText(), "Today");
    EXPECT_EQ(c->projectLabel()->text(), "Errands");
    EXPECT_TRUE(c->checkbox()->done());
    EXPECT_TRUE(d->flags()->deadlineFlag()->isVisible()) << "deleted tasks keep theirs";
    EXPECT_TRUE(d->projectLabel()->text().isEmpty()) << "its project is gone";
    EXPECT_TRUE(a->projectLabel()->text().isEmpty());
    ComponentTest::screenshots(&host, "task-rows-flags-completed");

    // A renamed project shows at once.
    SharedKey::allProjects().withLock([](auto& projects) {
        Project p = *projects.byId("P");
        p.title = "Shopping";
        projects.set(p);
    });
    EXPECT_EQ(c->projectLabel()->text(), "Shopping");
}

// What a widget draws now, beside what a new one drawing everything afresh draws.
bool drawnAsNew(QWidget* shown, const std::function<QWidget*()>& makeNew)
{
    const QImage image = shown->grab().toImage(); // with what it kept from before the change
    // Cleared after the shown widget was grabbed and before the new one is made. Otherwise the new
    // widget could pick up a stale pixmap from the cache, and both would agree on the same wrong
    // picture.
    QPixmapCache::clear();
    // Takes ownership of what makeNew returns, so that must be a heap object. Deleting it also
    // removes it from its parent, and the host is left as it was.
    const std::unique_ptr<QWidget> fresh(makeNew());
    // The new widget is never shown, so its layouts are activated by hand, those of its parts
    // first and its own last, to give the parts their places before the grab.
    for (QWidget* part : fresh->findChildren<QWidget*>())
        if (part->layout())
            part->layout()->activate();
    if (fresh->layout())
        fresh->layout()->activate();
    const bool same = image == fresh->grab().toImage();
    // Leaves nothing the new widget drew in the cache, where the shown one could use it and pass a
    // later comparison by borrowing.
    QPixmapCache::clear();
    return same;
}

// Works on its own copy of the palette and replaces four roles; the others keep the values of the
// palette passed in.
QPalette darkScheme(QPalette dark)
{
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, Qt::white);
    return dark;
}

// A task's box keeps drawing what changed about it: checked, unchecked, in another scheme.
TEST_F(TaskViewTest, ABoxPaintsAsANewBoxAfterAChange)
{
    // The palette belongs to the whole application, so the one in use is kept here and put back at
    // the end for the tests that follow.
    const QPalette light = QApplication::palette();
    struct Case {
        const char* what;
        bool done;
        std::function<void(TaskCheckboxButton&)> change;
    };
    const Case cases[] = {
        {"checked", false, [](TaskCheckboxButton& box) { box.setDone(true); }},
        {"unchecked", true, [](TaskCheckboxButton& box) { box.setDone(false); }},
        {"in the dark scheme", false, [&](TaskCheckboxButton&) { QApplication::setPalette(darkScheme(light)); }},
        {"checked in the dark scheme", true, [&](TaskCheckboxButton&) { QApplication::setPalette(darkScheme(light)); }},
    };
    const QColor color(0x34, 0xc7, 0x59);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases in the dark scheme leave it set, so each round goes back to the light one
        // before its box is made and first drawn.
        QApplication::setPalette(light);
        QWidget host;
        host.resize(40, 40);
        auto* box = new TaskCheckboxButton({}, color, c.done, &host);
        (void)box->grab(); // drawn as it was
        c.change(*box);
        // The new box takes its done state from the changed box at this point, so it is made as
        // the box should look now, not as the case began.
        EXPECT_TRUE(drawnAsNew(box, [&] { return new TaskCheckboxButton({}, color, box->done(), &host); }));
    }
    // The last case ends in the dark scheme.
    QApplication::setPalette(light);
}

// A row's line of symbols and text keeps drawing what changed about it.
TEST_F(TaskViewTest, AChipPaintsAsANewChipAfterAChange)
{
    struct Look {
        QString leading, text, trailing;
        QColor color;
    };
    const QStringList symbols = SymbolIcons::names();
    // The looks below use the first three symbols, so fewer would read past the end of the list.
    ASSERT_GE(symbols.size(), 3);
    const Look before{symbols[0], "Today", symbols[1], Theme::customGray()};
    // Each look differs from the first in one field: the colour, the leading symbol or the
    // trailing one. A chip that overlooks a change in that field is caught by its own case.
    const Look after[] = {
        {symbols[0], "Today", symbols[1], Theme::customRed()},
        {symbols[2], "Today", symbols[1], Theme::customGray()},
        {symbols[0], "Today", "", Theme::customGray()},
    };
    for (const Look& look : after) {
        SCOPED_TRACE((look.leading + u'/' + look.trailing + u'/' + look.color.name()).toStdString());
        QWidget host;
        auto* chip = new TaskChip(&host);
        chip->set(before.leading, before.text, before.trailing, before.color);
        chip->resize(chip->sizeHint());
        (void)chip->grab(); // drawn as it was
        chip->set(look.leading, look.text, look.trailing, look.color);
        // No layout manages the chip, so it is resized by hand. Taking away the trailing symbol
        // may change the size hint, and images of different sizes never compare equal.
        chip->resize(chip->sizeHint());
        EXPECT_TRUE(drawnAsNew(chip, [&] {
            auto* fresh = new TaskChip(&host);
            fresh->set(look.leading, look.text, look.trailing, look.color);
            fresh->resize(fresh->sizeHint());
            return fresh;
        }));
    }
}

// A row keeps drawing what changed about it: after a check-off by a click and in another scheme
// it paints as a row made now for its task does, box, pills, symbols and all.
TEST_F(TaskViewTest, ARowPaintsAsANewRowOfItsTaskAfterAChange)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Pick up the parcel";
    task.notes = "At the post office";
    // Start, time, deadline and notes are all set so that the comparison covers pills, a flag and
    // the notes marker.
    task.startDate = Date::fromQDateTime(QDateTime::currentDateTime().addDays(1));
    task.startDateIncludesTime = true;
    task.deadline = Date::fromQDateTime(QDateTime::currentDateTime().addDays(2));
    store({task});
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    TaskView* row = addRow(column, task);
    column->addStretch();
    host.resize(420, 120);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Makes sure that the pill and the marker are really there, as two rows lacking them would
    // also match.
    ASSERT_FALSE(row->dayPillText().isEmpty());
    ASSERT_TRUE(row->showsNotesMarker());
    const QPalette light = QApplication::palette();
    // Reads the row's task anew on each call, so after the click the new row is made from the
    // finished task. It is a child of the host but not in its column, hence the geometry copied
    // from the shown row.
    auto newRow = [&] {
        auto* fresh = new TaskView(rowStore(row->store()->task), false, false, &host);
        fresh->setGeometry(row->geometry());
        return fresh;
    };
    EXPECT_TRUE(drawnAsNew(row, newRow)) << "as shown first";

    (void)row->grab();
    QApplication::setPalette(darkScheme(light));
    // The new scheme reaches the shown row through the event loop, its greys with it.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return drawnAsNew(row, newRow); })) << "in the dark scheme";

    (void)row->grab();
    // The click comes while the dark scheme is still set, so the checked row is compared in that
    // scheme.
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    ASSERT_TRUE(row->checkbox()->done());
    // The box springs back from its press: the row paints as a new one once it is back at rest.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return drawnAsNew(row, newRow); })) << "checked off";
    // Puts the shared palette back before the test ends, then moves the clock on so that a delay
    // started by the check-off can run out.
    QApplication::setPalette(light);
    arch::testClock()->advance(std::chrono::seconds(1));
}

TEST_F(TaskViewTest, ADraggedRowShowsAsASlotAndTheTargetMarksWhereItLands)
{
    store({placed("A", "S", 0), placed("B", "S", 1), placed("C", "S", 2)});
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    const auto tasks = SharedKey::allTasks()->toList();
    TaskView* a = addRow(column, tasks[0]);
    TaskView* b = addRow(column, tasks[1]);
    TaskView* c = addRow(column, tasks[2]);
    column->addStretch();
    host.resize(420, 200);
    host.show();

    // The caller owns the mime data, which carries the ids of the dragged tasks. No real drag
    // runs: the test calls the delegates itself in the order a drag would.
    std::unique_ptr<QMimeData> data(a->beginDrag(QPointF(40, 10)));
    EXPECT_EQ(TaskDropDelegate::taskIDs(data.get()), QStringList{"A"});
    EXPECT_TRUE(a->showsCover());
    EXPECT_FALSE(b->showsCover());
    ComponentTest::screenshots(&host, "task-rows-dragged");

    // The pointer enters C at a height of 30, and the marker is expected below the row, not above
    // it.
    c->dropDelegate().dropEntered(data.get(), QPointF(10, 30));
    EXPECT_TRUE(c->showsBottomPlaceholder());
    EXPECT_FALSE(c->showsTopPlaceholder());
    EXPECT_TRUE(a->isCollapsed()) << "over another row the dragged row gives up its place";
    ComponentTest::screenshots(&host, "task-rows-drop-marker");

    EXPECT_TRUE(c->dropDelegate().performDrop(data.get()));
    // The drop finishes its work after performDrop has returned; the emptied key tells that it is
    // done. The drag is ended and the file read after that.
    ASSERT_TRUE(TestSupport::waitUntil([] { return SharedKey::draggedTasks()->isEmpty(); }));
    TaskView::finishDrag(true);
    // A, B, C with A dropped below C gives B, C, A. The order is read through a newly opened
    // store, so it comes from what was written to the file.
    EXPECT_EQ(sections(reopened()), (QMap<QString, QStringList>{{"S", {"B", "C", "A"}}}));
    EXPECT_FALSE(c->showsBottomPlaceholder());
    EXPECT_FALSE(a->isCollapsed());
    EXPECT_FALSE(a->showsCover());
    EXPECT_TRUE(a->isSelectedShown()) << "the dropped task is selected";

    // A drag that ends nowhere leaves no keys behind.
    std::unique_ptr<QMimeData> again(b->beginDrag(QPointF(5, 5)));
    a->dropDelegate().dropEntered(again.get(), QPointF(10, 0));
    // Ends the drag without a drop: the dragged ids, the destination and the marker all have to
    // go, although the row had already been entered.
    TaskView::finishDrag(false);
    EXPECT_TRUE(SharedKey::draggedTasks()->isEmpty());
    EXPECT_TRUE(TaskFeature::taskDropDestinationKey()->isEmpty());
    EXPECT_FALSE(a->showsTopPlaceholder());
}

// The picture a drag carries is the row as it was, not the empty slot the drag leaves.
TEST_F(TaskViewTest, ADraggedRowCarriesItsOwnPicture)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Water the ferns";
    store({task});
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    TaskView* row = addRow(column, SharedKey::allTasks()->toList().first());
    column->addStretch();
    host.resize(420, 120);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Taken before the press, as starting the drag turns the row into a slot.
    const QImage before = row->rowFrame()->grab().toImage();
    QImage carried;
    // Stands in for running the drag, which would otherwise wait for the user to let go. It keeps
    // the picture and reports that nothing was dropped.
    TaskView::setDragRunner([&](QDrag* drag) {
        carried = drag->pixmap().toImage();
        return Qt::IgnoreAction;
    });
    const QPoint press(60, row->rowFrame()->height() / 2);
    QTest::mousePress(row->rowFrame(), Qt::LeftButton, {}, press);
    // The move of 40 pixels is well beyond Qt's usual drag distance, so the press becomes a drag
    // and not a click.
    QTest::mouseMove(row->rowFrame(), press + QPoint(40, 0));
    // The runner is shared by all rows and refers to a local of this test, so it must be taken out
    // before the test returns, even when the check below fails.
    TaskView::setDragRunner({});
    ASSERT_FALSE(carried.isNull()) << "the move started a drag";
    // Both pictures are brought to one format, so that a mere difference in how pixels are stored
    // does not count as a different picture.
    EXPECT_EQ(carried.convertToFormat(QImage::Format_ARGB32), before.convertToFormat(QImage::Format_ARGB32));
}

} // namespace
