/*
 * Sorts calendars into headed groups for display and flips one calendar's visibility on request.
 * The reducer writes into the shared calendar list under its lock and starts no further effect;
 * views that observe the same key learn of the flip from there.
 */
#include "Planner/CalendarSelection/CalendarSelectionFeature.h"

#include "Arch/Reducer.h"

#include <QMap>

VEL_ACTION_MEMBERS(CalendarSelectionFeature)
bool CalendarSelectionFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(CalendarSelectionFeature::State)

QList<CalendarSelectionFeature::Group> CalendarSelectionFeature::groups(
    const arch::IdentifiedArray<UserCalendar>& calendars)
{
    Group system;
    QMap<QString, QList<UserCalendar>> accounts; // QMap orders its keys by plain comparison
    for (const UserCalendar& calendar : calendars) {
        if (calendar.calendarSource.isGoogleCalendar())
            accounts[calendar.calendarSource.email()].append(calendar);
        else
            system.calendars.append(calendar);
    }
    QList<Group> out;
    // The system group comes first and is left out when empty, so no heading stands over nothing.
    // Account groups need no such test, as a key enters the map only together with its first
    // calendar.
    if (!system.calendars.isEmpty())
        out.append(system);
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

arch::Effect<CalendarSelectionFeature::Action> CalendarSelectionFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const ToggleCalendarVisibility& a) {
                              state.allCalendars.withLock([&](arch::IdentifiedArray<UserCalendar>& all) {
                                  all.update(a.id, [](UserCalendar& c) { c.isVisible = !c.isVisible; });
                              });
                              return E::none();
                          },
                      },
                      action);
}
