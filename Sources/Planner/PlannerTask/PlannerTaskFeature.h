#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "VelCore/Date.h"

#include <optional>
#include <variant>

// One timed task drawn as a block in a day column, in a store of its own. A
// click selects it, the checkbox completes or reopens it, a move drag snaps
// its target to quarter hours and whole days and an edge drag changes its
// start or end in quarter hours; each change is saved once, when the drag
// ends, through the task store. A save that fails puts the block back and
// shows the warning.
struct PlannerTaskFeature {
    enum class Edge { none, top, bottom };

    struct State {
        QString color;
        std::optional<int> dayOffset;
        std::optional<int> dateOffset;
        QString darkModeTextColor;
        double dayFrameWidth = 0; // the column's width: one day of a sideways move
        Date endDate;
        double taskHeight = 0;
        float eventHours = 0;
        double frameWidth = 0;
        double hourHeight = 60;
        float hoursToAdd = 0;
        QString id;
        bool isDragging = false;
        Edge resizingEdge = Edge::none;
        QString lightModeTextColor;
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        TaskDo task;
        double timeXPosition = 0;
        double timeYPosition = 0;
        std::optional<double> verticalSizeBeforeResize;
        double xPosition = 0;
        std::optional<float> xPositionBeforeDrag;
        double yPosition = 0;
        std::optional<float> yPositionBeforeDrag;
        std::optional<double> yPositionBeforeResize;
        int sameStartHourCount = 1;
        int sameStartHourIndex = 0;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(color, dayOffset, dateOffset, darkModeTextColor, dayFrameWidth, endDate, taskHeight, eventHours,
                   frameWidth, hourHeight, hoursToAdd, id, isDragging, lightModeTextColor, selectedEvents,
                   selectedTasks, task, timeXPosition, timeYPosition, verticalSizeBeforeResize, xPosition,
                   xPositionBeforeDrag, yPosition, yPositionBeforeDrag, yPositionBeforeResize, sameStartHourCount,
                   sameStartHourIndex)
    };

    struct OnBottomDrag {
        float yTranslation = 0;
        bool operator==(const OnBottomDrag&) const = default;
        VEL_FIELDS(yTranslation)
    };
    struct OnDrag {
        QString id;
        bool operator==(const OnDrag&) const = default;
        VEL_FIELDS(id)
    };
    struct OnTopDrag {
        float yTranslation = 0;
        bool operator==(const OnTopDrag&) const = default;
        VEL_FIELDS(yTranslation)
    };
    struct UpdatePosition {
        double xTranslation = 0;
        float yPosition = 0;
        bool operator==(const UpdatePosition&) const = default;
        VEL_FIELDS(xTranslation, yPosition)
    };
    // The store refused a move or a resize: the block goes back to `task`.
    struct SaveFailed {
        TaskDo task;
        bool operator==(const SaveFailed&) const = default;
    };
#define VEL_TASK_BLOCK_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_TASK_BLOCK_CASE(DoneButtonTapped)
    VEL_TASK_BLOCK_CASE(TaskTapped)
    VEL_TASK_BLOCK_CASE(PerformDrop)
    VEL_TASK_BLOCK_CASE(PerformLengthUpdate)
    VEL_TASK_BLOCK_CASE(ToggleDoneValue)
    VEL_TASK_BLOCK_CASE(UpdateDayTasks)
#undef VEL_TASK_BLOCK_CASE

    VEL_ACTION(OnBottomDrag, OnDrag, OnTopDrag, UpdatePosition, SaveFailed, DoneButtonTapped,
               TaskTapped, PerformDrop, PerformLengthUpdate, ToggleDoneValue, UpdateDayTasks);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
