/*
 * Works out how the timed events and tasks of one day share the column's width, and builds the
 * starting states of their blocks. The placements come first: items are sorted, cut into clusters
 * that overlap, given lanes, and where lanes get too narrow some are replaced by markers. Both
 * state builders then look their items up in that result by id, so they need the same inputs the
 * placements were made from. Everything is computed from the arguments, except that timedTasks
 * keeps its last answer for the thread.
 */
#include "Planner/PlannerDayEvents/DayColumnLayout.h"

#include "Style/Theme/Theme.h"

#include <algorithm>
#include <tuple>

namespace DayColumnLayout {

// Three ways to the answer, cheapest first: the kept one when the array shares storage with the
// last, the kept one patched by the difference, or a filter over all tasks.
arch::IdentifiedArray<TaskDo> timedTasks(const arch::IdentifiedArray<TaskDo>& all)
{
    auto timed = [](const TaskDo& task) {
        return task.startDateIncludesTime && task.startDate.has_value() && task.endDate.has_value();
    };
    struct Last {
        arch::IdentifiedArray<TaskDo> all;
        arch::IdentifiedArray<TaskDo> timed;
    };
    static thread_local std::optional<Last> last;
    if (last && all.sharesStorageWith(last->all))
        return last->timed;
    if (last) {
        if (const auto difference = all.differenceFrom(last->all, 32)) {
            // In place while no written task becomes timed (its place among the others is unknown
            // here), except one added after every other task, which goes last.
            arch::IdentifiedArray<TaskDo> subset = last->timed;
            bool kept = true;
            for (const QString& id : difference->changed) {
                const TaskDo& now = *all.byId(id);
                const bool was = timed(*last->all.byId(id));
                // A task that gains its time belongs somewhere in the middle of the subset, which
                // the difference does not tell, so the patch is given up and the filter below
                // restores the order.
                if (timed(now) && !was) {
                    kept = false;
                    break;
                }
                if (was && timed(now))
                    subset.set(now);
                else if (was)
                    subset.remove(id);
            }
            // A moved task that is timed may now stand elsewhere in the order, so it too forces
            // the full filter; one without a time does not matter to the subset.
            for (const QString& id : difference->moved) {
                if (timed(*all.byId(id)))
                    kept = false;
                subset.remove(id);
            }
            for (const QString& id : difference->removed)
                subset.remove(id);
            for (const QString& id : difference->added) {
                const TaskDo& now = *all.byId(id);
                if (!timed(now))
                    continue;
                if (!difference->appendedOnly)
                    kept = false;
                subset.appendIfAbsent(now);
            }
            if (kept) {
                // The new array is kept along with the subset, so that the next difference is
                // taken from this state and an unchanged copy is recognised by its storage.
                last = Last{all, subset};
                return subset;
            }
        }
    }
    last = Last{all, all.filtered(timed)};
    return last->timed;
}

Placements placements(const Inputs& inputs, Markers* markers)
{
    const auto [dayStart, dayEnd] = EventUtils::dayBounds(inputs.day, inputs.calendar);
    struct Item {
        QString id;
        int from = 0; // minutes of the day covered: [from, to), as the occupancy map counts them
        int to = 0;
        int lane = 0;
    };
    QList<Item> items;
    auto add = [&](const QString& id, Date start, Date end) {
        const int from = EventUtils::minutesSinceStartOfDay(start, inputs.calendar);
        const int until = EventUtils::minutesSinceStartOfDay(end, inputs.calendar);
        // Where the end's minute is not at least one past the start's, the item is taken to run to
        // the end of the day: 23:00 to a midnight read as minute 0 covers 1380 to 1440.
        items.append(Item{id, from, until - from >= 1 ? until : 1440});
    };
    for (const Event& event : inputs.events) {
        if (!EventUtils::isShownTimedEvent(event, dayStart, dayEnd, inputs.calendars))
            continue;
        const auto [from, to] = EventUtils::partWithin(event.startDate, event.endDate, dayStart, dayEnd);
        add(event.id, from, to);
    }
    for (const TaskDo& task : inputs.tasks)
        if (EventUtils::isTimedTaskOfDay(task, dayStart, dayEnd))
            add(task.id, *task.startDate, *task.endDate);
    // Earlier first; of one start the longer first, so it keeps the left; then by id.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.from, b.to, a.id) < std::tie(b.from, a.to, b.id);
    });

    Markers ignored;
    Markers& found = markers ? *markers : ignored;
    Placements out;
    qsizetype first = 0;
    while (first < items.size()) {
        // One cluster: items reached from the first through overlaps.
        QList<int> laneEnds;
        int clusterEnd = items[first].to;
        qsizetype last = first;
        // The first item enters without a test, so a cluster has at least one item and the outer
        // loop moves on. The cluster's end grows as items join: 9:00–11:00, 10:00–12:00 and
        // 11:30–13:00 form one cluster although the first and third do not meet.
        for (; last < items.size() && (last == first || items[last].from < clusterEnd); ++last) {
            Item& item = items[last];
            qsizetype lane = 0;
            while (lane < laneEnds.size() && laneEnds[lane] > item.from)
                ++lane;
            if (lane == laneEnds.size())
                laneEnds.append(item.to);
            else
                laneEnds[lane] = item.to;
            item.lane = int(lane);
            clusterEnd = std::max(clusterEnd, item.to);
        }
        const int count = int(laneEnds.size());
        // Too narrow lanes: as many as stay wide enough are drawn, left of a marker that counts
        // the items of the others.
        int lanes = count;
        double room = inputs.width;
        // Crowding needs a least width and a way to size the marker; without either, the lanes are
        // all drawn, however narrow.
        const bool crowded = count >= 2 && inputs.leastWidth > 0 && inputs.width > 0 && inputs.markerWidth
                             && inputs.width / count - 4 < inputs.leastWidth;
        if (crowded) {
            // Lanes are dropped from the right until the rest are wide enough. With width 200,
            // least width 60, four lanes and a marker of 20, three lanes give 180 / 3 − 4 = 56,
            // too little, and two give 86. The hidden items of the whole cluster are counted,
            // which is no fewer than any one of its markers holds. If even one lane does not fit,
            // the loop ends at 0.
            for (lanes = count - 1; lanes > 0; --lanes) {
                const auto hidden = std::count_if(items.cbegin() + first, items.cbegin() + last,
                                                  [&](const Item& item) { return item.lane >= lanes; });
                room = inputs.width - inputs.markerWidth(int(hidden));
                if (room / lanes - 4 >= inputs.leastWidth)
                    break;
            }
            if (lanes == 0)
                room = 0;
        }
        // Runs of overlapping items of lanes not drawn, each counted by one marker.
        QList<int> markerOf(last - first, -1);
        if (crowded) {
            int runEnd = -1;
            for (qsizetype i = first; i < last; ++i) {
                const Item& item = items[i];
                if (item.lane < lanes)
                    continue;
                // Items come in start order, so one that starts at or after the run's end overlaps
                // none of its items and opens a new marker.
                if (item.from >= runEnd) {
                    // A new run. With no lane drawn, its marker stands where a lone block would.
                    found.append(Marker{item.from, item.to, lanes == 0 ? 2 : room,
                                        lanes == 0 ? inputs.width - 8 : inputs.width - room - 4, {}});
                }
                Marker& marker = found.last();
                marker.to = std::max(marker.to, item.to);
                marker.ids.append(item.id);
                runEnd = std::max(runEnd, item.to);
                // The index counts through the markers of the whole day, not of this cluster, so
                // it can be used directly on the list handed to the caller.
                markerOf[i - first] = int(found.size()) - 1;
            }
        }
        for (qsizetype i = first; i < last; ++i) {
            const Item& item = items[i];
            int span = 1;
            // A drawn block widens over drawn lanes only.
            const int reach = item.lane < lanes ? lanes : item.lane + 1;
            for (int lane = item.lane + 1; lane < reach; ++lane) {
                const bool taken = std::any_of(items.cbegin() + first, items.cbegin() + last, [&](const Item& other) {
                    return other.lane == lane && other.from < item.to && item.from < other.to;
                });
                if (taken)
                    break;
                ++span;
            }
            Placement placement{count, item.lane, span};
            // Outside crowded clusters lanes stays 0, which tells blockWidth and blockLeft to
            // divide the full column by count. It is 0 as well where a crowded cluster draws no
            // lane; there the marker index tells the difference.
            if (crowded) {
                placement.lanes = lanes;
                placement.room = room;
                placement.marker = markerOf[i - first];
            }
            out.insert(item.id, placement);
        }
        first = last;
    }
    return out;
}

// In a column 200 wide a lone block gets 192, one of two lanes 96, and a block over two of three
// lanes 200 · 2 / 3 − 4, about 129.
double blockWidth(const Placement& placement, double width)
{
    if (placement.lanes > 0)
        return placement.span * placement.room / placement.lanes - 4;
    return placement.count < 2 ? width - 8 : placement.span * width / placement.count - 4;
}

double blockLeft(int count, int index, double width)
{
    return count < 2 ? 2 : index * width / count;
}

double blockLeft(const Placement& placement, double width)
{
    if (placement.lanes > 0)
        return placement.index * placement.room / placement.lanes;
    return blockLeft(placement.count, placement.index, width);
}

arch::IdentifiedArray<EventFeature::State> makeEventStates(const Inputs& inputs, const Placements& placements)
{
    const auto [dayStart, dayEnd] = EventUtils::dayBounds(inputs.day, inputs.calendar);
    QList<Event> kept;
    for (const Event& event : inputs.events)
        if (EventUtils::isShownTimedEvent(event, dayStart, dayEnd, inputs.calendars))
            kept.append(event);
    arch::IdentifiedArray<EventFeature::State> out;
    for (const Event& event : EventUtils::sortedEvents(kept)) {
        // The filter is the one placements used, so with the same inputs the id is found; a
        // missing id would give the default placement, that of a lone block.
        const Placement p = placements.value(event.id);
        out.appendIfAbsent(
            EventFeature::State(event, inputs.day, blockWidth(p, inputs.width), inputs.hourHeight, 0, p.count, p.index));
    }
    return out;
}

arch::IdentifiedArray<PlannerTaskFeature::State> makeTaskStates(const Inputs& inputs, const Placements& placements)
{
    const auto [dayStart, dayEnd] = EventUtils::dayBounds(inputs.day, inputs.calendar);
    QHash<QString, QString> colors;
    for (const Project& project : inputs.projects)
        colors.insert(project.id, project.color);
    // Set after the projects, so this colour wins over a listed project with the id "inbox".
    colors.insert(QStringLiteral("inbox"), Project::fromBaseProjectID(QStringLiteral("inbox")).color);

    arch::IdentifiedArray<PlannerTaskFeature::State> out;
    for (const TaskDo& task : inputs.tasks) {
        if (!EventUtils::isTimedTaskOfDay(task, dayStart, dayEnd))
            continue;
        const Placement p = placements.value(task.id);
        const double width = blockWidth(p, inputs.width);
        // With width 200 and two lanes, the second block is 96 wide and gets 100 + 48 + 4 = 152,
        // while a lone block gets 100.
        const double x = p.count < 2 ? inputs.width / 2 : blockLeft(p, inputs.width) + width / 2 + 4;
        // A completed task keeps the colour of the project it was in before it was done.
        const QString key = task.projectID == QLatin1String("completed") ? task.beforeDoneProjectID : task.projectID;

        PlannerTaskFeature::State s;
        s.color = colors.value(key);
        const QColor base = Theme::colorFromHex(s.color);
        s.darkModeTextColor = EventUtils::hexColorString(base);
        s.lightModeTextColor = EventUtils::halfBrightnessHexColorString(base);
        s.dayFrameWidth = inputs.width;
        s.endDate = *task.endDate;
        s.eventHours = EventUtils::eventHours(*task.startDate, *task.endDate);
        s.taskHeight = EventUtils::eventHeight(s.eventHours, inputs.hourHeight);
        // The height must be set by now, because the vertical position is computed from it.
        s.yPosition = s.timeYPosition =
            EventUtils::yPosition(*task.startDate, s.taskHeight, inputs.hourHeight, inputs.calendar);
        s.xPosition = s.timeXPosition = x;
        s.frameWidth = width;
        s.hourHeight = inputs.hourHeight;
        s.id = task.id;
        s.task = task;
        s.sameStartHourCount = p.count;
        s.sameStartHourIndex = p.index;
        out.appendIfAbsent(s);
    }
    return out;
}

} // namespace DayColumnLayout
