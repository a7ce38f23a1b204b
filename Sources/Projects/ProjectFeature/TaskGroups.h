#pragma once

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Models/TaskDo.h"

#include <QList>
#include <QString>

// One period of the completed-task history.
struct TaskGroup {
    QString title;
    QList<TaskDo> tasks;
    bool operator==(const TaskGroup&) const = default;
};

namespace TaskGroups {

// The finished tasks of the completed list, in the order of `allTasks`.
QList<TaskDo> completedTasks(const QList<TaskDo>& allTasks);

// Newest first: "This Week" (the calendar week of `now`), "This Month" (the
// rest of the month of `now`), then one group per other month titled like
// "March 2025", newest first. Tasks without a completion date are left out;
// equal dates keep their order.
QList<TaskGroup> taskGroups(const QList<TaskDo>& tasks, Date now, const arch::CalendarValue& calendar);

} // namespace TaskGroups
