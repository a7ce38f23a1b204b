#pragma once

#include "Models/TextEnum.h"

#include <optional>

// An attendee's answer to an invitation.
enum class ResponseStatus { none, accepted, tentative, declined, needsAction };

template <>
struct EnumTexts<ResponseStatus> {
    static constexpr std::pair<ResponseStatus, const char*> cases[] = {
        {ResponseStatus::none, "none"},
        {ResponseStatus::accepted, "accepted"},
        {ResponseStatus::tentative, "tentative"},
        {ResponseStatus::declined, "declined"},
        {ResponseStatus::needsAction, "needsAction"},
    };
};

// The finer participation vocabulary of the system calendar store.
enum class ParticipantStatus { unknown, pending, accepted, declined, tentative, delegated };

template <>
struct EnumTexts<ParticipantStatus> {
    static constexpr std::pair<ParticipantStatus, const char*> cases[] = {
        {ParticipantStatus::unknown, "unknown"},
        {ParticipantStatus::pending, "pending"},
        {ParticipantStatus::accepted, "accepted"},
        {ParticipantStatus::declined, "declined"},
        {ParticipantStatus::tentative, "tentative"},
        {ParticipantStatus::delegated, "delegated"},
    };
};

// Conversions from and to the system store's participant-status numbers.
ResponseStatus responseStatusFromEKStatus(int status);
ParticipantStatus participantStatusFromEKStatus(int status);
int toEKStatus(ResponseStatus status);
int toEKStatus(ParticipantStatus status);
// From the system store's event-status number.
ResponseStatus responseStatusFromEKEventStatus(int status);

// From an online calendar's response-status text, compared exactly.
ResponseStatus responseStatusFromGoogleResponseStatus(const std::optional<QString>& text);
ParticipantStatus participantStatusFromGoogleResponseStatus(const std::optional<QString>& text);

inline size_t qHash(ResponseStatus value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }
inline size_t qHash(ParticipantStatus value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }
