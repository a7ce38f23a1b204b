#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "Planner/AllDayEvents/AllDayEventsFeature.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"

#include <optional>
#include <variant>

// One day of the planner grid: its date, its all-day strip and its timed
// area. Held by the planner, by each page of the day pager and by the Today
// screen's timeline; `updateDay` moves it to another day and `setupDay`
// rebuilds both children for it.
struct PlannerDayFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        double allDayEventsHeight = 20;
        AllDayEventsFeature::State allDayEventsState;
        Date day;
        QString dayName;
        qint64 dayNumber = 0;
        arch::Shared<QStringList> draggedTasks = SharedKey::draggedTasks();
        PlannerDayEventsFeature::State plannerDayEventsState;
        bool showDateTitle = true;
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();
        double hourHeight = 60;
        QString month;
        QString year;

        State() = default;
        // Children start at the current moment, not yet tied to `day` (the
        // first `setupDay` ties them).
        State(Date day, double allDayEventsHeight, bool showDateTitle, double hourHeight,
              std::optional<PlannerDayEventsFeature::State> plannerDayEventsState = std::nullopt);
        // The default timed area of a new day: the current moment, a new id.
        static PlannerDayEventsFeature::State defaultDayEventsState();

        // `day` as ISO 8601 text in UTC ("2025-03-05T13:30:00Z").
        QString id() const;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allTasks, allDayEventsHeight, allDayEventsState, day, dayName, dayNumber, draggedTasks,
                   plannerDayEventsState, showDateTitle, selectedEvents, hourHeight, month, year)
    };

    struct DayAppeared {
        Date date;
        bool operator==(const DayAppeared&) const = default;
        VEL_FIELDS(date)
    };
    struct NewDaySelected {
        Date date;
        bool operator==(const NewDaySelected&) const = default;
        VEL_FIELDS(date)
    };
    struct PlannerDayEventsAction {
        PlannerDayEventsFeature::Action action;
        bool operator==(const PlannerDayEventsAction&) const = default;
    };
    struct UpdateDay {
        Date date;
        bool operator==(const UpdateDay&) const = default;
        VEL_FIELDS(date)
    };
    struct AllDayEventsAction {
        AllDayEventsFeature::Action action;
        bool operator==(const AllDayEventsAction&) const = default;
    };
    struct BackgroundTapped {
        bool operator==(const BackgroundTapped&) const = default;
    };
    struct SetupDay {
        bool operator==(const SetupDay&) const = default;
    };
    VEL_ACTION(DayAppeared, NewDaySelected, PlannerDayEventsAction, UpdateDay, AllDayEventsAction,
               BackgroundTapped, SetupDay);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
