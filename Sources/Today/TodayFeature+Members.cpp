#include "Today/TodayFeature.h"

// The action's and the State's members, in a file of their own: they reach
// into every case and field below the feature, and beside its reducer they
// took the feature's file over 1 GB in the compiler.
VEL_ACTION_MEMBERS(TodayFeature)
bool TodayFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(TodayFeature::State)
