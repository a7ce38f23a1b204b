#pragma once

#include "Arch/Clock.h"
#include "Models/SharedKeys.h"
#include "Models/Warning.h"

#include <chrono>
#include <memory>
#include <optional>

// Puts the warning into the shared key "warning" and clears it three seconds
// later on `clock`, unless a newer warning has replaced it by then. Callable
// from any thread.
void showWarning(const LocalizedText& title, const std::optional<LocalizedText>& description, WarningType type,
                 std::shared_ptr<arch::Clock> clock);
// The same on the `mainQueue` clock of the caller's dependency scope (a
// reducer or a view); code off that scope passes the clock it holds.
void showWarning(const LocalizedText& title, const std::optional<LocalizedText>& description, WarningType type);

// The warning's lifetime.
inline constexpr std::chrono::milliseconds kWarningLifetime{3000};
