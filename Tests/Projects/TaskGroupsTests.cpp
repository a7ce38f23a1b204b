/*
 * Checks how completed tasks are filtered and cut into titled groups, with dates and the current
 * moment fixed in the tests so that the real clock plays no part. The helpers turn short strings
 * into tasks, run the grouping in a Berlin calendar and reduce the result to titles and ids. One
 * table drives the edges of weeks, months and years; the other tests cover the filter that picks
 * the tasks and the language of month titles.
 */
#include "Data/Cases/Builders.h"

#include "Projects/ProjectFeature/TaskGroups.h"

#include <gtest/gtest.h>

namespace {

// The ids stand in the order the group holds them, so a wrong sort fails a case just as a wrong
// title does.
struct Expected {
    QString title;
    QStringList ids;
    bool operator==(const Expected&) const = default;
};

// Lets GoogleTest print a failed group readably, such as "This Week: b,a,c".
std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    return out << e.title.toStdString() << ": " << e.ids.join(",").toStdString();
}

arch::CalendarValue calendar(int firstWeekday)
{
    // Zone and locale are fixed, so neither the limits of a day nor the month names depend on the
    // machine.
    return arch::CalendarValue{QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedStates),
                               firstWeekday};
}


// The text is read by position: in "2026-03-17T09:00" left(10) takes the date and mid(11, 5) the
// time, passing over the T at index 10. Without a value completionDate stays as the builder left
// it, which the tests use as a task with no date.
TaskDo finished(const QString& id, std::optional<QString> when)
{
    TaskDo task = Build::task(id, "completed");
    task.done = true;
    if (when)
        task.completionDate = Date::fromQDateTime(QDateTime(QDate::fromString(when->left(10), Qt::ISODate),
                                                            QTime::fromString(when->mid(11, 5), "HH:mm"),
                                                            QTimeZone("Europe/Berlin")));
    return task;
}

QList<Expected> grouped(const QList<TaskDo>& tasks, const QString& now, int firstWeekday = 2)
{
    // Must be the zone that finished() and calendar() use; otherwise a time near midnight could
    // land in another day, week or month.
    const QDateTime moment(QDate::fromString(now.left(10), Qt::ISODate), QTime::fromString(now.mid(11, 5), "HH:mm"),
                           QTimeZone("Europe/Berlin"));
    QList<Expected> out;
    for (const TaskGroup& group : TaskGroups::taskGroups(tasks, Date::fromQDateTime(moment), calendar(firstWeekday))) {
        QStringList ids;
        for (const TaskDo& task : group.tasks)
            ids.append(task.id);
        out.append({group.title, ids});
    }
    return out;
}

TEST(CompletedHistory, GroupsAtTheEdgesOfWeeksMonthsAndYears)
{
    struct Case {
        const char* name;
        QString now;
        int firstWeekday; // 1 = Sunday, 2 = Monday
        QList<TaskDo> tasks;
        QList<Expected> expected;
    };
    // The week wins over the month, and month with year is the last resort. On Thursday 2 April
    // 2026, 31 March lies in the week begun on 30 March, so it is "This Week" although its month
    // is over. On Monday 1 June, 31 May misses both and becomes "May 2026". The order b, a, c
    // needs a stable sort: a and c share one date and keep their input order.
    const QList<Case> cases{
        {"this week, this month and last month",
         "2026-03-18T12:00", 2,
         {finished("w", "2026-03-17T09:00"), finished("m", "2026-03-05T09:00"), finished("f", "2026-02-27T09:00")},
         {{"This Week", {"w"}}, {"This Month", {"m"}}, {"February 2026", {"f"}}}},
        {"yesterday on the first day of the week, same month",
         "2026-03-16T08:00", 2, // a Monday
         {finished("y", "2026-03-15T20:00")},
         {{"This Month", {"y"}}}},
        {"yesterday on the first day of the week and of the month",
         "2026-06-01T08:00", 2, // Monday 1 June
         {finished("y", "2026-05-31T20:00")},
         {{"May 2026", {"y"}}}},
        {"the week starts on Sunday by the calendar",
         "2026-03-16T08:00", 1,
         {finished("y", "2026-03-15T20:00")},
         {{"This Week", {"y"}}}},
        {"last day of the previous month inside this week",
         "2026-04-02T10:00", 2, // Thursday; the week began Monday 30 March
         {finished("e", "2026-03-31T22:30")},
         {{"This Week", {"e"}}}},
        {"a week across the new year stays this week",
         "2027-01-01T10:00", 2, // Friday; the week began Monday 28 December
         {finished("d", "2026-12-29T10:00"), finished("n", "2026-12-10T10:00")},
         {{"This Week", {"d"}}, {"December 2026", {"n"}}}},
        {"earlier years by month, newest first",
         "2026-07-10T10:00", 2,
         {finished("jan", "2025-01-12T10:00"), finished("may", "2024-05-03T10:00"), finished("mar", "2025-03-02T10:00")},
         {{"March 2025", {"mar"}}, {"January 2025", {"jan"}}, {"May 2024", {"may"}}}},
        {"newest first inside a group; equal dates keep their order; no date left out",
         "2026-03-18T12:00", 2,
         {finished("a", "2026-03-16T09:00"), finished("b", "2026-03-17T09:00"), finished("c", "2026-03-16T09:00"),
          finished("none", std::nullopt)},
         {{"This Week", {"b", "a", "c"}}}},
        {"a date after now in another month sorts first",
         "2026-03-18T12:00", 2,
         {finished("past", "2026-01-05T10:00"), finished("later", "2026-05-05T10:00")},
         {{"May 2026", {"later"}}, {"January 2026", {"past"}}}},
        {"only tasks without dates: no groups", "2026-03-18T12:00", 2, {finished("x", std::nullopt)}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grouped(c.tasks, c.now, c.firstWeekday), c.expected) << c.name;
}

TEST(CompletedHistory, ShowsOnlyFinishedTasksOfTheCompletedList)
{
    TaskDo open = finished("open", "2026-03-17T09:00");
    // It keeps its completion date, so the done flag alone has to shut it out.
    open.done = false;
    TaskDo elsewhere = finished("elsewhere", "2026-03-17T09:00");
    elsewhere.projectID = "P";
    const QList<TaskDo> shown =
        TaskGroups::completedTasks({open, finished("a", "2026-03-17T09:00"), elsewhere, finished("b", std::nullopt)});
    // The index reads below need two entries, so a wrong size ends the test here. Task b stays
    // although it has no date: leaving undated tasks out is up to taskGroups.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id, "a");
    EXPECT_EQ(shown[1].id, "b");
}

TEST(CompletedHistory, MonthTitlesAreInTheUsersLanguage)
{
    // With now in July 2026 a task of March 2025 gets a month title, the kind that depends on the
    // locale.
    arch::CalendarValue german = calendar(2);
    german.locale = QLocale(QLocale::German, QLocale::Germany);
    const QList<TaskGroup> groups = TaskGroups::taskGroups(
        {finished("a", "2025-03-02T10:00")},
        Date::fromQDateTime(QDateTime(QDate(2026, 7, 10), QTime(10, 0), QTimeZone("Europe/Berlin"))), german);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].title, QStringLiteral("März 2025"));
}

} // namespace
