/*
 * Decides which tasks the Today list shows and sorts them into one group per project. A filter
 * becomes a Pass, which turns the option into a rule and a day window once and then tests each
 * task by comparing numbers. groupDayTasks builds all groups from scratch, while
 * regroupChangedTasks and regroupTasks bring existing groups up to date after a change and return
 * the ids of the projects they touched. The order to keep throughout is that of the full build: by
 * rank, with ties in the order of all tasks.
 */
#include "Today/TodayTasks/DayTaskGrouping.h"

#include "Models/TaskListOrder.h"

#include "Models/AreaSorting.h"

#include <QHash>

#include <limits>

namespace {

// [start, end) of a calendar day, as plain seconds so that 50,000 tasks are
// tested without a calendar lookup each.
struct Day {
    double start;
    double end;

    static Day of(Date date, const QTimeZone& zone, int offset = 0)
    {
        // The end is the start of the following calendar day, not 24 hours on, so days of 23 or 25
        // hours at a clock change come out right. For 10 March 15:00 and offset 1 the window is 11
        // March 00:00 to 12 March 00:00.
        const QDate day = date.toQDateTime(zone).date().addDays(offset);
        return Day{Date::fromQDateTime(day.startOfDay(zone)).timeIntervalSinceReferenceDate(),
                   Date::fromQDateTime(day.addDays(1).startOfDay(zone)).timeIntervalSinceReferenceDate()};
    }
    // A missing date lies in no day, and midnight belongs to the day it starts.
    bool contains(const std::optional<Date>& date) const
    {
        return date && date->timeIntervalSinceReferenceDate() >= start && date->timeIntervalSinceReferenceDate() < end;
    }
    bool isBefore(const std::optional<Date>& date) const // the date lies on an earlier day
    {
        return date && date->timeIntervalSinceReferenceDate() < start;
    }
};

enum class Rule { today, tomorrow, thisWeek, overdue, allTasks };

Rule ruleOf(const QString& option)
{
    if (option == QLatin1String("tomorrow"))
        return Rule::tomorrow;
    if (option == QLatin1String("overdue"))
        return Rule::overdue;
    if (option == QLatin1String("thisWeek"))
        return Rule::thisWeek;
    if (option == QLatin1String("allTasks"))
        return Rule::allTasks;
    return Rule::today;
}

// The filter with its day windows worked out once for a pass.
class Pass {
public:
    explicit Pass(const DayTaskFilter& filter) : m_rule(ruleOf(filter.option)), m_date(filter.date)
    {
        switch (m_rule) {
        case Rule::today:
        case Rule::overdue:
            m_day = Day::of(filter.date, filter.zone);
            break;
        case Rule::tomorrow:
            m_day = Day::of(filter.date, filter.zone, 1);
            break;
        case Rule::thisWeek:
            // The days the option's subtitle names: today through the seventh day ahead.
            m_day = Day::of(filter.now, filter.zone);
            // Only the end moves: on 10 March the window runs to the start of 18 March, eight days
            // in all. It follows filter.now, while today, tomorrow and overdue follow filter.date.
            m_day.end = Day::of(filter.now, filter.zone, 7).end;
            break;
        case Rule::allTasks:
            break;
        }
    }

    std::optional<DateSpan> span() const
    {
        if (m_rule == Rule::overdue || m_rule == Rule::allTasks)
            return std::nullopt;
        return DateSpan{Date(m_day.start), Date(m_day.end)};
    }

    // Whether both passes let the same tasks through.
    bool operator==(const Pass& other) const
    {
        // Only "overdue" reads the moment itself (for reminders); the others read its day.
        return m_rule == other.m_rule && (m_rule != Rule::overdue || m_date == other.m_date)
               && m_day.start == other.m_day.start && m_day.end == other.m_day.end;
    }

    bool includes(const TaskDo& task) const
    {
        // A start with a time of day keeps a task out under each rule, allTasks included; such
        // tasks belong to the timeline.
        if (task.startDateIncludesTime)
            return false;
        if (task.recurrence && m_rule != Rule::allTasks)
            return false;
        switch (m_rule) {
        case Rule::today:
            return m_day.contains(task.startDate) || m_day.contains(task.deadline);
        case Rule::tomorrow:
            return task.startDate && (m_day.contains(task.startDate) || m_day.contains(task.deadline));
        case Rule::thisWeek:
            return m_day.contains(task.startDate) || m_day.contains(task.deadline);
        // At noon on 10 March, a deadline on 10 March passes, as does a start on 9 March or a
        // reminder at 11:00. A start on 10 March alone does not.
        case Rule::overdue:
            // Due today or before, started on an earlier day, or reminded earlier.
            return m_day.contains(task.deadline) || m_day.isBefore(task.deadline) || m_day.isBefore(task.startDate)
                || (task.reminder && *task.reminder < m_date);
        case Rule::allTasks:
            return true;
        }
        return false;
    }

private:
    Rule m_rule;
    Date m_date;
    Day m_day{0, 0};
};

} // namespace

bool DayTaskFilter::includes(const TaskDo& task) const
{
    return Pass(*this).includes(task);
}

std::optional<QList<DateSpan>> DayTaskFilter::spans() const
{
    if (const std::optional<DateSpan> span = Pass(*this).span())
        return QList<DateSpan>{*span};
    return std::nullopt;
}

// With "today", 09:00 and 15:00 on one day select the same tasks; with "overdue" they differ,
// because the moment itself is compared with reminders.
bool DayTaskFilter::selectsAs(const DayTaskFilter& other) const
{
    return Pass(*this) == Pass(other);
}

// The quick path for edits that leave each listed task in its place. Each entry of changed is a
// position that must name the same task in before and after. An empty optional means the change
// needs a regroup by other means; groups may by then hold the updates of earlier positions.
std::optional<QStringList> regroupChangedTasks(arch::IdentifiedArray<ProjectTasksListFeature::State>& groups,
                                               const arch::IdentifiedArray<TaskDo>& before,
                                               const arch::IdentifiedArray<TaskDo>& after,
                                               const std::vector<qsizetype>& changed, const DayTaskFilter& filter)
{
    const Pass pass(filter);
    QStringList touched;
    for (const qsizetype position : changed) {
        const TaskDo& old = before.at(position);
        const TaskDo& now = after.at(position);
        const bool was = pass.includes(old);
        const bool is = pass.includes(now);
        if (!was && !is)
            continue;
        // A task that comes in, or changes project while listed, needs its place among the others.
        // So does one whose place within its project changes.
        if (!was || (is && (old.projectID != now.projectID || old.sectionID != now.sectionID || old.index != now.index)))
            return std::nullopt;
        // Only groups that exist list tasks (not those of completed or deleted projects, say).
        const ProjectTasksListFeature::State* group = groups.byId(old.projectID);
        if (!group)
            continue;
        ProjectTasksListFeature::State updated = *group;
        if (is)
            updated.tasks.set(now);
        else
            updated.tasks.remove(now.id);
        // A group without tasks is removed, not left empty, which matches groupDayTasks.
        if (updated.tasks.isEmpty())
            groups.remove(updated.id);
        else
            groups.set(updated);
        if (!touched.contains(old.projectID))
            touched.append(old.projectID);
    }
    return touched;
}

// Handles a difference by taking each affected task out of its old group and inserting it in its
// new one. before must match what groups was built from, and after supplies both the new values
// and the order for ties.
QStringList regroupTasks(arch::IdentifiedArray<ProjectTasksListFeature::State>& groups,
                         const arch::IdentifiedArray<TaskDo>& before, const arch::IdentifiedArray<TaskDo>& after,
                         const arch::IdentifiedArray<TaskDo>::Difference& difference, const DayTaskFilter& filter,
                         const arch::IdentifiedArray<Area>& allAreas, const arch::IdentifiedArray<Project>& allProjects,
                         const arch::IdentifiedArray<ProjectSection>& allSections)
{
    using Group = ProjectTasksListFeature::State;
    const Pass pass(filter);
    std::optional<TaskListOrder> order;
    // Built on first use, because a difference that only removes tasks or rewrites them in place
    // needs no ranking.
    auto ordering = [&]() -> const TaskListOrder& {
        if (!order)
            order.emplace(allAreas, allProjects, allSections);
        return *order;
    };
    QStringList touched;
    auto touch = [&touched](const QString& id) {
        if (!touched.contains(id))
            touched.append(id);
    };
    // The group is checked for the task first, since a task that passes the filter may still have
    // no group, for example in a completed project.
    auto leave = [&](const TaskDo& old) {
        const Group* group = groups.byId(old.projectID);
        if (!group || !group->tasks.contains(old.id))
            return;
        Group updated = *group;
        updated.tasks.remove(old.id);
        if (updated.tasks.isEmpty())
            groups.remove(updated.id);
        else
            groups.set(updated);
        touch(old.projectID);
    };
    auto enter = [&](const TaskDo& task) {
        if (task.projectID == Project::completedID || task.projectID == Project::deletedID)
            return;
        const TaskListOrder& rank = ordering();
        const Group* group = groups.byId(task.projectID);
        if (!group) {
            // Only the inbox and the projects of listed areas have groups.
            std::optional<Project> project;
            if (task.projectID == Project::inboxID)
                project = Project::fromBaseProjectID(Project::inboxID);
            else if (const Project* found = allProjects.byId(task.projectID))
                project = *found;
            const qint64 at = rank.projectRank(task);
            if (!project || at == std::numeric_limits<qint64>::max())
                return;
            Group fresh{project->id, *project, {}};
            fresh.tasks.appendIfAbsent(task);
            // Finds the first group that ranks after the new one. With groups of rank 0, 2 and 5
            // and a new rank 3 the loop stops at position 2; if none ranks higher, the group goes
            // last. The probe is given only a project id, as the rank is asked for by task.
            qsizetype position = groups.size();
            for (qsizetype k = 0; k < groups.size(); ++k) {
                TaskDo probe;
                probe.projectID = groups.at(k).id;
                if (rank.projectRank(probe) > at) {
                    position = k;
                    break;
                }
            }
            groups.insert(position, fresh);
            touch(task.projectID);
            return;
        }
        // In the group's order, ties kept in the order of all tasks.
        auto less = [&](const TaskDo& a, const TaskDo& b) {
            if (rank(a, b))
                return true;
            if (rank(b, a))
                return false;
            return after.indexOf(a.id) < after.indexOf(b.id);
        };
        Group updated = *group;
        // Binary search for the first task that does not come before this one; the group must
        // already be in order. With ranks 1, 3, 3, 7 and a new 3 that follows both others in
        // after, middle 2 moves low to 3, middle 3 moves high to 3, and the task goes in at 3.
        qsizetype low = 0;
        qsizetype high = updated.tasks.size();
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (less(updated.tasks.at(middle), task))
                low = middle + 1;
            else
                high = middle;
        }
        updated.tasks.insert(low, task);
        groups.set(updated);
        touch(task.projectID);
    };
    auto rewrite = [&](const QString& id, bool inPlace) {
        const TaskDo* old = before.byId(id);
        const TaskDo* now = after.byId(id);
        const bool was = old && pass.includes(*old);
        const bool is = now && pass.includes(*now);
        if (!was && !is)
            return;
        // Rewriting in place is limited to tasks whose project, section and index stay the same,
        // as a change in these can shift the position. Moved tasks pass false, because their place
        // among ties may have changed.
        if (inPlace && was && is && old->projectID == now->projectID && old->sectionID == now->sectionID
            && old->index == now->index) {
            const Group* group = groups.byId(now->projectID);
            if (!group || !group->tasks.contains(id))
                return;
            Group updated = *group;
            updated.tasks.set(*now);
            groups.set(updated);
            touch(now->projectID);
            return;
        }
        // Leaving comes first: within one project the task would otherwise be compared with its
        // own old entry.
        if (was)
            leave(*old);
        if (is)
            enter(*now);
    };
    for (const QString& id : difference.removed)
        rewrite(id, false);
    for (const QString& id : difference.changed)
        rewrite(id, true);
    for (const QString& id : difference.moved)
        rewrite(id, false);
    for (const QString& id : difference.added)
        rewrite(id, false);
    return touched;
}

arch::IdentifiedArray<ProjectTasksListFeature::State> groupDayTasks(
    const arch::IdentifiedArray<Area>& allAreas, const arch::IdentifiedArray<Project>& allProjects,
    const arch::IdentifiedArray<TaskDo>& allTasks, const DayTaskFilter& filter,
    const arch::IdentifiedArray<ProjectSection>& allSections)
{
    const TaskListOrder order(allAreas, allProjects, allSections);
    const Pass pass(filter);
    // One walk over the tasks: the included ones by project, in task order.
    QHash<QString, QList<const TaskDo*>> included;
    for (const TaskDo& task : allTasks)
        if (pass.includes(task))
            included[task.projectID].append(&task);

    QList<Area> areas = allAreas.toList();
    sortAreasByIndex(areas);
    QHash<QString, QList<Project>> projectsByArea;
    for (const Project& project : allProjects)
        projectsByArea[project.areaID].append(project);

    arch::IdentifiedArray<ProjectTasksListFeature::State> groups;
    auto addGroup = [&](const Project& project) {
        if (project.id == Project::completedID || project.id == Project::deletedID)
            return;
        const auto found = included.constFind(project.id);
        if (found == included.constEnd() || found->isEmpty() || groups.contains(project.id))
            return;
        ProjectTasksListFeature::State group{project.id, project, {}};
        QList<const TaskDo*> tasks = *found;
        // The stable sort keeps equal tasks in the order of allTasks, which regroupTasks repeats
        // by comparing positions in after.
        std::stable_sort(tasks.begin(), tasks.end(), [&](const TaskDo* a, const TaskDo* b) { return order(*a, *b); });
        for (const TaskDo* task : std::as_const(tasks))
            group.tasks.appendIfAbsent(*task);
        groups.set(group);
    };
    // The inbox goes first, then the sorted areas with their projects by index. A project whose
    // area is not in allAreas is never visited, so its tasks get no group.
    addGroup(Project::fromBaseProjectID(Project::inboxID));
    for (const Area& area : areas) {
        QList<Project> projects = projectsByArea.value(area.id);
        std::stable_sort(projects.begin(), projects.end(),
                         [](const Project& a, const Project& b) { return a.index < b.index; });
        for (const Project& project : projects)
            addGroup(project);
    }
    return groups;
}
