/*
 * Holds the content of a warning banner, a title with an optional description and a severity that
 * defaults to info, and ties each severity to a fixed text.
 */
#pragma once

#include "Models/LocalizedText.h"
#include "Models/TextEnum.h"

#include "Arch/Describe.h"

#include <optional>

enum class WarningType { info, warning, error };

template <>
struct EnumTexts<WarningType> {
    // A new WarningType needs its pair here too, or it has no text.
    static constexpr std::pair<WarningType, const char*> cases[] = {
        {WarningType::info, "info"}, {WarningType::warning, "warning"}, {WarningType::error, "error"}};
};

inline size_t qHash(WarningType value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }

// The text of the timed warning banner.
struct Warning {
    std::optional<LocalizedText> description;
    LocalizedText title;
    WarningType type = WarningType::info;

    bool operator==(const Warning&) const = default;

    VEL_FIELDS(description, title, type)
};
