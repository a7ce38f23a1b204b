#pragma once

#include "Models/TextEnum.h"

#include <optional>

// Whether an event takes place.
enum class EventStatus { confirmed, tentative, cancelled };

template <>
struct EnumTexts<EventStatus> {
    static constexpr std::pair<EventStatus, const char*> cases[] = {
        {EventStatus::confirmed, "confirmed"},
        {EventStatus::tentative, "tentative"},
        {EventStatus::cancelled, "cancelled"},
    };
};

// From the system store's event-status number: canceled and tentative map
// to their cases, everything else is confirmed.
EventStatus eventStatusFromEKEventStatus(int status);
// The system store's number: the case's position plus one.
int toEKEventStatus(EventStatus status);
EventStatus eventStatusFromGoogleEventStatus(const std::optional<QString>& text);

inline size_t qHash(EventStatus value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }
