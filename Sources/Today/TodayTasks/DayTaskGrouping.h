#pragma once

#include "Arch/IdentifiedArray.h"
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"
#include "VelCore/Date.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/TaskDo.h"

#include <QTimeZone>

// The day task list's groups: one per project with at least one task that the
// display option lets through for the list date, in area order, then project
// order; tasks keep the order of `allTasks`. Dates are compared in `zone`;
// `now` anchors "thisWeek".
struct DayTaskFilter {
    QString option; // a raw display option; any other text is "today"
    Date date;      // the list's date
    Date now;
    QTimeZone zone;

    bool includes(const TaskDo& task) const;
};

arch::IdentifiedArray<ProjectTasksListFeature::State> groupDayTasks(const arch::IdentifiedArray<Area>& allAreas,
                                                                    const arch::IdentifiedArray<Project>& allProjects,
                                                                    const arch::IdentifiedArray<TaskDo>& allTasks,
                                                                    const DayTaskFilter& filter);
