#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/IdentifiedArray.h"
#include "Planner/Event/EventFeature.h"
#include "Planner/Event/EventUtils.h"
#include "Planner/PlannerTask/PlannerTaskFeature.h"

#include <QHash>

#include <optional>

// The timed blocks of one day column: which events and tasks enter it, in
// which order, how overlapping ones share the column's width side by side,
// and the state every block starts from.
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

// Where a block stands among the items it overlaps. Each run of overlapping items (a cluster) is
// split into as many lanes as it needs at once; an item takes the first lane free at its start
// and widens over the lanes to its right that hold nothing it overlaps.
struct Placement {
    int count = 1; // lanes of its cluster
    int index = 0; // its first lane
    int span = 1;  // lanes it covers
    bool operator==(const Placement&) const = default;
};
using Placements = QHash<QString, Placement>;

// The tasks a column may draw: those with a start at a time of day and an end, in
// `all`'s order. The last answer is kept: an array that is that one's copy, or
// differs from it in a few tasks changed in place, is answered without a walk over
// every task (this runs for each column each time the shared tasks change).
arch::IdentifiedArray<TaskDo> timedTasks(const arch::IdentifiedArray<TaskDo>& all);

// The placement of every event and task the column draws, by id.
Placements placements(const Inputs& inputs);
// The block's own width: W − 8 alone, span · W / count − 4 in a cluster.
double blockWidth(const Placement& placement, double width);
// The block's left edge in the column.
double blockLeft(int count, int index, double width);

arch::IdentifiedArray<EventFeature::State> makeEventStates(const Inputs& inputs, const Placements& placements);
arch::IdentifiedArray<PlannerTaskFeature::State> makeTaskStates(const Inputs& inputs, const Placements& placements);

} // namespace DayColumnLayout
