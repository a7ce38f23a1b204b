/*
 * Builds participants from system-store records, and leaves JSON coding and hashing to the field
 * list declared with VEL_FIELDS.
 */
#include "Models/Participant.h"

#include "Models/JsonCoding.h"

#include "Platform/Calendar/SystemParticipant.h"

#include <QCoreApplication>

namespace {

// For a mailto URL, in any letter case, gives only the path, so the scheme and any query are
// dropped. Another scheme keeps the whole URL, and a missing or empty URL gives an empty string.
QString addressOf(const std::optional<QUrl>& url)
{
    if (!url || url->isEmpty())
        return QString();
    if (url->scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return url->path();
    return url->toString();
}

} // namespace

Participant Participant::fromEKParticipant(const SystemParticipant& participant)
{
    Participant result;
    if (participant.url && !participant.url->isEmpty())
        result.avatarURL = participant.url;
    // Only an absent name gets the fallback; a present but empty name is kept.
    result.displayName = participant.name ? *participant.name : QStringLiteral("Unknown");
    result.email = addressOf(participant.url);
    result.isSelf = participant.isCurrentUser;
    result.status = responseStatusFromEKStatus(participant.participantStatus);
    return result;
}

QJsonValue Participant::toJson() const
{
    return VelCoreFields::encode(*this);
}

Participant Participant::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<Participant>(json);
}

size_t qHash(const Participant& p, size_t seed) noexcept
{
    return VelCoreFields::hashOf(p, seed);
}
