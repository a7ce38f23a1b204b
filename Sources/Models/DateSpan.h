#pragma once

#include "VelCore/Date.h"

// The moments from `start` up to, not including, `end`.
struct DateSpan {
    Date start;
    Date end;

    bool contains(Date date) const { return !(date < start) && date < end; }
    bool operator==(const DateSpan&) const = default;
};
