/*
 * Combines the all-day strip and the timed area of one day with a reducer that ties both to that
 * day. UpdateDay stores the new day and sends SetupDay, which replaces both child states. Actions
 * of the timed area also pass through here: background taps are answered with deselect actions,
 * and a chosen day is passed on as NewDaySelected.
 */
#include "Planner/PlannerDay/PlannerDayFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Planner/PlannerGeometry.h"

#include <QDateTime>

VEL_ACTION_MEMBERS(PlannerDayFeature)
bool PlannerDayFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(PlannerDayFeature::State)

namespace {
const arch::Animation kPlannerSpring = arch::Animation::spring(150);
}

// A timed-area state that is handed in is moved into place; only without one are the clock and a
// new id drawn for it. Members and parameters share names here, and inside the parentheses the
// parameter is meant.
PlannerDayFeature::State::State(Date day, double allDayEventsHeight, bool showDateTitle, double hourHeight,
                                std::optional<PlannerDayEventsFeature::State> dayEvents)
    : allDayEventsHeight(allDayEventsHeight),
      allDayEventsState(arch::dependency<arch::DateProvider>()()),
      day(day),
      plannerDayEventsState(dayEvents ? std::move(*dayEvents) : defaultDayEventsState()),
      showDateTitle(showDateTitle),
      hourHeight(hourHeight)
{
}

PlannerDayEventsFeature::State PlannerDayFeature::State::defaultDayEventsState()
{
    return PlannerDayEventsFeature::State(arch::dependency<arch::DateProvider>()(),
                                          arch::dependency<arch::UUIDProvider>()(), 30);
}

QString PlannerDayFeature::State::id() const
{
    // Built from the full instant, so 08:00 and 09:00 on the same date give different ids.
    return day.toQDateTime().toUTC().toString(Qt::ISODate);
}

arch::Reducer<PlannerDayFeature::State, PlannerDayFeature::Action> PlannerDayFeature::body()
{
    return arch::combine<State, Action>({
        arch::scope<AllDayEventsFeature>(&State::allDayEventsState, arch::caseOf<Action, AllDayEventsAction>()),
        arch::scope<PlannerDayEventsFeature>(&State::plannerDayEventsState,
                                             arch::caseOf<Action, PlannerDayEventsAction>()),
        &PlannerDayFeature::reduce,
    });
}

arch::Effect<PlannerDayFeature::Action> PlannerDayFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    using Events = PlannerDayEventsFeature;
    return std::visit(
        arch::Overloaded{
            [&](const DayAppeared&) { return E::none(); },
            [&](const NewDaySelected&) { return E::none(); },
            [&](const PlannerDayEventsAction& a) {
                const bool deselects = std::holds_alternative<Events::BackgroundTapped>(a.action)
                                       || std::holds_alternative<Events::DoubleTappedBackground>(a.action);
                // Events are deselected first, then tasks. Both come back through this same
                // branch, but they are not background taps, so they send nothing further.
                if (deselects)
                    return E::concatenate(E::send(PlannerDayEventsAction{Events::DeselectAllEvents{}}, kPlannerSpring),
                                          E::send(PlannerDayEventsAction{Events::DeselectAllTasks{}}, kPlannerSpring));
                // Translates the child's choice into an action of this feature. The reducer leaves
                // its own day alone; moving there takes an UpdateDay.
                if (const auto* selected = std::get_if<Events::DaySelected>(&a.action))
                    return E::send(NewDaySelected{selected->date}, kPlannerSpring);
                return E::none();
            },
            [&](const UpdateDay& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                // Within the same day nothing is touched: going from 08:00 to 17:00 keeps the
                // stored 08:00 and both child states.
                if (PlannerGeometry::sameDay(state.day, a.date, calendar))
                    return E::none();
                // Must be stored before SetupDay runs, which reads the day from the state.
                state.day = a.date;
                return E::send(SetupDay{});
            },
            [&](const AllDayEventsAction&) { return E::none(); },
            [&](const BackgroundTapped&) {
                // Clears only the shared event selection; selected tasks are not touched on this
                // path.
                state.selectedEvents.set({});
                return E::none();
            },
            [&](const SetupDay&) {
                // The new id matters as much as the new day: the day view watches it to bind its
                // grid again, so even a repeated SetupDay for the same day reaches the grid.
                state.plannerDayEventsState =
                    PlannerDayEventsFeature::State(state.day, arch::dependency<arch::UUIDProvider>()(), 10);
                state.allDayEventsState = AllDayEventsFeature::State(state.day);
                return E::none();
            },
        },
        action);
}
