/*
 * Translates statuses between the system store's numbers, the texts of online calendars and the
 * app's own enums. Each function stands alone and keeps no state. Unknown or absent input yields a
 * neutral default instead of an error. Several mappings merge cases, so converting there and back
 * need not return the starting value.
 */
#include "Models/EventStatus.h"
#include "Models/ResponseStatus.h"

#include "Platform/Calendar/SystemEvent.h"
#include "Platform/Calendar/SystemParticipant.h"

EventStatus eventStatusFromEKEventStatus(int status)
{
    switch (status) {
    case SystemEventStatus::canceled: return EventStatus::cancelled;
    case SystemEventStatus::tentative: return EventStatus::tentative;
    default: return EventStatus::confirmed;
    }
}

// Depends on the declaration order of EventStatus: confirmed gives 1, tentative 2, cancelled 3.
// Reordering the enum would change the numbers.
int toEKEventStatus(EventStatus status)
{
    return static_cast<int>(status) + 1;
}

// An absent text equals neither literal and so ends as confirmed, like an unknown one.
EventStatus eventStatusFromGoogleEventStatus(const std::optional<QString>& text)
{
    if (text == QStringLiteral("tentative"))
        return EventStatus::tentative;
    if (text == QStringLiteral("cancelled"))
        return EventStatus::cancelled;
    return EventStatus::confirmed;
}

// ResponseStatus has no case for a delegated invitation, so it counts as not yet answered;
// participantStatusFromEKStatus keeps it apart.
ResponseStatus responseStatusFromEKStatus(int status)
{
    namespace S = SystemParticipantStatus;
    switch (status) {
    case S::pending:
    case S::delegated:
    case S::inProcess: return ResponseStatus::needsAction;
    case S::accepted:
    case S::completed: return ResponseStatus::accepted;
    case S::declined: return ResponseStatus::declined;
    case S::tentative: return ResponseStatus::tentative;
    default: return ResponseStatus::none;
    }
}

ParticipantStatus participantStatusFromEKStatus(int status)
{
    namespace S = SystemParticipantStatus;
    switch (status) {
    case S::pending:
    case S::inProcess: return ParticipantStatus::pending;
    case S::accepted:
    case S::completed: return ParticipantStatus::accepted;
    case S::declined: return ParticipantStatus::declined;
    case S::tentative: return ParticipantStatus::tentative;
    case S::delegated: return ParticipantStatus::delegated;
    default: return ParticipantStatus::unknown;
    }
}

// Not an exact inverse of responseStatusFromEKStatus: delegated is read as needsAction and written
// back as pending, and completed returns as accepted.
int toEKStatus(ResponseStatus status)
{
    namespace S = SystemParticipantStatus;
    switch (status) {
    case ResponseStatus::none: return S::unknown;
    case ResponseStatus::accepted: return S::accepted;
    case ResponseStatus::tentative: return S::tentative;
    case ResponseStatus::declined: return S::declined;
    case ResponseStatus::needsAction: return S::pending;
    }
    // Reached only when the value matches no enumerator, for instance after a cast from a number.
    return S::unknown;
}

// Uses the enumerator's own number as the store's, so the numbering of ParticipantStatus has to
// agree with it.
int toEKStatus(ParticipantStatus status)
{
    return static_cast<int>(status);
}

// Takes the status of the event itself as an answer: a confirmed event counts as accepted, a
// canceled one as declined.
ResponseStatus responseStatusFromEKEventStatus(int status)
{
    switch (status) {
    case SystemEventStatus::confirmed: return ResponseStatus::accepted;
    case SystemEventStatus::tentative: return ResponseStatus::tentative;
    case SystemEventStatus::canceled: return ResponseStatus::declined;
    default: return ResponseStatus::none;
    }
}

// Matches the text against the raw texts of ResponseStatus.
ResponseStatus responseStatusFromGoogleResponseStatus(const std::optional<QString>& text)
{
    if (!text)
        return ResponseStatus::none;
    const auto status = fromRawValue<ResponseStatus>(*text);
    return status ? *status : ResponseStatus::none;
}

// Here "needsAction" becomes pending, and absent or other text becomes unknown.
ParticipantStatus participantStatusFromGoogleResponseStatus(const std::optional<QString>& text)
{
    if (text == QStringLiteral("accepted"))
        return ParticipantStatus::accepted;
    if (text == QStringLiteral("declined"))
        return ParticipantStatus::declined;
    if (text == QStringLiteral("tentative"))
        return ParticipantStatus::tentative;
    if (text == QStringLiteral("needsAction"))
        return ParticipantStatus::pending;
    return ParticipantStatus::unknown;
}
