#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/IdentifiedArray.h"
#include "Planner/Event/EventFeature.h"
#include "Planner/Event/EventUtils.h"
#include "Planner/PlannerTask/PlannerTaskFeature.h"

#include <optional>

// The timed blocks of one day column: which events and tasks enter it, in
// which order, which of them share a start (side by side) and which overlap
// an earlier item (indented), and the state every block starts from.
namespace DayColumnLayout {

struct Inputs {
    Date day;
    arch::IdentifiedArray<Event> events; // the whole shared event list
    arch::IdentifiedArray<TaskDo> tasks;
    arch::IdentifiedArray<Project> projects;
    arch::IdentifiedArray<UserCalendar> calendars;
    double width = 0; // the column's
    double hourHeight = 60;
    arch::CalendarValue calendar;
};

// Where a block stands among the items covering its start minute.
struct Placement {
    int count = 1;  // items sharing its start, itself included
    int index = 0;  // its place among them, by id
    int indent = 0; // earlier-starting overlapping items whose id sorts before its own
    bool operator==(const Placement&) const = default;
};

// The tasks a column may draw: those with a start at a time of day and an end, in
// `all`'s order. The last answer is kept: an array that is that one's copy, or
// differs from it in a few tasks changed in place, is answered without a walk over
// every task (this runs for each column each time the shared tasks change).
arch::IdentifiedArray<TaskDo> timedTasks(const arch::IdentifiedArray<TaskDo>& all);

// "HH:mm" of the event's (else the timed task's) start; none for an unknown id.
std::optional<QString> startTimeText(const QString& id, const Inputs& inputs);
Placement placement(const QString& id, Date start, const EventUtils::MinuteOccupation& occupation,
                    const Inputs& inputs);
// The block's own width: W − 8 alone, W / count − 4 in a group.
double blockWidth(int count, double width);

arch::IdentifiedArray<EventFeature::State> makeEventStates(const Inputs& inputs,
                                                           const EventUtils::MinuteOccupation& occupation);
arch::IdentifiedArray<PlannerTaskFeature::State> makeTaskStates(const Inputs& inputs,
                                                                const EventUtils::MinuteOccupation& occupation);

} // namespace DayColumnLayout
