/*
 * Turns a reference day into the board's week and starts the fetches for it. plan() only
 * calculates dates from a day and a calendar; reduce() copies its result into the state, where the
 * display range sits behind shared keys, and then hands out the refreshes. Each branch returns no
 * effect, so no action comes back when a refresh ends.
 */
#include "Planner/PlannerWeek/PlannerWeekFeature.h"

#include "Arch/BackgroundTasks.h"
#include "Data/Calendar/Google/GoogleCalendarControl.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Components/DatePicker/DaySelection.h"
#include "Planner/PlannerGeometry.h"
#include "Utilities/DateHelpers.h"

VEL_ACTION_MEMBERS(PlannerWeekFeature)
bool PlannerWeekFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(PlannerWeekFeature::State)

Date PlannerWeekFeature::startOfWeek(Date date, const arch::CalendarValue& calendar)
{
    // The calendar's zone is used both to read the instant and to find the week. With two
    // different zones, a moment near midnight could fall on the neighbouring day and so in another
    // week.
    return Date::fromQDateTime(
        DateHelpers::startOfWeek(date.toQDateTime(calendar.timeZone), calendar.firstWeekday, calendar.timeZone));
}

arch::CalendarValue PlannerWeekFeature::boardCalendar()
{
    arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    // Only the first weekday is replaced; the time zone and the rest stay the user's.
    calendar.firstWeekday = kMonthGridFirstWeekday;
    return calendar;
}

QList<Date> PlannerWeekFeature::weekFrom(Date start, const arch::CalendarValue& calendar)
{
    // Steps in calendar days, not in blocks of 24 hours, because a day on which the clocks change
    // has 23 or 25.
    const QDate first = start.toQDateTime(calendar.timeZone).date();
    QList<Date> dates;
    for (int i = 0; i < 7; ++i) {
        // startOfDay() gives the first moment that exists, which is later than 00:00 where the
        // clock change skips midnight. It is invalid when the zone skips the whole day, and the
        // list then has fewer than seven entries, so callers go by its size.
        const QDateTime at = first.addDays(i).startOfDay(calendar.timeZone);
        if (at.isValid())
            dates.append(Date::fromQDateTime(at));
    }
    return dates;
}

PlannerWeekFeature::Plan PlannerWeekFeature::plan(Date day, const arch::CalendarValue& calendar)
{
    Plan p;
    p.weekStart = startOfWeek(day, calendar);
    // Six days on, not seven, as the end is the last day itself: a week from the 3rd ends on the
    // 9th.
    p.weekEnd = PlannerGeometry::addingDays(p.weekStart, 6, calendar);
    p.weekDates = weekFrom(p.weekStart, calendar);
    // The reference day is moved by a week and then taken back to its week's start, so the lists
    // begin on a first weekday wherever `day` lies in its week.
    p.previousWeekDates = weekFrom(startOfWeek(PlannerGeometry::addingDays(day, -7, calendar), calendar), calendar);
    p.nextWeekDates = weekFrom(startOfWeek(PlannerGeometry::addingDays(day, 7, calendar), calendar), calendar);
    // Built from the week's start rather than from `day`, so the days of one week share one range.
    p.googleRange = CalendarFetchRange::month(p.weekStart);
    return p;
}

namespace {

// A refresh that nobody waits for; a failure leaves the shared file as it was.
void refreshDays(const std::shared_ptr<arch::BackgroundTasks>& tasks, std::shared_ptr<CalendarControl> control,
                 const QList<Date>& days, const QString& name)
{
    if (days.isEmpty())
        return;
    // The control and the days are captured by value, as the work may run after reduce() has
    // returned.
    tasks->run(arch::TaskPriority::userInitiated, name, [control, days]() -> QCoro::Task<> {
        // The call stands inside the try with the await, so a throw before the first suspension is
        // swallowed too.
        try {
            auto refresh = control->refreshEvents(days);
            co_await std::move(refresh);
        } catch (const std::exception&) {
            // The board keeps what the shared file holds.
        }
    });
}

QString daysName(const QList<Date>& days, const arch::CalendarValue& calendar)
{
    if (days.isEmpty())
        return QString();
    return QStringLiteral("refresh system events %1 to %2")
        .arg(days.first().toQDateTime(calendar.timeZone).date().toString(Qt::ISODate),
             days.last().toQDateTime(calendar.timeZone).date().toString(Qt::ISODate));
}

} // namespace

arch::Effect<PlannerWeekFeature::Action> PlannerWeekFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    // std::visit compiles only if each action type has a branch, so a new action needs one here,
    // even an empty one like that for the all-day actions.
    return std::visit(
        arch::Overloaded{
            [&](const AllDayEventsAction&) { return E::none(); },
            [&](const UpdateWeekDays& a) {
                // Without a date the day stays and its week is planned and fetched again, which
                // the view uses when it is shown.
                if (a.selectedDate)
                    state.day = *a.selectedDate;
                const auto calendar = boardCalendar();
                const Plan p = plan(state.day, calendar);
                state.displayStartDate.set(p.weekStart);
                state.displayEndDate.set(p.weekEnd);
                state.weekDates = p.weekDates;

                auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
                auto control = arch::dependency<CalendarControlProvider>();
                refreshDays(tasks, control, p.weekDates, daysName(p.weekDates, calendar));
                auto google = arch::dependency<GoogleCalendarControlProvider>();
                google->refreshEvents(p.googleRange, GoogleCalendarRequestPriority::high);
                // The neighbouring weeks come after the shown one.
                const QString previousName = daysName(p.previousWeekDates, calendar);
                const QString nextName = daysName(p.nextWeekDates, calendar);
                // The medium priority is that of this starter alone, which does not wait for what
                // it starts; refreshDays() runs each neighbouring week at userInitiated.
                tasks->run(arch::TaskPriority::medium, QStringLiteral("prepare neighbouring weeks"),
                           [tasks, control, p, previousName, nextName]() -> QCoro::Task<> {
                               refreshDays(tasks, control, p.previousWeekDates, previousName);
                               refreshDays(tasks, control, p.nextWeekDates, nextName);
                               co_return;
                           });
                return E::none();
            },
            [&](const BackgroundTapped&) {
                state.selectedEvents.set({});
                return E::none();
            },
        },
        action);
}
