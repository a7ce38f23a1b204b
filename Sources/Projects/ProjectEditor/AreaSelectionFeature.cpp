/*
 * Runs the area choice of a project: taps and hovers change the state at once, while a request for
 * the areas starts a coroutine that reads the area database. The loaded areas come back as a
 * second action, so the coroutine itself never writes the state.
 */
#include "Projects/ProjectEditor/AreaSelectionFeature.h"

#include "Data/LocalStore/Stores/DataManager.h"

#include <cstdio>

VEL_ACTION_MEMBERS(AreaSelectionFeature)
bool AreaSelectionFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(AreaSelectionFeature::State)

arch::Effect<AreaSelectionFeature::Action> AreaSelectionFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const AreaButtonTapped& a) {
                              state.selectedAreaID = a.newAreaID;
                              state.projectAreaID = a.newAreaID;
                              return E::none();
                          },
                          [&](const UpdateAllAreasValue& a) {
                              state.allAreas = a.areas;
                              return E::none();
                          },
                          [&](const UpdateIsHovering& a) {
                              // An empty string means no area is under the pointer; a.areaID is
                              // not read when hovering is false.
                              state.highlightedAreaID = a.hovering ? a.areaID : QString();
                              return E::none();
                          },
                          [&](const UpdateAllAreas&) {
                              // Taken before the coroutine exists and captured by value, as the
                              // coroutine may still run after reduce has returned.
                              const AreaDatabase areaDB = arch::dependency<SwiftDataProvider>().areaDB;
                              return E::run([areaDB](arch::Send<Action> send) -> QCoro::Task<> {
                                  arch::IdentifiedArray<Area> areas;
                                  try {
                                      areas = co_await areaDB.loadAreas();
                                  } catch (const std::exception&) {
                                      std::printf("\n\n\n\n *** Error trying to update projects info *** \n\n\n\n\n");
                                      std::fflush(stdout);
                                      // No action is sent after a failure, so allAreas keeps what
                                      // it had.
                                      co_return;
                                  }
                                  send(UpdateAllAreasValue{areas}, arch::Animation::spring(500));
                              });
                          },
                      },
                      action);
}
