/*
 * Checks which notification requests are pending after the Today feature's task reminders are
 * scheduled. Each test stores tasks, puts some requests in the notification centre by hand, runs
 * pass() and compares the sorted identifiers. A request belongs to a task when its identifier
 * equals the task's id, so "daySummary", which matches no task, has to survive a pass. Reminder
 * times are counted from the fixture's fixed `now`, which is also the clock the pass reads.
 */
#include "TodayTestSupport.h"

using namespace TodayTest;

namespace {

class TodayRemindersTest : public TodayFixture {
protected:
    void pass()
    {
        DataManager m = manager;
        auto clock = [this] { return now; };
        // Blocks until scheduling is done, so the centre can be read straight after.
        wait(TodayFeature::scheduleTaskReminders(m.taskDB, notifications.center, clock, zone));
    }
    QStringList pendingIds() const
    {
        QStringList ids;
        for (const NotificationRequest& request : center->pendingNotificationRequests())
            ids.append(request.identifier);
        // Expected lists are written alphabetically, so the centre's own order does not matter.
        ids.sort();
        return ids;
    }
    static NotificationRequest otherRequest(const QString& id)
    {
        NotificationRequest request;
        request.identifier = id;
        request.content.title = "Your day";
        request.trigger = NotificationTrigger::matching(QDateTime(QDate(2030, 1, 1), QTime(8, 0)));
        return request;
    }
    TaskDo reminded(const QString& id, std::optional<Date> reminder, const QString& project = "inbox")
    {
        TaskDo task = placed(id, project, 0, project);
        task.title = "Call " + id;
        task.reminder = reminder;
        return task;
    }
};

TEST_F(TodayRemindersTest, OneRequestPerOpenTaskWhoseReminderLiesAheadOthersRequestsStay)
{
    wait(db->addProject(Build::project("P")));
    store({
        reminded("tomorrow", at(1, 9, 5).addingTimeInterval(42)), // seconds play no part
        reminded("inAWeek", at(9, 18, 30)),
        reminded("now", now),
        reminded("pastMinute", now.addingTimeInterval(-60)),
        reminded("none", std::nullopt),
        reminded("done", at(1, 10, 0), "completed"),
        reminded("trashed", at(1, 10, 0), "deleted"),
        reminded("inProject", at(0, 23, 59), "P"),
    });
    center->add(otherRequest("daySummary"));
    center->add(otherRequest("pastMinute")); // a stale reminder of a task whose time has gone

    pass();
    // Three of the eight tasks keep a request. A reminder equal to the clock, as in "now", already
    // counts as past, and the stale "pastMinute" request is removed.
    EXPECT_EQ(pendingIds(), (QStringList{"daySummary", "inAWeek", "inProject", "tomorrow"}));
    NotificationRequest request;
    for (const NotificationRequest& r : center->pendingNotificationRequests())
        if (r.identifier == "tomorrow")
            request = r;
    EXPECT_EQ(request.content.title, "Call tomorrow");
    EXPECT_EQ(request.content.body, "Tomorrow, 09:05.") << "the reminder's own day, not always today";
    EXPECT_EQ(request.content.interruptionLevel, InterruptionLevel::timeSensitive);
    // The trigger falls on 09:05:00, without the 42 seconds of the stored reminder.
    EXPECT_EQ(request.trigger.moment(zone), at(1, 9, 5).toQDateTime(zone));
    for (const NotificationRequest& r : center->pendingNotificationRequests()) {
        if (r.identifier == "inProject") {
            EXPECT_EQ(r.content.body, "Today, 23:59.");
        }
        if (r.identifier == "inAWeek") {
            EXPECT_FALSE(r.content.body->startsWith("Today")) << r.content.body->toStdString();
        }
    }

    // A second pass leaves the same set.
    pass();
    EXPECT_EQ(pendingIds(), (QStringList{"daySummary", "inAWeek", "inProject", "tomorrow"}));
}

TEST_F(TodayRemindersTest, AFailedFetchLeavesEveryPendingRequest)
{
    store({reminded("A", at(1, 9, 0))});
    center->add(otherRequest("daySummary"));
    // Shares its id with the stored task, so a pass that cleared old reminders before fetching
    // would lose it.
    center->add(otherRequest("A"));
    // The store's table is gone: the fetch fails before anything is removed.
    sqlite3* handle = nullptr;
    // Opens a second connection to the store's file. The UTF-8 temporary lives until the call
    // returns, so its pointer stays valid.
    ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "ALTER TABLE SDTaskDo RENAME TO SDTaskDoGone", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    pass();
    EXPECT_EQ(pendingIds(), (QStringList{"A", "daySummary"}));
}

} // namespace
