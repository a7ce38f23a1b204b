#pragma once

namespace arch::testing {

// Gives the next test a clean slate: the shared-state registry, the settings
// backend and the per-test dependency values are dropped.
void resetForTest();

using ResetHook = void (*)();
// Registers a hook that resetForTest calls (for registries outside Arch).
void addResetHook(ResetHook hook);

} // namespace arch::testing
