/*
 * Runs the task editor's store against a database and a recording notification center, and checks
 * that the state shown, the task stored and the reminder scheduled agree. Each fixture test stores
 * its tasks, opens an editor on one and sends it actions. Saves go through a queue behind those
 * actions, so a test settles or waits on a condition before it reads the stored task. Dates are
 * built from the injected clock and time zone. The last test calls the feature's static helpers
 * with a fixed moment.
 */
#include "TaskTestSupport.h"

#include "Notifications/NotificationManager.h"
#include "Tasks/Editor/TaskEditorFeature.h"
#include "Tasks/Editor/TaskSaveQueue.h"

using namespace TaskTest;
using F = TaskEditorFeature;

namespace {

class TaskEditorTest : public StoreFixture {
protected:
    const Date now = arch::dependency<arch::DateProvider>()();
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    RecordingNotificationCenter* center = notifications.center.get();

    void SetUp() override
    {
        wait(db->addProject(Build::project("P")));
        wait(db->addProject(Build::project("Q")));
        wait(db->addSection(Build::section("S", "P")));
    }

    // Steps by calendar days in the zone and then sets the wall-clock time, instead of adding
    // hours to now. So at(1, 9, 30) is 09:30 tomorrow whatever the hour is now, and also across a
    // clock change.
    Date at(int dayOffset, int hour, int minute) const
    {
        const QDate day = now.toQDateTime(zone).date().addDays(dayOffset);
        return Date::fromQDateTime(QDateTime(day, QTime(hour, minute), zone));
    }

    arch::Store<F> editor(const TaskDo& task)
    {
        // The closure takes its own copy of the manager, so it does not depend on the fixture's
        // this.
        DataManager m = manager;
        return arch::Store<F>(F::State(now, std::nullopt, task.id, false, std::nullopt, QString(), now, task),
                              [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    }
    TaskDo stored(const QString& id = "A") { return *wait(db->fetchTask(id)); }
    // Every save of the task has run.
    void settle(const QString& id = "A")
    {
        // Events run first so that work the actions posted can reach the queue; only then does a
        // count of zero mean the saves are through. The last round of events lets in what the
        // saves posted to this thread. A failed ASSERT leaves only this helper, and the test goes
        // on.
        QCoreApplication::processEvents();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return TaskSaveQueue::shared().waiting(id) == 0; }));
        StoreTest::wait(db->save()); // the actor has done everything queued before
        QCoreApplication::processEvents();
    }
    std::optional<NotificationRequest> pending(const QString& id = "A") const
    {
        for (const NotificationRequest& request : center->pendingNotificationRequests())
            if (request.identifier == id)
                return request;
        return std::nullopt;
    }
};

TEST_F(TaskEditorTest, ABurstOfKeystrokesEndsWithTheLastTextAndLosesNoOtherEdit)
{
    TaskDo task = placed("A", "S", 0);
    task.deadline = at(2, 12, 0);
    store({task});
    auto store = editor(task);
    // Each text is the first i % 8 + 1 letters followed by i. For the last one, i = 49, that is 49
    // % 8 + 1 = 2 letters, so the title must end as Bu49.
    for (int i = 0; i < 50; ++i)
        store.send(VEL_BINDING(F::State, task.title, QStringLiteral("Buy milk").left(i % 8 + 1) + QString::number(i)));
    // Sent without a settle in between, while title saves may still be waiting, so both edits must
    // survive whatever those saves write.
    store.send(F::ClearDeadlineButtonTapped{});
    store.send(VEL_BINDING(F::State, task.notes, QStringLiteral("two litres")));
    settle();
    EXPECT_EQ(stored().title, "Bu49");
    EXPECT_EQ(stored().notes, "two litres");
    EXPECT_FALSE(stored().deadline.has_value()) << "a later save must not write back the old deadline";
    EXPECT_EQ(SharedKey::allTasks()->byId("A")->title, "Bu49");
}

TEST_F(TaskEditorTest, APickedMovedAndClearedReminderReplacesOrRemovesTheNotification)
{
    TaskDo task = placed("A", "S", 0);
    task.title = "Call mum";
    task.startDate = at(1, 8, 0);
    task.endDate = at(1, 9, 0);
    task.startDateIncludesTime = true;
    store({task});
    auto store = editor(task);

    store.send(F::ReminderButtonTapped{});
    ASSERT_EQ(store->focusedField, EditorField::reminder);
    // TimeSelected names no field: the focus set by the button decides that the time goes to the
    // reminder, and choosing it gives the focus up.
    store.send(F::TimeSelected{at(1, 9, 30)});
    EXPECT_EQ(store->reminderString, "09:30");
    EXPECT_FALSE(store->focusedField.has_value());
    settle();
    EXPECT_EQ(stored().reminder, at(1, 9, 30));
    ASSERT_TRUE(pending());
    EXPECT_EQ(pending()->trigger.moment(zone), at(1, 9, 30).toQDateTime(zone));
    EXPECT_EQ(center->requests().first().content.body, "Tomorrow, 09:30.") << "the body names the reminder's day";
    EXPECT_EQ(pending()->content.body, "Tomorrow, 09:30.") << "the store's save scheduled it again with the same body";

    // A new start day moves the reminder, its notification and the end with it.
    store.send(F::StartDateButtonTapped{});
    // The start goes from day 1 to day 4, so the reminder and the end each move three days and
    // keep their times, 09:30 and 09:00.
    store.send(F::DateSelected{at(4, 8, 0), std::nullopt});
    EXPECT_EQ(store->task.reminder, at(4, 9, 30));
    EXPECT_EQ(store->task.endDate, at(4, 9, 0)) << "the end keeps its distance";
    settle();
    EXPECT_EQ(stored().reminder, at(4, 9, 30)) << "stored, not only shown";
    EXPECT_EQ(stored().endDate, at(4, 9, 0));
    ASSERT_TRUE(pending());
    EXPECT_EQ(pending()->trigger.moment(zone), at(4, 9, 30).toQDateTime(zone));
    // The store's save schedules the reminder once more after the editor does, so the editor's own
    // request is the last but one. Day 4 is past tomorrow, so the body names the weekday.
    const QString body = *center->requests().at(center->requests().size() - 2).content.body;
    EXPECT_EQ(body, at(4, 9, 30).toQDateTime(zone).toString("ddd") + ", 09:30.");

    store.send(F::ClearReminderButtonTapped{});
    settle();
    EXPECT_FALSE(pending()) << "a cleared reminder does not fire";
    EXPECT_FALSE(stored().reminder.has_value());
    EXPECT_TRUE(store->reminderString.isEmpty());
}

TEST_F(TaskEditorTest, MovingTheStartTimeMovesTheEndAndCustomKeepsTheRepetition)
{
    TaskDo task = placed("A", "S", 0);
    task.startDate = at(1, 8, 0);
    task.endDate = at(1, 9, 30);
    task.startDateIncludesTime = task.endDateIncludesTime = true;
    store({task});
    auto store = editor(task);
    EXPECT_EQ(store->startTimeString, "08:00");
    EXPECT_EQ(store->endTimeString, "09:30");

    store.send(F::SetFocusedField{EditorField::startTime});
    // The start goes from 08:00 to 10:15, 2 h 15 min later, so the end goes from 09:30 to 11:45.
    store.send(F::TimeSelected{at(-20, 10, 15)}); // only the time of day counts
    EXPECT_EQ(store->task.startDate, at(1, 10, 15));
    EXPECT_EQ(store->task.endDate, at(1, 11, 45));
    EXPECT_EQ(store->endTimeString, "11:45");
    settle();
    EXPECT_EQ(stored().endDate, at(1, 11, 45));

    store.send(F::RecurrenceButtonTapped{});
    ASSERT_TRUE(store->recurrenceSelectionState);
    store.send(F::RecurrenceSelectionAction{RecurrenceSelectionFeature::IntervalButtonTapped{"Weekly"}});
    settle();
    ASSERT_TRUE(stored().recurrence);
    EXPECT_EQ(stored().recurrence->type, RecurrenceType::weekly);
    EXPECT_FALSE(stored().startDate.has_value());
    // The reference for the next choice. F::recurrence gives nothing for Custom..., so taking its
    // result as it is would wipe the weekly repetition.
    const TaskDo weekly = stored();
    store.send(F::RecurrenceSelectionAction{RecurrenceSelectionFeature::IntervalButtonTapped{"Custom..."}});
    settle();
    EXPECT_EQ(store->task.recurrence, weekly.recurrence) << "Custom... keeps the repetition";
    EXPECT_EQ(stored().recurrence, weekly.recurrence);
    EXPECT_EQ(store->recurrenceSelectionState->selectedInterval, "Custom...");
}

TEST_F(TaskEditorTest, SwitchingTaskClearsThePreviousTextsAndMovingAndDeletingFollowTheStore)
{
    TaskDo a = placed("A", "S", 0);
    a.startDate = at(1, 8, 0);
    a.startDateIncludesTime = a.endDateIncludesTime = true;
    a.endDate = at(1, 9, 0);
    a.reminder = at(1, 7, 45);
    TaskDo b = placed("B", "S", 1);
    store({a, b});
    auto store = editor(a);
    store.send(F::UpdateReminderString{});
    ASSERT_EQ(store->reminderString, "07:45");

    store.send(F::UpdateEditor{"B", b});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->id == "B"; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->startTimeString.isEmpty());
    EXPECT_TRUE(store->endTimeString.isEmpty());
    EXPECT_TRUE(store->reminderString.isEmpty()) << "no text of A on B";

    // A title typed now is B's.
    store.send(VEL_BINDING(F::State, task.title, QStringLiteral("For B")));
    // Waits on B's queue, as saves are counted per task id. The unchanged title of A shows that
    // the save went under the new id.
    settle("B");
    EXPECT_EQ(stored("B").title, "For B");
    EXPECT_EQ(stored("A").title, a.title);

    store.send(F::ProjectFieldPressed{});
    ASSERT_TRUE(store->projectSelectionState);
    EXPECT_EQ(store->projectSelectionState->selectedProjectID, "P");
    store.send(F::ProjectSelectionAction{ProjectSelectionFeature::ProjectSelectionButtonAction{"Q"}});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->task.projectID == "Q"; }));
    EXPECT_EQ(stored("B").projectID, "Q");

    // B is picked so that the deletion has a selection to clear. That happens within send, while
    // the move to the project "deleted" is a write and is waited for; the task itself stays and
    // can still be fetched.
    SharedKey::selectedTasks().set({"B"});
    store.send(F::DeleteButtonTapped{});
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored("B").projectID == "deleted"; }));
}

TEST(TaskEditorRoutines, ReminderBodiesAndRecurrenceChoices)
{
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    // 4 March 2026 is a Wednesday: three days on is named Sat, and thirty days on is 3 April,
    // written day first as 03/04.
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0), zone);
    auto on = [&](int days, int h, int m) {
        return Date::fromQDateTime(QDateTime(now.date().addDays(days), QTime(h, m), zone));
    };
    const Date current = Date::fromQDateTime(now);
    EXPECT_EQ(F::reminderBody(on(0, 18, 5), current), "Today, 18:05.");
    EXPECT_EQ(F::reminderBody(on(1, 7, 0), current), "Tomorrow, 07:00.");
    EXPECT_EQ(F::reminderBody(on(3, 7, 0), current), "Sat, 07:00.");
    EXPECT_EQ(F::reminderBody(on(30, 7, 0), current), "03/04, 07:00.");

    EXPECT_EQ(F::recurrence("Weekly", current)->type, RecurrenceType::weekly);
    // The name is matched without regard to case, and a missing date is accepted. Custom... and an
    // unknown name both give no recurrence.
    EXPECT_EQ(F::recurrence("DAILY", std::nullopt)->periodicity, 1);
    EXPECT_FALSE(F::recurrence("Custom...", current));
    EXPECT_FALSE(F::recurrence("fortnightly", current));
}

} // namespace
