#pragma once

#include "VelCore/Date.h"

#include <QList>

#include <optional>

namespace SystemRecurrenceFrequency {
enum : int { daily = 0, weekly = 1, monthly = 2, yearly = 3 };
}

// The end of a rule: a date or a number of occurrences.
struct SystemRecurrenceEnd {
    std::optional<Date> endDate;
    qint64 occurrenceCount = 0;

    bool operator==(const SystemRecurrenceEnd&) const = default;
};

struct SystemRecurrenceRule {
    int frequency = SystemRecurrenceFrequency::daily;
    qint64 interval = 1;
    std::optional<SystemRecurrenceEnd> recurrenceEnd;
    // Weekday numbers, 1 = Sunday to 7 = Saturday, in the rule's order.
    std::optional<QList<int>> daysOfTheWeek;

    bool operator==(const SystemRecurrenceRule&) const = default;
};
