#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/DragDirection.h"
#include "VelCore/Models/TaskDo.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <variant>

// The feature behind one task row. Every row view owns a store of its own;
// what concerns several rows (selection, the drag, the drop target) lives in
// shared in-memory keys that every row, list and the editor read and write.
struct TaskFeature {
    // The keys this feature declares for itself.
    static arch::Shared<DragDirection> dragDirectionKey();
    static arch::Shared<QPointF> initialDragPositionKey();
    static arch::Shared<QString> taskDropDestinationKey();

    struct State {
        TaskDo task;
        arch::Shared<QPointF> dragPosition;
        arch::Shared<DragDirection> dragDirection;
        arch::Shared<QStringList> draggedTasks;
        QString id;
        arch::Shared<QPointF> initialDragPosition;
        bool isTaskInToday = false;
        arch::Shared<QStringList> selectedTasks;
        arch::Shared<QString> taskDropDestination;

        State(bool isTaskInToday, TaskDo task);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(task, dragPosition, dragDirection, draggedTasks, id, initialDragPosition, isTaskInToday,
                   selectedTasks, taskDropDestination)
    };

    struct DoneButtonTapped {
        QString projectID;
        bool operator==(const DoneButtonTapped&) const = default;
    };
    struct DropEntered {
        QPointF position;
        bool operator==(const DropEntered&) const = default;
    };
    struct FinishTaskEdit {
        std::optional<TaskDo> task;
        bool operator==(const FinishTaskEdit&) const = default;
    };
    struct OnDrag {
        QPointF position;
        bool operator==(const OnDrag&) const = default;
    };
    struct ShiftHighlight {
        QString taskID;
        bool operator==(const ShiftHighlight&) const = default;
    };
    struct TaskDragChanged {
        QPointF location;
        bool operator==(const TaskDragChanged&) const = default;
    };
    struct TaskSelected {
        QString id;
        bool operator==(const TaskSelected&) const = default;
    };
    struct TaskTapped {
        QString id;
        bool clearSelection = true;
        bool operator==(const TaskTapped&) const = default;
    };
    struct FinishTaskDrag { bool operator==(const FinishTaskDrag&) const = default; };
    struct PerformDrop { bool operator==(const PerformDrop&) const = default; };
    struct TaskDragEnded { bool operator==(const TaskDragEnded&) const = default; };
    // The store could not toggle the completion: the row shows the task as it
    // was before the click.
    struct CompletionFailed {
        bool done = false;
        bool operator==(const CompletionFailed&) const = default;
    };

    VEL_ACTION(arch::BindingAction<State>, DoneButtonTapped, DropEntered, FinishTaskEdit, OnDrag,
               ShiftHighlight, TaskDragChanged, TaskSelected, TaskTapped, FinishTaskDrag, PerformDrop,
               TaskDragEnded, CompletionFailed);

    static arch::Effect<Action> reduce(State& state, const Action& action);
    static arch::Reducer<State, Action> body();

    // Empties every drag key (dragged ids, drop target, planner slot), so that
    // a drag that ended anywhere leaves nothing for the next one to misread.
    static void clearDragKeys();
};
