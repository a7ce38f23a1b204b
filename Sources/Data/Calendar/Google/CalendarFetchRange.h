#pragma once

#include "VelCore/Date.h"

#include <QTimeZone>

// The window of a Google event fetch around a reference date, in the user's
// time zone. The same value always gives the same window.
struct CalendarFetchRange {
    enum class Kind { day, week, month, year };
    Kind kind = Kind::month;
    Date reference;

    static CalendarFetchRange day(Date d) { return {Kind::day, d}; }
    static CalendarFetchRange week(Date d) { return {Kind::week, d}; }
    static CalendarFetchRange month(Date d) { return {Kind::month, d}; }
    static CalendarFetchRange year(Date d) { return {Kind::year, d}; }

    Date startDate(const QTimeZone& zone) const;
    Date endDate(const QTimeZone& zone) const;

    bool operator==(const CalendarFetchRange&) const = default;
};
