#pragma once

#include "Arch/Describe.h"
#include "Arch/Shared.h"

#include <QString>

#include <optional>

enum class WarningType { info, warning, error };

QString rawValue(WarningType type);
std::optional<WarningType> warningTypeFromRaw(const QString& raw);

// A message for the user, placed in the shared key "warning".
struct Warning {
    std::optional<QString> description; // localized key
    QString title;                      // localized key
    WarningType type = WarningType::info;
    bool operator==(const Warning&) const = default;
    VEL_FIELDS(description, title, type)
};

// The app-wide in-memory key "warning".
arch::Shared<std::optional<Warning>> sharedWarning();

// Puts the warning into the shared key and clears it three seconds later,
// unless a newer warning has replaced it by then. Callable from any thread.
void showWarning(const QString& title, const std::optional<QString>& description, WarningType type);

// The warning's lifetime.
inline constexpr std::chrono::milliseconds kWarningLifetime{3000};
