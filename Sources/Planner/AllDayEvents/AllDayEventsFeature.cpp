#include "Planner/AllDayEvents/AllDayEventsFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"

VEL_ACTION_MEMBERS(AllDayEventsFeature)
bool AllDayEventsFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(AllDayEventsFeature::State)

AllDayEventsFeature::State::State(Date date) : date(date), id(arch::dependency<arch::UUIDProvider>()()) {}

arch::Effect<AllDayEventsFeature::Action> AllDayEventsFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{[&](const OnAppear&) { return E::none(); }}, action);
}

namespace EventUtils {

bool isAllDayEvent(const Event& event, Date date, const arch::CalendarValue& calendar)
{
    if (!event.isAllDay)
        return false;
    // The event covers [start, end): its end is the start of the day after
    // its last day, as calendars store all-day ends. One without length
    // covers the day of its start.
    const QDate day = date.toQDateTime(calendar.timeZone).date();
    const Date dayStart = Date::fromQDateTime(day.startOfDay(calendar.timeZone));
    const Date dayEnd = Date::fromQDateTime(day.addDays(1).startOfDay(calendar.timeZone));
    if (!(event.startDate < event.endDate))
        return !(event.startDate < dayStart) && event.startDate < dayEnd;
    return event.startDate < dayEnd && dayStart < event.endDate;
}

bool isCalendarVisible(const Event& event, const arch::IdentifiedArray<UserCalendar>& calendars)
{
    const UserCalendar* calendar = calendars.byId(event.calendarID);
    return calendar && calendar->isVisible;
}

} // namespace EventUtils
