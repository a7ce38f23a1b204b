#pragma once

#include "Arch/Action.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Reducer.h"
#include "Arch/Shared.h"
#include "Data/Calendar/Google/CalendarFetchRange.h"
#include "Models/SharedKeys.h"
#include "Planner/AllDayEvents/AllDayEventsFeature.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"

#include <QList>

#include <optional>
#include <variant>

// The seven-day week board: works out the week of its reference day,
// publishes it as the planner's display range, lists its dates and asks the
// calendar clients for the events of that week, both neighbouring weeks and
// a month around it. The refreshes run detached: their results reach the
// board only through the shared event file.
struct PlannerWeekFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Event>> allEvents = SharedKey::allEvents();
        Date day;
        qint64 dayCount = 7;
        arch::Shared<Date> displayEndDate = SharedKey::displayEndDate();
        arch::Shared<Date> displayStartDate = SharedKey::displayStartDate();
        QList<Date> weekDates;
        double hourHeight = 60;
        QString id;
        arch::IdentifiedArray<PlannerDayEventsFeature::State> previousWeekDayStates;
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allEvents, day, dayCount, displayEndDate, displayStartDate, weekDates, hourHeight, id,
                   previousWeekDayStates, selectedEvents)
    };

    struct AllDayEventsAction {
        arch::IdentifiedAction<QString, AllDayEventsFeature::Action> action;
        bool operator==(const AllDayEventsAction&) const = default;
    };
    struct UpdateWeekDays {
        std::optional<Date> selectedDate;
        bool operator==(const UpdateWeekDays&) const = default;
        VEL_FIELDS(selectedDate)
    };
    struct BackgroundTapped {
        bool operator==(const BackgroundTapped&) const = default;
    };
    VEL_ACTION(AllDayEventsAction, UpdateWeekDays, BackgroundTapped);

    // The week of `day` and what a move to it refreshes.
    struct Plan {
        Date weekStart;
        Date weekEnd; // 00:00 of the week's seventh day
        QList<Date> weekDates;
        QList<Date> previousWeekDates;
        QList<Date> nextWeekDates;
        CalendarFetchRange googleRange;
        bool operator==(const Plan&) const = default;
    };
    static Plan plan(Date day, const arch::CalendarValue& calendar);
    // The seven days from `start`, each 00:00 local time.
    static QList<Date> weekFrom(Date start, const arch::CalendarValue& calendar);
    // 00:00 of the calendar's first weekday of the week of `date`.
    static Date startOfWeek(Date date, const arch::CalendarValue& calendar);
    // The calendar the board reckons its weeks in: the user's, with the weeks
    // of the month picker beside it, so the picker marks the board's week in one row.
    static arch::CalendarValue boardCalendar();

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
