/*
 * Runs the Today page in a window and works it as a user would, with clicks, drags and typing,
 * then checks widgets, shared keys and the calendar file. Selections are made through the shared
 * keys, and the page opens or closes its panels in response. Most of this happens over several
 * turns of the event loop, so outcomes are polled. Where nothing is supposed to happen, a few
 * turns are run before the check. File writes pass through a queue, and a test lets it empty
 * before relying on what is stored.
 */
#include "TodayHostedViewsFixture.h"

#include <gtest/gtest.h>

using namespace TodayTest;
using F = TodayFeature;
using namespace TodayHostedViews;

namespace {

TEST_F(TodayHostedViewsTest, AnEventSelectedAloneOpensItsEditorWhichWritesToTheCalendarAndGoesOnClose)
{
    QWidget window;
    TodayView* view = open(window);
    EXPECT_FALSE(view->eventEditor());
    // Measured while no panel is open, as the base for the narrowing checked below.
    const int contentWidth = view->contentColumn()->width();

    SharedKey::selectedEvents().set(QStringList{meetingEntry()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() && view->eventEditor()->isVisible(); }));
    EventEditorView* editor = view->eventEditor();
    EXPECT_EQ(editor->titleField()->text(), "Meeting");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->contentColumn()->width() == contentWidth - TodayView::kEditorWidth; }))
        << "the cards keep clear of the panel";
    // QRect::right() is the last column inside the rectangle: in a page 1200 wide, a panel that
    // reaches the edge ends at 1199.
    EXPECT_EQ(editor->geometry().right(), view->width() - 1) << "the panel stands at the trailing edge";
    EXPECT_GE(editor->width(), TodayView::kEditorWidth);

    // An edit is written to the event's file.
    ASSERT_TRUE(typeTitle(editor, QStringLiteral("Planning")));

    // A click on the panel's empty space is no click on the page.
    QWidget* details = editor->detailsColumn();
    QTest::mouseClick(details, Qt::LeftButton, {}, QPoint(details->width() / 2, details->height() - 4));
    // A wrong close would come through the event loop, and an outcome of no change gives nothing
    // to wait for, so a few turns are run before looking.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    // Compares the pointers, so a panel that was closed and built again would fail too.
    EXPECT_EQ(view->eventEditor(), editor);
    EXPECT_FALSE(SharedKey::selectedEvents().value().isEmpty());

    // A click on the page beside the panel closes it.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() == nullptr; }));
    EXPECT_TRUE(SharedKey::selectedEvents().value().isEmpty());
    // The column is waited for separately, as it may still be visible when the editor is already
    // gone.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->editorColumn()->isVisible(); }));
    // The title's write must have left the queue before the same event is opened again for the
    // pictures.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return EventCalendarWrites::queue().waiting(meetingEntry()) == 0; }, 5000));

    const QString meeting = meetingEntry();
    // The selection is made inside the callback because each picture has a page of its own, and
    // the selection is cleared after each one.
    screenshots(QStringLiteral("TodayEventEditor"), [meeting] { SharedKey::selectedEvents().set(QStringList{meeting}); },
                [](TodayView* v) { return v->eventEditor() && v->eventEditor()->isVisible(); });
}

// The open editor follows its event when the timeline resizes it, and a later
// edit in the editor writes no stale times back.
TEST_F(TodayHostedViewsTest, TheOpenEventEditorShowsTheTimesOfAResizeInTheTimelineAndKeepsThem)
{
    QWidget window;
    TodayView* view = open(window);
    const QString meeting = meetingEntry();
    SharedKey::selectedEvents().set(QStringList{meeting});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() && view->eventEditor()->isVisible(); }));
    EventEditorView* editor = view->eventEditor();
    // The old end has to be on show before the drag, so that 11:30 afterwards is a change made by
    // it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->timeSelector()->endTimeText() == "11:00"; }));

    DayGridSurface* grid = view->timeline()->grid();
    // Starts out empty and stays so until the meeting's block has been laid out, which is what the
    // wait below tests for.
    QRectF block;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // Item rectangles are relative to their column. Shifting by the column's left edge gives
        // grid coordinates, which the mouse events need.
        for (const auto& item : grid->column(0).blocks->items())
            if (item.id == meeting)
                block = item.rect.translated(grid->columnRect(0).left(), 0);
        return !block.isEmpty();
    }));
    // One pixel inside the lower edge, so the press lands on the block's end and not on the grid
    // below it.
    const QPoint bottom(int(block.center().x()), int(block.bottom()) - 1);
    // With an hour 60 high this is 31. The press is one pixel above the edge, so moving down 31
    // ends 30 below it, which is half an hour later: 11:00 becomes 11:30.
    const int half = int(grid->hourHeight() / 2) + 1;
    // Scrolls to the release point with a vertical margin of 80, which also brings the press
    // point, about 31 higher, into view. Scrolling has to be done before the press.
    view->timeline()->scrollArea()->ensureVisible(bottom.x(), bottom.y() + half, 10, 80);
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, bottom);
    // Moves down in steps instead of one jump, and the last move is already at the release point.
    for (int dy : {5, 12, 20, half})
        QTest::mouseMove(grid, bottom + QPoint(0, dy));
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, bottom + QPoint(0, half));
    const Date later = at(0, 11, 30);
    // Reads the end from the calendar, not from the editor. A missing occurrence gives a default
    // Date, which differs from the expected one, so polling simply goes on.
    auto storedEnd = [&] {
        const std::optional<SystemEvent> stored = awaitTask(control->occurrence(QStringLiteral("home/m"), now));
        return stored ? stored->endDate : Date();
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedEnd() == later; }, 5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->timeSelector()->endTimeText() == "11:30"; }))
        << editor->timeSelector()->endTimeText().toStdString();
    EXPECT_EQ(editor->timeSelector()->startTimeText(), "10:00");
    EXPECT_TRUE(editor->timeSelector()->isStartTimeValid());
    EXPECT_TRUE(editor->timeSelector()->isEndTimeValid());
    EXPECT_EQ(view->eventEditor(), editor) << "the same panel stays open";

    // A title typed afterwards is written with the new times, not the old ones.
    ASSERT_TRUE(typeTitle(editor, QStringLiteral("Planning")));
    // A write still waiting could put the old end back after the check, so the end is read only
    // once the queue is empty.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return EventCalendarWrites::queue().waiting(meeting) == 0; }, 5000));
    EXPECT_EQ(storedEnd(), later);
    EXPECT_EQ(editor->timeSelector()->endTimeText(), "11:30");

    // Moved past its old end (as a drop on the timeline saves it): both fields follow and stay valid.
    std::optional<SystemEvent> moved = awaitTask(control->occurrence(QStringLiteral("home/m"), now));
    ASSERT_TRUE(moved);
    // Built on a fresh read, so the new title is kept and only the times differ. The new start,
    // 12:00, lies after the old end, 11:30: a start field checked against the old end would turn
    // invalid.
    moved->startDate = at(0, 12, 0);
    moved->endDate = at(0, 13, 30);
    ASSERT_TRUE(awaitTask(control->saveEvent(*moved, SystemEventSpan::thisEvent)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->timeSelector()->startTimeText() == "12:00"; }));
    EXPECT_EQ(editor->timeSelector()->endTimeText(), "13:30");
    EXPECT_TRUE(editor->timeSelector()->isStartTimeValid());
    EXPECT_TRUE(editor->timeSelector()->isEndTimeValid());
    EXPECT_EQ(view->store()->eventEditorState->event.title, "Planning");
}

TEST_F(TodayHostedViewsTest, TheTaskEditorTakesThePlaceOfAnOpenEventEditor)
{
    TaskDo water = placed("water", "inbox", 0, "inbox");
    water.title = "Water the tomatoes";
    water.startDate = now;
    store({water});
    QWidget window;
    TodayView* view = open(window);
    SharedKey::selectedEvents().set(QStringList{meetingEntry()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() != nullptr; }));
    // The event selection is left as it is, so both an event and a task are selected from here on.
    SharedKey::selectedTasks().set(QStringList{"water"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() != nullptr && view->eventEditor() == nullptr; }))
        << "with both open only the task editor shows";
    EditTaskView* taskEditor = view->taskEditor();
    QTest::mouseClick(taskEditor, Qt::LeftButton, {}, QPoint(taskEditor->width() / 2, taskEditor->height() - 4));
    // As with the event editor, the turns give a wrong close time to happen before the panel is
    // checked.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(view->taskEditor(), taskEditor) << "a click on the panel's empty space keeps it";
    EXPECT_EQ(SharedKey::selectedTasks().value(), QStringList{"water"});
    // Only the task selection is emptied. The event was never deselected, so its editor has a
    // reason to return.
    SharedKey::selectedTasks().set(QStringList{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() == nullptr && view->eventEditor() != nullptr; }))
        << "the event editor is back while its event stays selected";
}

TEST_F(TodayHostedViewsTest, TheTimelineIsThePlannersDayColumnForTodayOnTheTodayState)
{
    QWidget window;
    TodayView* view = open(window);
    PlannerDayView* timeline = view->timeline();
    ASSERT_TRUE(timeline);
    EXPECT_TRUE(view->timelineSlot()->isAncestorOf(timeline));
    EXPECT_TRUE(timeline->isVisible());
    EXPECT_TRUE(timeline->titleText().isEmpty()) << "the card's title stands in for the date title";
    ASSERT_EQ(timeline->grid()->columnCount(), 1);
    const QDate today = now.toQDateTime(zone).date();
    // Compares calendar dates in the test's zone and not instants, because the state's day may
    // carry a time of day.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return timeline->store()->plannerDayEventsState.day.toQDateTime(zone).date() == today; }));
    EXPECT_EQ(timeline->grid()->column(0).day.toQDateTime(zone).date(), today);

    // A click on the grid's background reaches the day column held in the Today state.
    DayGridSurface* grid = timeline->grid();
    timeline->scrollArea()->ensureVisible(0, 0);
    const QRectF column = grid->columnRect(0);
    // With an hour 60 high, y is 3 * 60 + 10 = 190, which is 03:10. The meeting begins at 10:00,
    // far below, so the click meets only background.
    const QPoint point(int(column.center().x()), int(grid->hourHeight() * 3 + 10));
    QTest::mouseClick(grid, Qt::LeftButton, {}, point);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->store()->plannerDayState.plannerDayEventsState.isSelected; }));

    // No preparation is passed, and screenshots skips an empty one: the page shows its timeline
    // without any selection.
    screenshots(QStringLiteral("TodayTimeline"), {}, [&](TodayView* v) {
        return v->timeline()->store()->plannerDayEventsState.day.toQDateTime(zone).date() == today;
    });
}

// An event from 23:00 yesterday to 02:00 today shows its part on the
// timeline: from the top of the day to 02:00.
TEST_F(TodayHostedViewsTest, TheTimelineShowsTheMorningPartOfAnEventBegunYesterday)
{
    const QDate today = now.toQDateTime(zone).date();
    CalendarFixtures::writeFile(home + QStringLiteral("/night.ics"),
                                CalendarFixtures::ics(QStringLiteral("BEGIN:VEVENT\nUID:night\nSUMMARY:Night shift\n"
                                                                     "DTSTART;TZID=%1:%2T230000\nDTEND;TZID=%1:%3T020000\nEND:VEVENT")
                                                          .arg(zone.id(), today.addDays(-1).toString(QStringLiteral("yyyyMMdd")),
                                                               today.toString(QStringLiteral("yyyyMMdd")))));
    // SetUp has already read the folder, so the file added here needs a second read before the
    // page opens.
    awaitTask(control->refreshEvents({now}));
    QWidget window;
    TodayView* view = open(window);
    DayGridSurface* grid = view->timeline()->grid();
    std::optional<QRectF> night;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& item : grid->column(0).blocks->items())
            if (item.title == QStringLiteral("Night shift"))
                night = item.rect;
        return night.has_value();
    }));
    // The block starts at minute 0, give or take the pixel of space above it. With an hour 60 high
    // its height is 2 * 60 - 2 = 118, while the whole three-hour event would give 178.
    EXPECT_NEAR(night->top(), PlannerGeometry::minuteY(0, grid->hourHeight()) + 1, 1);
    EXPECT_NEAR(night->height(), 2 * grid->hourHeight() - 2, 0.5);
}

// The timeline lays its items out again for changes of tasks with a time of day (edited, timed,
// untimed) and keeps them through edits of the others.
TEST_F(TodayHostedViewsTest, TheTimelineFollowsTheTasksWithATimeOfDay)
{
    TaskDo write = placed("write", "inbox", 0, "inbox");
    write.title = "Write";
    write.startDate = at(0, 14, 0);
    write.startDateIncludesTime = true;
    write.endDate = at(0, 15, 0);
    write.endDateIncludesTime = true;
    TaskDo water = placed("water", "inbox", 1, "inbox");
    water.title = "Water";
    // Has an hour in its date but no startDateIncludesTime, so it counts as a task without a time
    // and is absent from the first expected list.
    water.startDate = at(0, 12, 0);
    // The other task is held back, so that the first step can add it.
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>{water});
    QWidget window;
    TodayView* view = open(window);
    DayGridSurface* grid = view->timeline()->grid();
    auto titles = [&] {
        QStringList out;
        for (const auto& item : grid->column(0).blocks->items())
            out.append(item.title);
        // Sorted so that the order of the blocks plays no part. The expected lists below are
        // therefore alphabetical.
        out.sort();
        return out;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return titles() == QStringList{"Meeting"}; })) << titles().join(", ").toStdString();
    // Edits the task in place and then turns the event loop. The turn matters for the step that
    // expects no change: its expected titles are already showing, so the poll would pass at once,
    // before a wrong layout could appear.
    auto change = [](const QString& id, const std::function<void(TaskDo&)>& edit) {
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) { tasks.update(id, edit); });
        QApplication::processEvents();
    };
    struct Step {
        const char* name;
        std::function<void()> apply;
        QStringList shown;
    };
    // The steps build on each other and must run in this order: each expected list is the result
    // of all the changes up to that point.
    const QList<Step> steps = {
        {"a timed task added", [&] { SharedKey::allTasks().withLock([&](auto& tasks) { tasks.set(write); }); },
         {"Meeting", "Write"}},
        {"its title edited", [&] { change("write", [](TaskDo& t) { t.title = "Write up"; }); }, {"Meeting", "Write up"}},
        {"a task without a time edited", [&] { change("water", [](TaskDo& t) { t.title = "Water more"; }); },
         {"Meeting", "Write up"}},
        {"the timed task loses its time", [&] { change("write", [](TaskDo& t) { t.startDateIncludesTime = false; }); },
         {"Meeting"}},
        {"the other one gets a time", [&] {
             // The start is already at 12:00, so it takes only the flag and an end at 12:30 to
             // give the task a block. The other task kept its end when it lost its time, which is
             // why the last step sets nothing but its flag.
             change("water", [&](TaskDo& t) {
                 t.startDateIncludesTime = true;
                 t.endDate = at(0, 12, 30);
             });
         }, {"Meeting", "Water more"}},
        {"the first one gets its time back", [&] { change("write", [](TaskDo& t) { t.startDateIncludesTime = true; }); },
         {"Meeting", "Water more", "Write up"}},
    };
    for (const Step& step : steps) {
        step.apply();
        // The steps share this one check, so the message carries the step's name and the titles
        // actually shown.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return titles() == step.shown; }))
            << step.name << ": " << titles().join(", ").toStdString();
    }
}

TEST_F(TodayHostedViewsTest, TheGreetingComesFromTheAssistantsTablesForTheHourAndDate)
{
    struct Case {
        int month, day, hour;
        QString expected;
    };
    // The name comes from the nickname set in SetUp, and the texts are compared exactly, down to
    // the exclamation mark that only the first one has.
    const Case cases[] = {
        {10, 31, 15, "Trick or Treat, Ada!"},
        {12, 25, 9, "Merry Christmas, Ada"},
    };
    for (const Case& c : cases) {
        // The hour is meant in the test's zone, so 15 is three in the afternoon there, whatever
        // zone the machine is in.
        const Date at = Date::fromQDateTime(QDateTime(QDate(2026, c.month, c.day), QTime(c.hour, 0), zone));
        // The date is overridden only while the view is being built. The label is read straight
        // afterwards with no turn of the event loop, so the constructor must already have set the
        // greeting.
        auto* view = arch::withDependencies([at](arch::DependencyValues& d) { d.set<arch::DateProvider>([at] { return at; }); },
                                            [&] { return new TodayView(hostedStore()); });
        EXPECT_EQ(view->greetingLabel()->text(), c.expected);
        // The view has no parent to delete it, and each case needs one built under its own date.
        delete view;
    }
}

} // namespace
