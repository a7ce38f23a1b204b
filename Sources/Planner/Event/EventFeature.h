#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "VelCore/Date.h"

#include <optional>
#include <variant>

// One event block of a day column or one chip of an all-day strip, each in a
// store of its own. A click selects the event, the start of a drag and drop
// marks it as dragged (the day column's drop target moves it), and a drag of
// the top or bottom edge changes its start or end in quarter hours, written
// once to the event's calendar when the drag ends. A write that fails puts
// the block back and shows the warning.
struct EventFeature {
    enum class EventEdge { bottom, top };

    struct State {
        QString color;
        Date date;
        QString darkModeTextColor = QStringLiteral("FFFFFF");
        arch::Shared<QStringList> draggedEvents = SharedKey::draggedEvents();
        Event event;
        double eventHeight = 0;
        float eventHours = 0;
        QString eventID;
        double frameWidth = 0;
        double hourHeight = 60;
        float hoursToAdd = 0;
        QString id;
        int indentationIndex = 0;
        bool isDragging = false;
        QString lightModeTextColor = QStringLiteral("000000");
        int sameStartHourCount = 1;
        int sameStartHourIndex = 1;
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        double timeYPosition = 0;
        std::optional<double> verticalSizeBeforeResize;
        double yPosition = 0;
        std::optional<double> yPositionBeforeResize;

        State() = default;
        // A block of `event` shown on the day of `date`; all-day blocks are a third of an hour high.
        State(Event event, Date date, double frameWidth, double hourHeight, int indentationIndex = 0,
              int sameStartHourCount = 1, int sameStartHourIndex = 1);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(color, date, darkModeTextColor, draggedEvents, event, eventHeight, eventHours, eventID, frameWidth,
                   hourHeight, hoursToAdd, id, indentationIndex, isDragging, lightModeTextColor, sameStartHourCount,
                   sameStartHourIndex, selectedEvents, selectedTasks, timeYPosition, verticalSizeBeforeResize,
                   yPosition, yPositionBeforeResize)
    };

    struct OnBottomDrag {
        float yTranslation = 0;
        bool operator==(const OnBottomDrag&) const = default;
        VEL_FIELDS(yTranslation)
    };
    struct OnTopDrag {
        float yTranslation = 0;
        bool operator==(const OnTopDrag&) const = default;
        VEL_FIELDS(yTranslation)
    };
    struct PerformLengthUpdate {
        EventEdge edge = EventEdge::bottom;
        bool operator==(const PerformLengthUpdate&) const = default;
    };
    // The calendar took the new times (`event` as it now is).
    struct LengthUpdated {
        Event event;
        bool operator==(const LengthUpdated&) const = default;
    };
    // The calendar refused them: the block goes back to `event`.
    struct LengthUpdateFailed {
        Event event;
        bool operator==(const LengthUpdateFailed&) const = default;
    };
#define VEL_EVENT_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_EVENT_CASE(EventTapped)
    VEL_EVENT_CASE(OnDrag)
    VEL_EVENT_CASE(UpdateWeekDays)
#undef VEL_EVENT_CASE

    VEL_ACTION(OnBottomDrag, OnTopDrag, PerformLengthUpdate, LengthUpdated, LengthUpdateFailed,
               EventTapped, OnDrag, UpdateWeekDays);

    // Whole quarter hours in `yTranslation` points, truncated toward zero.
    static int quarterSteps(float yTranslation, double hourHeight);
    // The length change of `steps` quarter hours kept so the item stays at
    // least 15 minutes long (one already shorter is not shortened further).
    static float boundedHoursToAdd(float hoursToAdd, float eventHours);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
