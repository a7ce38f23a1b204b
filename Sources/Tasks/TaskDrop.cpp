/*
 * Turns a finished drag into one store write, chosen in a fixed order: the planner's slot, then
 * another task, then a section. The shared keys are read at the start, before the write suspends
 * the coroutine, and the request travels by value. An id that matches neither another task nor a
 * section changes nothing. Store errors end in a warning and a log line, so the caller carries on
 * as after a success.
 */
#include "Tasks/TaskDrop.h"

#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Schema/StoreError.h"
#include "Models/SharedKeys.h"
#include "Tasks/TaskLog.h"

#include <QDateTime>

namespace TaskDrop {
namespace {

// The message is used as a printf format and must hold exactly one %s, which receives the error
// text. The user sees the reason from StoreError instead.
void reportFailure(const std::shared_ptr<arch::Clock>& clock, const char* message, const std::exception& error)
{
    showWarning(LocalizedText("Error updating task"), StoreError::userReason(error), WarningType::error, clock);
    qCCritical(lcTaskFeature, message, qUtf8Printable(QString::fromUtf8(error.what())));
}

// The position among the section's other tasks, in index order, just above
// or just below the destination task.
qint64 positionBeside(const TaskDo& destination, const QString& draggedID, DragDirection direction)
{
    // The dragged task is left out, so the result counts places as if it had already been lifted
    // from the list. With A, B, C and A dropped on C, the others are B, C and C is at 1: down
    // gives 2 (B, C, A), a different direction gives 1 (B, A, C).
    QList<TaskDo> section;
    for (const TaskDo& task : SharedKey::allTasks().value())
        if (task.sectionID == destination.sectionID && task.id != draggedID)
            section.append(task);
    // A stable sort keeps tasks with equal indexes in the order the shared list has them.
    std::stable_sort(section.begin(), section.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    qint64 at = 0;
    while (at < section.size() && section[at].id != destination.id)
        ++at;
    return direction == DragDirection::down ? at + 1 : at;
}

void traceSection(const QString& sectionID)
{
    for (const TaskDo& task : SharedKey::allTasks().value())
        if (task.sectionID == sectionID)
            qCDebug(lcTaskFeature, "Task: %s - Index: %lld", qUtf8Printable(task.title), qint64(task.index));
}

} // namespace

QCoro::Task<> perform(TaskDatabase taskDB, arch::CalendarValue calendar, std::shared_ptr<arch::Clock> warningClock,
                      Request request)
{
    // This local list stays alive across the awaits below; dragged and destination point into it.
    const auto tasks = SharedKey::allTasks().value();
    const std::optional<qint64> slot = SharedKey::plannerDropPosition().value();
    const std::optional<Date> day = SharedKey::plannerDropDate().value();
    const TaskDo* dragged = tasks.byId(request.draggedID);

    // A planner slot wins over whatever destination the request names. This branch returns even
    // when the write fails, so the task is not placed in a list instead.
    if (slot && day && dragged) {
        // The slot is a time on the clock: on a day that changes to or from
        // summer time, 10:00 stays 10:00.
        const QDate date = day->toQDateTime(calendar.timeZone).date().addDays(*slot / 1440);
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(*slot % 1440) * 60000);
        const Date newStart = Date::fromQDateTime(QDateTime(date, time, calendar.timeZone));
        TaskDo task = *dragged;
        task.startDate = newStart;
        // The task gets a length of one hour, whatever its earlier dates were.
        task.endDate = newStart.addingTimeInterval(3600);
        task.startDateIncludesTime = true;
        // The slot is a time of day: the end carries one too.
        task.endDateIncludesTime = true;
        try {
            co_await taskDB.updateTask(task, *dragged);
        } catch (const std::exception& error) {
            reportFailure(warningClock, "Error updating task: %s", error);
        }
        co_return;
    }

    const TaskDo* destination = tasks.byId(request.destinationID);
    // A task dropped on itself is not placed beside itself, since positionBeside leaves the
    // dragged task out and could not find it.
    if (destination && dragged && destination->id != dragged->id) {
        const QString sectionID = destination->sectionID;
        const qint64 position = positionBeside(*destination, dragged->id, request.direction);
        try {
            co_await taskDB.placeTask(request.draggedID, sectionID, position);
        } catch (const std::exception& error) {
            reportFailure(warningClock, "Error updating task index: %s", error);
        }
        traceSection(sectionID);
        co_return;
    }

    const auto sections = SharedKey::allSections().value();
    if (dragged && sections.byId(request.destinationID)) {
        try {
            // Position 0 puts the task ahead of the section's others, and works for an empty
            // section too.
            co_await taskDB.placeTask(request.draggedID, request.destinationID, 0);
        } catch (const std::exception& error) {
            reportFailure(warningClock, "Error updating task index: %s", error);
        }
        traceSection(request.destinationID);
    }
}

} // namespace TaskDrop
