/*
 * Sorts finished tasks into the dated groups of the completed history. The grouping works on a
 * sorted copy, then walks it once and puts each dated task in the week, the month or a bucket per
 * other month, so every group inherits the newest-first order. Days are taken in the calendar's
 * time zone, and nothing is kept between calls.
 */
#include "Projects/ProjectFeature/TaskGroups.h"

#include "VelCore/Models/Project.h"

#include <QDate>
#include <QMap>

#include <algorithm>

namespace {

QDate weekStart(QDate day, int firstWeekday)
{
    const int weekday = arch::weekdayNumber(Qt::DayOfWeek(day.dayOfWeek()));
    // Adding 7 keeps the remainder from going negative: weekday 1 with first weekday 2 gives (1 -
    // 2 + 7) % 7 = 6 days back.
    return day.addDays(-((weekday - firstWeekday + 7) % 7));
}

} // namespace

namespace TaskGroups {

QList<TaskDo> completedTasks(const QList<TaskDo>& allTasks)
{
    QList<TaskDo> out;
    for (const TaskDo& task : allTasks)
        if (task.projectID == Project::completedID && task.done)
            out.append(task);
    return out;
}

QList<TaskGroup> taskGroups(const QList<TaskDo>& tasks, Date now, const arch::CalendarValue& calendar)
{
    QList<TaskDo> sorted = tasks;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TaskDo& a, const TaskDo& b) {
        // Undated tasks go last, and two of them compare as equal, which keeps the ordering strict
        // as std::stable_sort demands.
        if (!b.completionDate)
            return a.completionDate.has_value();
        return a.completionDate && *a.completionDate > *b.completionDate;
    });

    const QDate today = now.toQDateTime(calendar.timeZone).date();
    const QDate thisWeek = weekStart(today, calendar.firstWeekday);
    TaskGroup week{QStringLiteral("This Week"), {}};
    TaskGroup month{QStringLiteral("This Month"), {}};
    // Keyed by the month's first day, so the months sort by date.
    QMap<QDate, TaskGroup> months;
    for (const TaskDo& task : sorted) {
        if (!task.completionDate)
            continue;
        const QDate day = task.completionDate->toQDateTime(calendar.timeZone).date();
        // The week is tested first, so a day of this week that lies in the previous month still
        // lands here.
        if (weekStart(day, calendar.firstWeekday) == thisWeek) {
            week.tasks.append(task);
        } else if (day.year() == today.year() && day.month() == today.month()) {
            month.tasks.append(task);
        } else {
            const QDate first(day.year(), day.month(), 1);
            auto found = months.find(first);
            if (found == months.end())
                found = months.insert(first, TaskGroup{calendar.locale.toString(first, QStringLiteral("MMMM yyyy")), {}});
            found->tasks.append(task);
        }
    }

    QList<TaskGroup> groups;
    if (!week.tasks.isEmpty())
        groups.append(week);
    if (!month.tasks.isEmpty())
        groups.append(month);
    const QList<QDate> firstDays = months.keys();
    // QMap keys ascend, so the walk runs backwards.
    for (qsizetype i = firstDays.size() - 1; i >= 0; --i)
        groups.append(months.value(firstDays[i]));
    return groups;
}

} // namespace TaskGroups
