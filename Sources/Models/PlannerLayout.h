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
