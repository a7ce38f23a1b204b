/*
 * Pairs each kind of calendar entry with a fixed text, which also supplies its hash.
 */
#pragma once

#include "Models/TextEnum.h"

// The kind of a calendar entry, in the vocabulary of online calendars.
enum class EventType { defaultEvent, birthday, fromGmail, outOfOffice, focusTime, workingLocation };

template <>
struct EnumTexts<EventType> {
    // The text of defaultEvent is "default", a reserved word in C++ that cannot name an
    // enumerator.
    static constexpr std::pair<EventType, const char*> cases[] = {
        {EventType::defaultEvent, "default"},
        {EventType::birthday, "birthday"},
        {EventType::fromGmail, "fromGmail"},
        {EventType::outOfOffice, "outOfOffice"},
        {EventType::focusTime, "focusTime"},
        {EventType::workingLocation, "workingLocation"},
    };
};

inline size_t qHash(EventType value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }
