#include "Models/Participant.h"

#include "Models/JsonCoding.h"

#include "Platform/Calendar/SystemParticipant.h"

#include <QCoreApplication>

namespace {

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
    result.displayName = participant.name ? *participant.name : QStringLiteral("Unknown");
    result.email = addressOf(participant.url);
    result.isSelf = participant.isCurrentUser;
    result.status = responseStatusFromEKStatus(participant.participantStatus);
    return result;
}

QJsonValue Participant::toJson() const
{
    QJsonObject object;
    Json::put(object, QStringLiteral("avatarURL"), avatarURL);
    Json::put(object, QStringLiteral("comment"), comment);
    Json::put(object, QStringLiteral("displayName"), displayName);
    Json::put(object, QStringLiteral("email"), email);
    Json::put(object, QStringLiteral("isSelf"), isSelf);
    Json::put(object, QStringLiteral("status"), status);
    return object;
}

Participant Participant::fromJson(const QJsonValue& json)
{
    const QJsonObject object = Json::requireObject(json);
    Participant p;
    p.avatarURL = Json::optional<QUrl>(object, QStringLiteral("avatarURL"));
    p.comment = Json::optional<QString>(object, QStringLiteral("comment"));
    p.displayName = Json::require<QString>(object, QStringLiteral("displayName"));
    p.email = Json::require<QString>(object, QStringLiteral("email"));
    p.isSelf = Json::require<bool>(object, QStringLiteral("isSelf"));
    p.status = Json::require<ResponseStatus>(object, QStringLiteral("status"));
    return p;
}

size_t qHash(const Participant& p, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, p.avatarURL.has_value());
    if (p.avatarURL)
        seed = combine(seed, p.avatarURL->toString());
    seed = combine(seed, p.comment.has_value());
    if (p.comment)
        seed = combine(seed, *p.comment);
    seed = combine(seed, p.displayName);
    seed = combine(seed, p.email);
    seed = combine(seed, p.isSelf);
    seed = combine(seed, rawValue(p.status));
    return seed;
}
