#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The participation status numbers of the system store. The store maps the
// iCalendar PARTSTAT values onto them; other numbers may occur and are read
// as unknown by the app.
namespace SystemParticipantStatus {
enum : int { unknown = 0, pending = 1, accepted = 2, declined = 3, tentative = 4, delegated = 5, completed = 6, inProcess = 7 };
}

struct SystemParticipant {
    std::optional<QString> name;
    // The participant's calendar address, usually a mailto: URL.
    std::optional<QUrl> url;
    bool isCurrentUser = false;
    int participantStatus = SystemParticipantStatus::unknown;

    bool operator==(const SystemParticipant&) const = default;
};
