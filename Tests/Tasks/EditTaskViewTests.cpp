/*
 * Drives the task editor through real key and mouse events and checks the outcome in up to three
 * places: the widgets, the feature store's state and the database. A test stores a task, builds an
 * editor store from the same task and hangs an EditTaskView on it, so the record exists before the
 * first edit is saved. Store state is mostly compared at once, while database reads sit inside
 * waitUntil because edits are saved through a queue. Tests about keyboard focus first need an
 * active window, and widgets that the view may rebuild are looked up again after each change.
 */
#include "TaskTestSupport.h"

#include "Components/Buttons/PickerButton.h"
#include "Components/DatePicker/DatePickerView.h"
#include "Components/DatePicker/DaySelectionView.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Support.h"
#include "Components/TimeFields/TimeSelectorView.h"
#include "Components/TimePicker/TimePickerView.h"
#include "Style/Theme/Theme.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/Editor/ProjectSelectionView.h"
#include "Tasks/Editor/TaskSaveQueue.h"

#include "Utilities/DateHelpers.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <functional>
#include <QSignalSpy>
#include <QAccessible>
#include <QTest>

using namespace TaskTest;
using F = TaskEditorFeature;

namespace {

// Gives each test two projects and one section: "P" (shown as Errands) holding section "S", and
// "inbox". Tasks placed in "S" are therefore expected to show Errands in their Project row.
class EditTaskViewTest : public StoreFixture {
protected:
    // Read once per test, so the dates a test derives from it keep exact distances from each
    // other; asking the provider again could move them apart.
    const Date now = arch::dependency<arch::DateProvider>()();

    void SetUp() override
    {
        Project errands = Build::project("P");
        errands.title = "Errands";
        errands.color = "3478F6";
        // The errands project goes in before the inbox on purpose useful to the picker test, which
        // expects the inbox first in the list whatever the order of insertion.
        wait(db->addProject(errands));
        Project inbox = Build::project("inbox");
        inbox.title = "Inbox";
        wait(db->addProject(inbox));
        wait(db->addSection(Build::section("S", "P")));
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>({Build::area("noArea")}));
    }

    arch::Store<F> editor(const TaskDo& task)
    {
        // A local copy, because a lambda cannot capture a member by value without capturing this.
        // The closure then holds its own DataManager and does not reach back into the fixture.
        DataManager m = manager;
        return arch::Store<F>(F::State(now, std::nullopt, task.id, false, std::nullopt, QString(), now, task),
                              [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    }

    // Focus only arrives in an active window, and an earlier test's window may still hold activation.
    static bool showActive(QWidget& view)
    {
        view.resize(760, 620);
        view.show();
        view.activateWindow();
        // False when the window does not become active within Qt's default timeout. Callers wrap
        // this in ASSERT_TRUE, since the focus checks after it would otherwise fail for a reason
        // that has nothing to do with the editor.
        return QTest::qWaitForWindowActive(&view);
    }
};

TEST_F(EditTaskViewTest, ShowsTheTasksRowsAndEachRowOpensItsPicker)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Buy cheese";
    // The start is 24 hours ahead, the end one hour after it, and the reminder 86400 - 1800
    // seconds ahead, which is half an hour before the start.
    task.startDate = now.addingTimeInterval(86400);
    task.endDate = now.addingTimeInterval(86400 + 3600);
    task.startDateIncludesTime = task.endDateIncludesTime = true;
    task.reminder = now.addingTimeInterval(86400 - 1800);
    store({task});
    Project untitled = Build::project("U", 1);
    untitled.title.clear();
    wait(db->addProject(untitled));
    publish();
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));

    // The expected text is worked out from the task's own reminder, so a store that kept an empty
    // or stale string fails here. The Reminder row is then compared with the store's string.
    EXPECT_EQ(store->reminderString, task.reminder->toQDateTime().toString("HH:mm")) << "asked for on appearing";
    ASSERT_TRUE(view.row("Project"));
    EXPECT_EQ(view.row("Project")->shownText(), "Errands");
    // Compared with the helper's output and not with a literal, so the check does not depend on
    // the day or on the wording of the label.
    EXPECT_EQ(view.row("Date")->shownText(), DateHelpers::relativeDayLabel(task.startDate->toQDateTime()));
    EXPECT_EQ(view.row("Reminder")->shownText(), store->reminderString);
    EXPECT_TRUE(view.row("Deadline"));
    // A screen reader hears each row's placeholder with its value; an empty row has none.
    struct Heard {
        const char* row;
        QString description;
    };
    // Deadline and Repeat have no value on this task, so their description must be empty while the
    // name is still read out.
    for (const Heard& h : {Heard{"Project", "Errands"}, Heard{"Date", DateHelpers::relativeDayLabel(task.startDate->toQDateTime())},
                           Heard{"Reminder", store->reminderString}, Heard{"Deadline", QString()}, Heard{"Repeat", QString()}}) {
        ASSERT_TRUE(view.row(h.row)) << h.row;
        EXPECT_EQ(view.row(h.row)->accessibleName(), h.row);
        EXPECT_EQ(view.row(h.row)->accessibleDescription(), h.description) << h.row;
    }
    EXPECT_TRUE(view.allDaySwitch());
    EXPECT_EQ(view.shownPicker(), EditTaskView::Picker::none);
    ComponentTest::screenshots(&view, "task-editor");

    // Without a position QTest clicks the centre of the widget. Here the click lands 30 pixels
    // from the left edge at half height, so the row has to react away from its middle too.
    QTest::mouseClick(view.row("Reminder"), Qt::LeftButton, {}, QPoint(30, view.row("Reminder")->height() / 2));
    EXPECT_EQ(store->focusedField, EditorField::reminder);
    EXPECT_EQ(view.shownPicker(), EditTaskView::Picker::time);
    ComponentTest::screenshots(&view, "task-editor-time-picker");

    // The time picker is still open at this point. Clicking another row must swap pickers
    // directly, with no closing step between them.
    QTest::mouseClick(view.row("Deadline"), Qt::LeftButton, {}, QPoint(30, view.row("Deadline")->height() / 2));
    EXPECT_EQ(view.shownPicker(), EditTaskView::Picker::date);
    ComponentTest::screenshots(&view, "task-editor-date-picker");

    QTest::mouseClick(view.row("Project"), Qt::LeftButton, {}, QPoint(30, view.row("Project")->height() / 2));
    ASSERT_EQ(view.shownPicker(), EditTaskView::Picker::project);
    // The cast yields null if the editor hosts another widget under the project picker, hence the
    // assertion before the first use.
    auto* projects = qobject_cast<ProjectSelectionView*>(view.pickerWidget());
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->listedIDs().first(), "inbox");
    EXPECT_TRUE(projects->listedIDs().contains("P"));
    // An untitled project is offered by the sidebar's name for it, not as a blank row.
    const qsizetype untitledRow = projects->listedIDs().indexOf("U");
    // indexOf returns -1 for a missing ID, and the rows lookup below must not be reached with
    // that.
    ASSERT_GE(untitledRow, 0);
    EXPECT_EQ(projects->rows().at(untitledRow)->text(), "New Project");
    ComponentTest::screenshots(&view, "task-editor-project-picker");

    // Typing into the title saves it; the pickers above may have taken the activation.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Focus travels from the widget to the state here: focusing the input is what makes
    // focusedField become title, with no action sent by the test.
    view.titleField()->input()->setFocus();
    // Typing goes in at the cursor, so it is moved to the end first; otherwise " now" could land
    // in front of "Buy cheese".
    view.titleField()->input()->moveCursor(QTextCursor::End);
    EXPECT_EQ(store->focusedField, EditorField::title);
    QTest::keyClicks(view.titleField()->input(), " now");
    EXPECT_EQ(store->task.title, "Buy cheese now");
    // The state has the new title right after the keystrokes, but the database gets it later, so
    // this has to poll.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchTask("A"))->title == "Buy cheese now"; }));
}

TEST_F(EditTaskViewTest, ALineBreakPastedIntoTheTitleBecomesASpaceAndNotesKeepTheirs)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Buy";
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));
    struct Case {
        QPlainTextEdit* input;
        QString pasted;
        QString expected;
    };
    // The cases run in order on one field and build on each other. "Buy" plus " oat\nmilk" gives
    // "Buy oat milk" with the cursor at 12; the second paste turns the two characters of "\r\n"
    // into one space, which puts the cursor at 13.
    const Case cases[] = {
        {view.titleField()->input(), " oat\nmilk", "Buy oat milk"},
        {view.titleField()->input(), "\r\n", "Buy oat milk "}, // one break, one space
    };
    for (const Case& c : cases) {
        c.input->setFocus();
        c.input->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(c.pasted);
        // Pasting by Ctrl+V sends the text through the widget's own key handling, the path a user
        // takes, where setting the text directly would go round it.
        QTest::keyClick(c.input, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.input->toPlainText(), c.expected);
        EXPECT_EQ(c.input->textCursor().position(), c.expected.size()) << "the cursor stays after the paste";
    }
    EXPECT_EQ(store->task.title, "Buy oat milk ");
    // The text editor takes a pasted line break as it is.
    QPlainTextEdit* notes = view.notesField()->input();
    notes->setFocus();
    QApplication::clipboard()->setText("first\nsecond");
    QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
    // Looks for the pasted text within the notes, so the check holds wherever the cursor stood
    // when the field got the focus.
    EXPECT_TRUE(store->task.notes.contains("first\nsecond")) << store->task.notes.toStdString();
}

TEST_F(EditTaskViewTest, APickerOpenedFromTheKeyboardTakesTheFocusAndEscapeGivesItBackToItsRow)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Buy cheese";
    task.startDate = now.addingTimeInterval(86400);
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));

    // Date has a value while Deadline and Repeat are empty, so both kinds of row are opened. The
    // loop keeps names and not pointers, because a row may be a different widget after the view
    // has changed.
    for (const QString& name : {QStringLiteral("Date"), QStringLiteral("Deadline"), QStringLiteral("Repeat")}) {
        SCOPED_TRACE(name.toStdString());
        view.row(name)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.row(name), Qt::Key_Space);
        // Focus may arrive a moment after the key press. pickerWidget() is tested first, as there
        // is no picker until the row has opened one.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return view.pickerWidget() && view.pickerWidget()->isAncestorOf(QApplication::focusWidget());
        })) << "the focus stays out of the picker";
        // The picker is part of the editor, so screen readers find it in the window.
        EXPECT_EQ(view.pickerWidget()->window(), &view);
        // Sent to whatever holds the focus inside the picker, so Escape has to work from the child
        // widget and not merely from the picker itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view.shownPicker() == EditTaskView::Picker::none; }));
        // A row can hold the keyboard focus while the state names no field. The two are checked
        // apart, because leaving focusedField set would still mark the closed picker's row as
        // being edited.
        EXPECT_EQ(store->focusedField, std::nullopt);
        ASSERT_TRUE(view.row(name));
        EXPECT_EQ(QApplication::focusWidget(), view.row(name)) << "the focus did not come back to its row";
    }
}

TEST_F(EditTaskViewTest, ReturnOpensARowsPickerAndChoosesTheRowTabbedTo)
{
    // The cases change different parts of a task, so each brings its own predicate for the stored
    // record. They also use different task IDs, which keeps the second case from reading what the
    // first one wrote.
    struct Case {
        const char* row;
        const char* choice; // the start of the chosen row's name
        const char* taskID;
        std::function<bool(const TaskDo&)> stored;
    };
    const Case cases[] = {
        {"Repeat", "Every week", "A", [](const TaskDo& t) { return t.recurrence && t.recurrence->type == RecurrenceType::weekly; }},
        {"Project", "Inbox", "B", [](const TaskDo& t) { return t.projectID == "inbox"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        TaskDo task = placed(c.taskID, "S", 0);
        task.title = "Water plants";
        task.startDate = now.addingTimeInterval(86400);
        store({task});
        auto store = editor(task);
        EditTaskView view(store);
        ASSERT_TRUE(showActive(view));

        view.row(c.row)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.row(c.row), Qt::Key_Return);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return view.pickerWidget() && view.pickerWidget()->isAncestorOf(QApplication::focusWidget());
        })) << "Return did not open the picker";
        // Tabs until a widget whose name starts with the choice has the focus. The limit of 20
        // turns a choice that cannot be reached by Tab into a failed assertion below and not an
        // endless loop.
        for (int i = 0; i < 20 && !QApplication::focusWidget()->accessibleName().startsWith(c.choice); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget()->accessibleName().startsWith(c.choice));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The predicate reads the database and not the state, so a choice that only changed the
        // open editor does not pass.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return c.stored(wait(db->fetchTask(c.taskID)).value()); }))
            << "Return on the row chose nothing";
    }
}

TEST_F(EditTaskViewTest, EscapeClosesTheOpenPickerFirstThenAsksForThePanelToClose)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Call";
    task.startDate = now.addingTimeInterval(86400);
    task.endDate = task.startDate->addingTimeInterval(3600);
    task.startDateIncludesTime = task.endDateIncludesTime = true;
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));
    // Must be connected before the first Escape, since a spy records only signals emitted after it
    // was created.
    QSignalSpy closing(&view, &EditTaskView::closeRequested);

    // The times list opens beside a focused time field and leaves the focus in it.
    QPlainTextEdit* start = view.timeSelector()->startField()->input();
    start->setFocus();
    // Focusing the field is enough to open the list. The focus has to stay in the field, as the
    // Escape below is sent to it and must still close the list.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.shownPicker() == EditTaskView::Picker::time; }));
    ASSERT_TRUE(start->hasFocus());
    QTest::keyClick(start, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.shownPicker() == EditTaskView::Picker::none; }));
    EXPECT_EQ(closing.count(), 0) << "the first Escape is the picker's";
    // With the list closed, the same key now has nothing of its own to close and becomes a
    // request. The view merely emits closeRequested and stays up here, which lets the checks below
    // go on with the same window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closing.count(), 1);

    // From the title and the notes as well.
    for (EditorTextField* field : {view.titleField(), view.notesField()}) {
        field->input()->setFocus();
        ASSERT_TRUE(field->input()->hasFocus());
        // Compared with the count just before the key, so each field has to produce exactly one
        // request of its own.
        const qsizetype before = closing.count();
        QTest::keyClick(field->input(), Qt::Key_Escape);
        EXPECT_EQ(closing.count(), before + 1);
    }
    EXPECT_EQ(store->task.title, "Call") << "Escape types nothing";
}

TEST_F(EditTaskViewTest, ARepeatingTaskWithoutStartShowsReminderAndRepeatOnly)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "";
    task.isRepeating = true;
    // The rule is anchored to now while the task itself has no start date, which is the
    // combination that hides the Date and Deadline rows.
    task.recurrence = Recurrence::fromStartDate(RecurrenceType::daily, now, 1);
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    view.resize(760, 520);
    // Shown without waiting for activation: QTest delivers mouse events straight to the widget,
    // and the title focus is read from the state and not from the widget.
    view.show();

    EXPECT_EQ(store->focusedField, EditorField::title) << "an untitled task starts in its title";
    EXPECT_FALSE(view.row("Date"));
    EXPECT_FALSE(view.row("Deadline"));
    ASSERT_TRUE(view.row("Reminder"));
    // Uses the recurrence's own title as the expected text, so the row and the rule cannot drift
    // apart unnoticed.
    EXPECT_EQ(view.row("Repeat")->shownText(), task.recurrence->title());
    QTest::mouseClick(view.row("Reminder"), Qt::LeftButton, {}, QPoint(30, view.row("Reminder")->height() / 2));
    EXPECT_EQ(view.shownPicker(), EditTaskView::Picker::none) << "no start date, no time picker";
    QTest::mouseClick(view.row("Repeat"), Qt::LeftButton, {}, QPoint(30, view.row("Repeat")->height() / 2));
    EXPECT_EQ(view.shownPicker(), EditTaskView::Picker::recurrence);
    ComponentTest::screenshots(&view, "task-editor-repeating");

    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    auto* button = QAccessible::queryAccessibleInterface(view.deleteButton());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Delete Task");
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    // Deleting moves the task to the project "deleted". The record stays in the database, so
    // fetching it must still succeed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchTask("A"))->projectID == "deleted"; }));
}

TEST_F(EditTaskViewTest, TheTimeFieldsWriteTheTasksTimesAndKeepTheirFocusWhileTyping)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Call";
    task.startDate = now.addingTimeInterval(86400);
    task.startDateIncludesTime = true;
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));
    EXPECT_FALSE(view.timeSelector()) << "a start without an end shows no time fields";

    task.endDate = task.startDate->addingTimeInterval(3600);
    task.endDateIncludesTime = true;
    // Replaces the whole task in the state through the binding, as no control has been used yet.
    // The time fields have to appear as soon as the action has been handled, for they are read on
    // the next line.
    store.send(VEL_BINDING(F::State, task, task));
    TimeSelectorView* times = view.timeSelector();
    ASSERT_TRUE(times);
    QPlainTextEdit* start = times->startField()->input();
    start->setFocus();
    ASSERT_EQ(store->focusedField, EditorField::startTime);
    // Pointer equality matters: if the view rebuilt its fields whenever focusedField changed, the
    // user would lose the cursor on entering one.
    EXPECT_EQ(view.timeSelector(), times) << "the same fields after the focus reached the state";
    EXPECT_TRUE(start->hasFocus());
    // With everything selected the typed time replaces the old text and is not added to it.
    start->selectAll();
    QTest::keyClicks(start, "7:15");
    QTest::keyClick(start, Qt::Key_Return);

    // Return ends the typing: no field is focused, and the times list beside the field closes.
    EXPECT_EQ(store->focusedField, std::nullopt);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.shownPicker() == EditTaskView::Picker::none; }))
        << "the times list stayed open";
    EXPECT_FALSE(view.pickerWidget() && view.pickerWidget()->isVisible());
    EXPECT_FALSE(start->hasFocus());

    // Same day as the original start, with only the time of day changed to 7:15.
    const QDateTime wanted(task.startDate->toQDateTime().date(), QTime(7, 15));
    ASSERT_TRUE(store->task.startDate);
    EXPECT_EQ(store->task.startDate->toQDateTime(), wanted);
    ASSERT_TRUE(store->task.endDate);
    // Checks the order and not an exact end, because the old end may lie before the new start:
    // with now at 05:00 it would be 06:00, earlier than 7:15.
    EXPECT_GT(*store->task.endDate, *store->task.startDate) << "the end is never left before the start";
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto stored = wait(db->fetchTask("A"));
        return stored->startDate && stored->startDate->toQDateTime() == wanted;
    }));
}

// "All Day" switched from the keyboard, either way: the task takes it and the keyboard stays on
// the switch (the rows are made anew for the changed task).
TEST_F(EditTaskViewTest, AllDaySwitchedFromTheKeyboardKeepsTheKeyboardOnTheSwitch)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Call";
    task.startDate = now.addingTimeInterval(86400);
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));
    ASSERT_TRUE(view.allDaySwitch());
    view.allDaySwitch()->setFocus(Qt::TabFocusReason);
    // The task starts out as an all-day one, so the first Space must give it a time of day and the
    // second must take it away again.
    for (const bool timed : {true, false}) {
        SCOPED_TRACE(timed ? "off: a time of day" : "on: all day");
        // Goes to the focused widget and not to the switch found earlier. The second round
        // therefore works only if the rebuilt switch has really received the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Once the stored task has changed, the switch is looked up again; a pointer kept from
        // before the change could belong to a widget that is gone.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchTask("A"))->startDateIncludesTime == timed; }));
        ASSERT_TRUE(view.allDaySwitch());
        EXPECT_EQ(QApplication::focusWidget(), view.allDaySwitch())
            << "the keyboard went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing");
    }
}

// A time typed into the task's fields and left with Tab is stored (a start keeps the task's
// length); one that is no time is not, and the stored time comes back.
TEST_F(EditTaskViewTest, ATimeLeftWithTabIsStoredOrPutBack)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Call";
    task.startDate = now.addingTimeInterval(86400);
    task.startDateIncludesTime = true;
    task.endDate = task.startDate->addingTimeInterval(1800);
    task.endDateIncludesTime = true;
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));
    TimeSelectorView* times = view.timeSelector();
    ASSERT_TRUE(times);
    const QDate day = task.startDate->toQDateTime().date();
    // Fetches afresh on each call, so it can be polled inside waitUntil. It dereferences the
    // result at once and thus needs the task to exist.
    auto stored = [&] { return *wait(db->fetchTask("A")); };
    // A failed ASSERT in here leaves only the lambda and the test goes on, so later failures may
    // be the result of an earlier one in this helper.
    auto typeAndTab = [&](QPlainTextEdit* input, const char* text) {
        input->setFocus();
        ASSERT_TRUE(input->hasFocus());
        input->selectAll();
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Tab);
        EXPECT_FALSE(input->hasFocus());
    };

    typeAndTab(times->startField()->input(), "7:15");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored().startDate->toQDateTime() == QDateTime(day, QTime(7, 15)); }));
    // The wait above looked at the start alone. Reading the end without waiting again requires
    // both dates to arrive in one save: 7:15 plus the 1800 seconds of the task gives 7:45.
    EXPECT_EQ(stored().endDate->toQDateTime(), QDateTime(day, QTime(7, 45))) << "the half hour is kept";

    // Changing the end leaves the start at 7:15, so the task is now 45 minutes long.
    typeAndTab(times->endField()->input(), "8:00");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored().endDate->toQDateTime() == QDateTime(day, QTime(8, 0)); }));

    // A word that is no time must leave the stored 7:15 alone. The field goes back to "07:15", the
    // formatted stored value and not the "7:15" that was typed, and a refusal message is kept for
    // that field.
    typeAndTab(times->startField()->input(), "later");
    EXPECT_EQ(times->startField()->text(), "07:15");
    EXPECT_FALSE(times->refusal(EditorField::startTime).isEmpty());
    EXPECT_EQ(stored().startDate->toQDateTime(), QDateTime(day, QTime(7, 15)));
}

// A day picked with the mouse for a timed task keeps its times of day.
TEST_F(EditTaskViewTest, APickedDayKeepsTheTimesOfATimedTask)
{
    // Dates are built and read back in the calendar's zone throughout. Using the machine's zone in
    // one place could shift the hour or even the day.
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    const QDate day = now.toQDateTime(zone).date().addDays(2);
    TaskDo task = placed("A", "S", 0);
    task.title = "Lunch";
    task.startDate = Date::fromQDateTime(QDateTime(day, QTime(12, 0), zone));
    task.endDate = Date::fromQDateTime(QDateTime(day, QTime(13, 0), zone));
    task.startDateIncludesTime = task.endDateIncludesTime = true;
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    ASSERT_TRUE(showActive(view));
    QTest::mouseClick(view.row("Date"), Qt::LeftButton, {}, QPoint(30, view.row("Date")->height() / 2));
    ASSERT_EQ(view.shownPicker(), EditTaskView::Picker::date);
    auto* picker = qobject_cast<DatePickerView*>(view.pickerWidget());
    // The picker widget may be the date picker itself or a container around it, so a failed cast
    // is followed by a search among its children.
    if (!picker)
        picker = view.pickerWidget()->findChild<DatePickerView*>();
    ASSERT_TRUE(picker);
    // Matches by calendar day, as a cell's date may carry any time of day. Gives null when the
    // grid has no cell for that day.
    const auto cellOf = [&](QDate wanted) -> DaySelectionView* {
        for (DaySelectionView* cell : picker->dayViews())
            if (cell->daySelection().date.toQDateTime(zone).date() == wanted)
                return cell;
        return nullptr;
    };
    // Three days on may fall outside the days the grid shows, for instance near the end of a
    // month. The day before the task's is then taken, which is still tomorrow and differs from the
    // current day of the task.
    QDate target = day.addDays(3);
    if (!cellOf(target))
        target = day.addDays(-1);
    DaySelectionView* cell = cellOf(target);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton);

    // Noon and one o'clock are rebuilt on the target day and not shifted by whole days in seconds,
    // so a clock change in between does not alter the expected times.
    const QDateTime start(target, QTime(12, 0), zone);
    const QDateTime end(target, QTime(13, 0), zone);
    ASSERT_TRUE(store->task.startDate);
    EXPECT_EQ(store->task.startDate->toQDateTime(zone), start);
    EXPECT_EQ(store->task.endDate->toQDateTime(zone), end);
    EXPECT_TRUE(store->task.startDateIncludesTime);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto stored = wait(db->fetchTask("A"));
        return stored->startDate && stored->startDate->toQDateTime(zone) == start;
    }));
    // Reopening reads what has been written so far, so the save queue for this task must be empty
    // first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return TaskSaveQueue::shared().waiting("A") == 0; }, 5000));
    const QList<TaskDo> read = reopened();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].startDate->toQDateTime(zone), start);
    EXPECT_EQ(read[0].endDate->toQDateTime(zone), end);
}

TEST_F(EditTaskViewTest, TheTextToolbarMovesTheFocusAndTheTextFollowsTheScheme)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Water plants";
    store({task});
    auto store = editor(task);
    EditTaskView view(store);
    view.resize(760, 520);
    view.show();
    EXPECT_FALSE(view.textToolbar()->isVisibleTo(&view)) << "only while a text is edited";

    // Focus is set by an action this time, so the view has to follow the state, the reverse of
    // what a click on a field does.
    store.send(F::SetFocusedField{EditorField::title});
    ASSERT_TRUE(view.textToolbar()->isVisibleTo(&view));
    // The button of the field being edited is disabled and the other one is enabled; the click on
    // the notes button must swap the two.
    EXPECT_FALSE(view.titleFocusButton()->isEnabled());
    EXPECT_TRUE(view.notesFocusButton()->isEnabled());
    QTest::mouseClick(view.notesFocusButton(), Qt::LeftButton);
    EXPECT_EQ(store->focusedField, EditorField::notes);
    EXPECT_TRUE(view.titleFocusButton()->isEnabled());
    EXPECT_FALSE(view.notesFocusButton()->isEnabled());
    ComponentTest::screenshots(&view, "task-editor-notes");

    const auto textColor = [&] { return view.titleField()->input()->palette().color(QPalette::Text); };
    EXPECT_EQ(textColor(), Theme::neutral());
    // The appearance is set before the palette, because the palette change is what makes the view
    // pick its colours again. The expected colour is also asked for anew in each comparison.
    VelCoreResources::setAppearance(Appearance::dark);
    view.setPalette(ComponentTest::schemePalette());
    EXPECT_EQ(textColor(), Theme::neutral()) << "the title is drawn in the dark scheme's text colour";
    // The appearance is global and would outlive this view, so it is put back before the test
    // ends.
    VelCoreResources::setAppearance(std::nullopt);
    view.setPalette(QPalette());
    EXPECT_EQ(textColor(), Theme::neutral());
}

} // namespace

namespace {

// An edit that reaches the store from elsewhere (another device's, through
// the cloud) while the editor is open shows in the fields the user is not
// typing in, and the keystrokes after it save only the field typed in: the
// editor once kept showing the old text and wrote it back with the next key.
TEST_F(EditTaskViewTest, AnEditStoredElsewhereShowsInTheFieldsNotTypedInAndIsKept)
{
    // Typing is split in two, " ty" before the foreign edit and "ped" after it, so the expected
    // text of the typed field ends in "typed".
    struct Case {
        const char* typedIn;
        const char* arrivingTitle;
        const char* arrivingNotes;
        const char* title; // shown and stored in the end
        const char* notes;
    };
    const Case cases[] = {
        {"title", "Title", "Notes from B", "Title typed", "Notes from B"},
        {"notes", "Title from B", "Notes", "Title from B", "Notes typed"},
        {"title", "Title from B", "Notes", "Title typed", "Notes"}, // the typist's text wins
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        // Gives A0, A1 and A2, so no case meets a record or a queued save of another.
        const QString id = QStringLiteral("A%1").arg(n++);
        TaskDo task = placed(id, "S", 0);
        task.title = "Title";
        task.notes = "Notes";
        store({task});
        auto store = editor(task);
        EditTaskView view(store);
        ASSERT_TRUE(showActive(view));
        const bool typingTitle = QLatin1String(c.typedIn) == QLatin1String("title");
        QPlainTextEdit* input = (typingTitle ? view.titleField() : view.notesField())->input();
        input->setFocus();
        input->moveCursor(QTextCursor::End);
        QTest::keyClicks(input, " ty");
        // The queue must be empty before the foreign edit is made. Otherwise a late save of " ty"
        // could overwrite it, and the fetch below could return the text from before the typing.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return TaskSaveQueue::shared().waiting(id) == 0; }));

        TaskDo arriving = *wait(db->fetchTask(id));
        // In the first case this puts the stored title back to "Title" although the editor already
        // saved "Title ty". The field must nevertheless keep showing the typed text.
        arriving.title = c.arrivingTitle;
        arriving.notes = c.arrivingNotes;
        // The deadline is touched by no keystroke, so its row shows that the foreign edit has
        // reached the view. The text fields are compared after that.
        arriving.deadline = now.addingTimeInterval(2 * 86400);
        wait(manager.taskDB.saveTaskFromCloud(arriving));
        const QString deadline = DateHelpers::relativeDayLabel(arriving.deadline->toQDateTime());
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return view.row("Deadline") && view.row("Deadline")->shownText() == deadline;
        })) << "a row follows";
        if (typingTitle)
            EXPECT_EQ(view.notesField()->text(), c.arrivingNotes);
        else
            EXPECT_EQ(view.titleField()->text(), c.arrivingTitle);
        EXPECT_EQ(input->toPlainText(), typingTitle ? "Title ty" : "Notes ty") << "the field typed in is left alone";

        QTest::keyClicks(input, "ped");
        // All three fields are checked in one read: the typed text must win in its own field,
        // while the other text and the deadline must survive the save caused by "ped".
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            const TaskDo stored = *wait(db->fetchTask(id));
            return stored.title == c.title && stored.notes == c.notes && stored.deadline == arriving.deadline;
        })) << wait(db->fetchTask(id))->title.toStdString() << " / " << wait(db->fetchTask(id))->notes.toStdString();
        EXPECT_EQ(view.titleField()->text(), c.title);
        EXPECT_EQ(view.notesField()->text(), c.notes);
    }
}

} // namespace
