#pragma once

#include "Models/ResponseStatus.h"

#include "Arch/Describe.h"

#include <QString>
#include <QUrl>

#include <optional>

struct SystemParticipant;

// One attendee or organiser of an event, identified by its e-mail.
struct Participant {
    std::optional<QUrl> avatarURL;
    std::optional<QString> comment;
    QString displayName;
    QString email;
    bool isSelf = false;
    ResponseStatus status = ResponseStatus::none;

    // From the system store. The e-mail is the participant's mailto: address
    // (or its whole calendar address), so that participants stay distinct.
    static Participant fromEKParticipant(const SystemParticipant& participant);

    const QString& id() const { return email; }

    bool operator==(const Participant&) const = default;

    QJsonValue toJson() const;
    static Participant fromJson(const QJsonValue& json);

    VEL_FIELDS(avatarURL, comment, displayName, email, isSelf, status)
};

size_t qHash(const Participant& participant, size_t seed = 0) noexcept;
