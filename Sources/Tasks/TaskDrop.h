#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/Clock.h"
#include "Data/LocalStore/Tasks/TaskDatabase.h"
#include "Models/DragDirection.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

// What a released task drag does: scheduled on the planner's slot when the
// planner holds one, placed above or below the task it was dropped on (in
// that task's section), or put at the top of a dropped-on section. Every
// change goes through the task store in one transaction; failures show the
// warning "Error updating task" and are logged. Nothing is thrown.
namespace TaskDrop {

struct Request {
    QString draggedID;
    QString destinationID;
    DragDirection direction = DragDirection::none;
};

QCoro::Task<> perform(TaskDatabase taskDB, arch::CalendarValue calendar, std::shared_ptr<arch::Clock> warningClock,
                      Request request);

} // namespace TaskDrop
