#pragma once

#include "Arch/IdentifiedArray.h"
#include "Models/DateSpan.h"
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"
#include "VelCore/Date.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// The day task list's groups: one per project with at least one task that the
// display option lets through for the list date, in area order, then project
// order. Dates are compared in `zone`;
// `now` anchors "thisWeek".
struct DayTaskFilter {
    QString option; // a raw display option; any other text is "today"
    Date date;      // the list's date
    Date now;
    QTimeZone zone;

    bool includes(const TaskDo& task) const;
    // Spans that the start date or the deadline of every task it lets
    // through lies in; none when a task of any day may pass.
    std::optional<QList<DateSpan>> spans() const;
    // Whether this filter lets through the same tasks as `other` (the same days, option and date).
    bool selectsAs(const DayTaskFilter& other) const;
};

// Inside a group the tasks are in their sections' order, then by index
// (`allSections` ranks the sections), whatever their order in `allTasks`.
arch::IdentifiedArray<ProjectTasksListFeature::State> groupDayTasks(
    const arch::IdentifiedArray<Area>& allAreas, const arch::IdentifiedArray<Project>& allProjects,
    const arch::IdentifiedArray<TaskDo>& allTasks, const DayTaskFilter& filter,
    const arch::IdentifiedArray<ProjectSection>& allSections = {});

// Brings `groups`, made by groupDayTasks from `before` with the same areas,
// projects and filter, up to `after`, which differs from `before` only in the
// elements at the `changed` positions (same ids, same order). Returns the ids
// of the groups it changed (a group left empty is removed), or none when a
// changed task enters the list or moves to another project while listed:
// `groups` must then be made afresh.
std::optional<QStringList> regroupChangedTasks(arch::IdentifiedArray<ProjectTasksListFeature::State>& groups,
                                               const arch::IdentifiedArray<TaskDo>& before,
                                               const arch::IdentifiedArray<TaskDo>& after,
                                               const std::vector<qsizetype>& changed, const DayTaskFilter& filter);

// The same for any few writes between `before` and `after` (`difference` is
// after's from before's), also tasks that come in, go, are added or removed:
// a task that comes in takes its place in its group, and a group that comes
// in its place among the groups, as groupDayTasks would put them. The areas,
// projects and sections are those `groups` was made with. Returns the ids of
// the groups it changed, added or removed.
QStringList regroupTasks(arch::IdentifiedArray<ProjectTasksListFeature::State>& groups,
                         const arch::IdentifiedArray<TaskDo>& before, const arch::IdentifiedArray<TaskDo>& after,
                         const arch::IdentifiedArray<TaskDo>::Difference& difference, const DayTaskFilter& filter,
                         const arch::IdentifiedArray<Area>& allAreas, const arch::IdentifiedArray<Project>& allProjects,
                         const arch::IdentifiedArray<ProjectSection>& allSections);
