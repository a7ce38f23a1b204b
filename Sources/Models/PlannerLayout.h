#pragma once

#include "Models/TextEnum.h"

// The planner's layout; kept in the settings as its raw text.
enum class PlannerLayout { day, week, month, year };

template <>
struct EnumTexts<PlannerLayout> {
    static constexpr std::pair<PlannerLayout, const char*> cases[] = {
        {PlannerLayout::day, "Day"}, {PlannerLayout::week, "Week"},
        {PlannerLayout::month, "Month"}, {PlannerLayout::year, "Year"}};
};

inline size_t qHash(PlannerLayout value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }

#include "Arch/Shared.h"

// Kept in the settings as its raw text; any other text reads as absent.
template <>
struct arch::SettingsCodec<PlannerLayout> {
    static QVariant encode(PlannerLayout layout) { return rawValue(layout); }
    static std::optional<PlannerLayout> decode(const QVariant& stored)
    {
        if (stored.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        return fromRawValue<PlannerLayout>(stored.toString());
    }
};
