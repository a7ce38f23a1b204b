#pragma once

#include "Arch/Action.h"
#include "Arch/Feature.h"
#include "VelCore/Date.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// A quarter-hour list of times: the 96 slots of one day, or the 95 end times
// that follow a start, each with its distance from the start.
struct TimePickerFeature {
    struct State {
        std::optional<Date> highlightedDate; // the row under the pointer
        std::optional<Date> selectedDate;
        bool isForEndTime = false;
        Date startDate; // day mode: its day; end-time mode: the start the ends follow

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(highlightedDate, selectedDate, isForEndTime, startDate)
    };

    struct TimeButtonHovered {
        bool isHovering;
        Date date;
        bool operator==(const TimeButtonHovered&) const = default;
        VEL_FIELDS(isHovering, date)
    };
    struct TimeButtonTapped {
        Date date;
        bool operator==(const TimeButtonTapped&) const = default;
        VEL_FIELDS(date)
    };
    struct UpdateForEndTime {
        bool isForEndTime;
        Date startDate;
        bool operator==(const UpdateForEndTime&) const = default;
        VEL_FIELDS(isForEndTime, startDate)
    };
    VEL_ACTION(TimeButtonHovered, TimeButtonTapped, UpdateForEndTime);

    static arch::Effect<Action> reduce(State& state, const Action& action);

    // The dates offered. Day mode: each quarter hour of the start's day; a
    // slot the clocks skip gives the next time that exists, one they pass
    // twice its first occurrence, and a slot that gives a time already listed
    // is left out (one row per time). End-time mode: every 15 minutes after
    // the start, up to but not including 24 hours after it.
    static QList<Date> timeOptions(const State& state, const arch::CalendarValue& calendar);
    // "15m", "1h", "1h15m", "0m" under a minute.
    static QString durationText(Date from, Date to);
};
