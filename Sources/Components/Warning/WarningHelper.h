#pragma once

#include "Models/SharedKeys.h"
#include "Models/Warning.h"

#include <chrono>
#include <optional>

// Puts the warning into the shared key "warning" and clears it three seconds
// later, unless a newer warning has replaced it by then. Callable from any thread.
void showWarning(const LocalizedText& title, const std::optional<LocalizedText>& description, WarningType type);

// The warning's lifetime.
inline constexpr std::chrono::milliseconds kWarningLifetime{3000};
