/*
 * Writes Google accounts as JSON and reads them from it, one object per account inside a single
 * array. The list functions rely on the single-account ones, and malformed input is reported by
 * throwing DecodingError.
 */
#include "Data/Calendar/Google/GoogleAccount.h"

#include "VelCore/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <VelCore/JsonDocument.h>

namespace {

// An absent key, a null and a number are all refused alike, but an empty string is accepted.
QString requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw DecodingError(DecodingError::Kind::keyNotFound, QLatin1String(key), QStringLiteral("missing or not text"));
    return value.toString();
}

} // namespace

QJsonValue GoogleAccount::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("email"), email);
    object.insert(QStringLiteral("accessToken"), accessToken);
    object.insert(QStringLiteral("refreshToken"), refreshToken);
    object.insert(QStringLiteral("expiresAt"), expiresAt.timeIntervalSinceReferenceDate());
    // The key is left out when there is no state. Base64 is used because JSON text cannot carry
    // raw bytes.
    if (authState)
        object.insert(QStringLiteral("authState"), QString::fromLatin1(authState->toBase64()));
    object.insert(QStringLiteral("label"), label);
    return object;
}

GoogleAccount GoogleAccount::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        throw DecodingError(DecodingError::Kind::typeMismatch, QString(), QStringLiteral("a Google account is not an object"));
    const QJsonObject object = json.toObject();
    GoogleAccount account;
    account.email = requiredString(object, "email");
    account.accessToken = requiredString(object, "accessToken");
    account.refreshToken = requiredString(object, "refreshToken");
    const QJsonValue expires = object.value(QStringLiteral("expiresAt"));
    if (!expires.isDouble())
        throw DecodingError(DecodingError::Kind::keyNotFound, QStringLiteral("expiresAt"), QStringLiteral("missing or not a number"));
    // The number is read as seconds since the reference date, the same measure toJson() writes.
    account.expiresAt = Date(expires.toDouble());
    const QJsonValue state = object.value(QStringLiteral("authState"));
    // Optional: an absent or non-text value leaves the state empty and does not throw.
    if (state.isString())
        account.authState = QByteArray::fromBase64(state.toString().toLatin1());
    account.label = QString();
    return account;
}

QByteArray GoogleAccount::encodeList(const QList<GoogleAccount>& accounts)
{
    QJsonArray array;
    for (const auto& account : accounts)
        array.append(account.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<GoogleAccount> GoogleAccount::decodeList(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = Json::parseDocument(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString(), QStringLiteral("the stored Google accounts are not a JSON array"));
    QList<GoogleAccount> accounts;
    // One bad entry throws out of the loop, so the caller gets the whole list or none of it. An
    // empty array gives an empty list.
    for (const auto& value : document.array())
        accounts.append(fromJson(value));
    return accounts;
}
