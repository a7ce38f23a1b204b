#include "Planner/PlannerDayEvents/DayColumnLayout.h"

#include "Style/Theme/Theme.h"

namespace DayColumnLayout {

namespace {
QString startText(Date date, const arch::CalendarValue& calendar)
{
    return date.toQDateTime(calendar.timeZone).toString(QStringLiteral("HH:mm"));
}
} // namespace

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
        if (const auto changed = all.changedPositions(last->all, 32)) {
            // In place while no changed task becomes timed (its place among the others is unknown here).
            arch::IdentifiedArray<TaskDo> subset = last->timed;
            bool kept = true;
            for (const qsizetype position : *changed) {
                const TaskDo& now = all.at(position);
                const bool was = timed(last->all.at(position));
                if (timed(now) && !was) {
                    kept = false;
                    break;
                }
                if (was && timed(now))
                    subset.set(now);
                else if (was)
                    subset.remove(now.id);
            }
            if (kept) {
                last = Last{all, subset};
                return subset;
            }
        }
    }
    last = Last{all, all.filtered(timed)};
    return last->timed;
}

std::optional<QString> startTimeText(const QString& id, const Inputs& inputs)
{
    if (const Event* event = inputs.events.byId(id))
        return startText(event->startDate, inputs.calendar);
    if (const TaskDo* task = inputs.tasks.byId(id); task && task->startDate)
        return startText(*task->startDate, inputs.calendar);
    return std::nullopt;
}

Placement placement(const QString& id, Date start, const EventUtils::MinuteOccupation& occupation, const Inputs& inputs)
{
    Placement out;
    const QString own = startText(start, inputs.calendar);
    const QStringList ids = occupation.value(EventUtils::minutesSinceStartOfDay(start, inputs.calendar));
    for (const QString& other : ids) {
        if (other == id)
            continue;
        const std::optional<QString> text = startTimeText(other, inputs);
        if (!text)
            continue;
        if (*text == own) {
            ++out.count;
            if (other < id)
                ++out.index;
        } else if (other < id) {
            ++out.indent;
        }
    }
    return out;
}

double blockWidth(int count, double width) { return count < 2 ? width - 8 : width / count - 4; }

arch::IdentifiedArray<EventFeature::State> makeEventStates(const Inputs& inputs,
                                                           const EventUtils::MinuteOccupation& occupation)
{
    const auto [dayStart, dayEnd] = EventUtils::dayBounds(inputs.day, inputs.calendar);
    QList<Event> kept;
    for (const Event& event : inputs.events)
        if (EventUtils::isShownTimedEvent(event, dayStart, dayEnd, inputs.calendars))
            kept.append(event);
    arch::IdentifiedArray<EventFeature::State> out;
    for (const Event& event : EventUtils::sortedEvents(kept)) {
        const Placement p = placement(event.id, event.startDate, occupation, inputs);
        out.appendIfAbsent(EventFeature::State(event, inputs.day, blockWidth(p.count, inputs.width), inputs.hourHeight,
                                               p.indent, p.count, p.index));
    }
    return out;
}

arch::IdentifiedArray<PlannerTaskFeature::State> makeTaskStates(const Inputs& inputs,
                                                                const EventUtils::MinuteOccupation& occupation)
{
    const auto [dayStart, dayEnd] = EventUtils::dayBounds(inputs.day, inputs.calendar);
    QHash<QString, QString> colors;
    for (const Project& project : inputs.projects)
        colors.insert(project.id, project.color);
    colors.insert(QStringLiteral("inbox"), Project::fromBaseProjectID(QStringLiteral("inbox")).color);

    arch::IdentifiedArray<PlannerTaskFeature::State> out;
    for (const TaskDo& task : inputs.tasks) {
        if (!EventUtils::isTimedTaskOfDay(task, dayStart, dayEnd))
            continue;
        const Placement p = placement(task.id, *task.startDate, occupation, inputs);
        const double width = blockWidth(p.count, inputs.width);
        const double x = p.count < 2 ? inputs.width / 2 : 4.0 * p.indent + (width / 2 + p.index * (width + 4) + 4);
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
