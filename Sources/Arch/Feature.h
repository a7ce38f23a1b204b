#pragma once

// Everything a feature needs: state, actions, reducers, effects, stores.
#include "Arch/BackgroundTasks.h"
#include "Arch/Binding.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/CasePath.h"
#include "Arch/Dependencies.h"
#include "Arch/Effect.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Reducer.h"
#include "Arch/Shared.h"
#include "Arch/Store.h"
