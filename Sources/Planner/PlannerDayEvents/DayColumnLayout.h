#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/IdentifiedArray.h"
#include "Planner/Event/EventFeature.h"
#include "Planner/Event/EventUtils.h"
#include "Planner/PlannerTask/PlannerTaskFeature.h"

#include <QHash>
#include <QStringList>

#include <functional>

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
    // A lane narrower than this is not drawn: its items are counted in a marker at the trailing
    // edge of their cluster instead (0: every lane is drawn, however narrow).
    double leastWidth = 0;
    // The width a marker counting `n` items takes, the gap before the column's edge included.
    std::function<double(int n)> markerWidth;
};

// Where a block stands among the items it overlaps. Each run of overlapping items (a cluster) is
// split into as many lanes as it needs at once; an item takes the first lane free at its start
// and widens over the lanes to its right that hold nothing it overlaps.
struct Placement {
    int count = 1; // lanes of its cluster
    int index = 0; // its first lane
    int span = 1;  // lanes it covers
    // Of a cluster too crowded for all its lanes: the lanes drawn, side by side in the `room`
    // left of the marker, and for an item of a lane not drawn the marker that counts it.
    int lanes = 0;
    double room = 0;
    int marker = -1;
    bool operator==(const Placement&) const = default;
};
using Placements = QHash<QString, Placement>;

// Where the items of lanes not drawn are counted: one marker for each run of them that overlap.
struct Marker {
    int from = 0; // minutes of the day its items cover: [from, to)
    int to = 0;
    double left = 0;
    double width = 0;
    QStringList ids; // in the order of their starts
    bool operator==(const Marker&) const = default;
};
using Markers = QList<Marker>;

// The tasks a column may draw: those with a start at a time of day and an end, in
// `all`'s order. The last answer is kept: an array that is that one's copy, or
// differs from it in a few tasks changed in place, is answered without a walk over
// every task (this runs for each column each time the shared tasks change).
arch::IdentifiedArray<TaskDo> timedTasks(const arch::IdentifiedArray<TaskDo>& all);

// The placement of every event and task the column draws, by id; the markers of crowded
// clusters go to `markers`.
Placements placements(const Inputs& inputs, Markers* markers = nullptr);
// The block's own width: W − 8 alone, span · W / count − 4 in a cluster (span · room / lanes − 4
// in a crowded one).
double blockWidth(const Placement& placement, double width);
// The block's left edge in the column.
double blockLeft(int count, int index, double width);
double blockLeft(const Placement& placement, double width);

arch::IdentifiedArray<EventFeature::State> makeEventStates(const Inputs& inputs, const Placements& placements);
arch::IdentifiedArray<PlannerTaskFeature::State> makeTaskStates(const Inputs& inputs, const Placements& placements);

} // namespace DayColumnLayout
