#pragma once

// The identified collection lives in the framework (its models hold them);
// the core uses the same type.
#include "VelCore/IdentifiedArray.h"

namespace arch {
using ::IdentifiedArray;
template <typename T>
using IdOf = IdentifiedIdOf<T>;
} // namespace arch
