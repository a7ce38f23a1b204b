#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "VelCore/Date.h"

#include <variant>

// One day's all-day strip. Its chips are drawn from the shared event file;
// the feature itself changes nothing.
struct AllDayEventsFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Event>> allEvents = SharedKey::allEvents();
        Date date;
        double hourHeight = 60;
        QString id;

        State() = default;
        // The strip of `date` with a new id.
        explicit State(Date date);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allEvents, date, hourHeight, id)
    };
    struct OnAppear {
        bool operator==(const OnAppear&) const = default;
    };
    VEL_ACTION(OnAppear);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

namespace EventUtils {
// An all-day event that covers the day of `date`.
bool isAllDayEvent(const Event& event, Date date, const arch::CalendarValue& calendar);
// The event's calendar is listed and shown.
bool isCalendarVisible(const Event& event, const arch::IdentifiedArray<UserCalendar>& calendars);
} // namespace EventUtils
