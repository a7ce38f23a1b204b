/*
 * Refreshes the panel's copy of its event from the shared event list, and closes the panel by
 * emptying the shared selection. Each action is finished within the state change and starts no
 * effect.
 */
#include "Planner/EventPanel/PlannerEventPanelFeature.h"

#include "Arch/Reducer.h"

arch::Effect<PlannerEventPanelFeature::Action> PlannerEventPanelFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const UpdateEditor&) {
                              const auto events = SharedKey::allEvents().value();
                              // An id that is no longer in the list leaves the event shown last in
                              // place.
                              if (const Event* current = events.byId(state.id))
                                  state.event = *current;
                              return E::none();
                          },
                          [&](const UpdateWeeks&) { return E::none(); },
                          [&](const CloseButtonTapped&) {
                              state.selectedEvents.set({});
                              return E::none();
                          },
                      },
                      action);
}
