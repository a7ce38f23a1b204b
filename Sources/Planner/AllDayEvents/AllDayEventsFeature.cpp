#include "Planner/AllDayEvents/AllDayEventsFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"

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
    const QDate day = date.toQDateTime(calendar.timeZone).date();
    const QDate start = event.startDate.toQDateTime(calendar.timeZone).date();
    const QDate end = event.endDate.toQDateTime(calendar.timeZone).date();
    return start == day || end == day || (start < day && end > day);
}

bool isCalendarVisible(const Event& event, const arch::IdentifiedArray<UserCalendar>& calendars)
{
    const UserCalendar* calendar = calendars.byId(event.calendarID);
    return calendar && calendar->isVisible;
}

} // namespace EventUtils
