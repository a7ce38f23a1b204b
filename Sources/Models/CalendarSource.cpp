/*
 * Turns a calendar source into a JSON object whose single key names the kind, and back. The value
 * under the key is an object with the kind's own data, which is just the e-mail of an online
 * account. Hashing and the debug text follow the same split between the two kinds.
 */
#include "Models/CalendarSource.h"

namespace {
const QString appleKey = QStringLiteral("appleCalendar");
const QString googleKey = QStringLiteral("googleCalendar");
}

// The system store is written as {"appleCalendar":{}}; the empty object is needed because fromJson
// demands an object under either key.
QJsonValue CalendarSource::toJson() const
{
    QJsonObject payload;
    if (m_kind == Kind::googleCalendar)
        payload.insert(QStringLiteral("email"), m_email);
    QJsonObject object;
    object.insert(m_kind == Kind::googleCalendar ? googleKey : appleKey, payload);
    return object;
}

CalendarSource CalendarSource::fromJson(const QJsonValue& json)
{
    const QJsonObject object = Json::requireObject(json);
    const bool hasApple = object.contains(appleKey);
    const bool hasGoogle = object.contains(googleKey);
    // Only the case names count; other members are ignored.
    if (hasApple == hasGoogle)
        throw DecodingError(DecodingError::Kind::typeMismatch, QString(),
                            QStringLiteral("Invalid number of keys found, expected one."));
    if (hasApple) {
        try {
            // The content is ignored, but a value that is not an object still throws.
            Json::requireObject(object.value(appleKey));
        } catch (const DecodingError& error) {
            throw error.prefixed(appleKey);
        }
        return appleCalendar();
    }
    QJsonObject payload;
    try {
        payload = Json::requireObject(object.value(googleKey));
    } catch (const DecodingError& error) {
        throw error.prefixed(googleKey);
    }
    try {
        // A missing e-mail makes decoding fail; the prefix added below puts the outer key into the
        // error's path.
        return googleCalendar(Json::require<QString>(payload, QStringLiteral("email")));
    } catch (const DecodingError& error) {
        throw error.prefixed(googleKey);
    }
}

QString CalendarSource::debugDescription() const
{
    return m_kind == Kind::googleCalendar ? QStringLiteral("googleCalendar(email: %1)").arg(m_email)
                                          : QStringLiteral("appleCalendar");
}

// Equal sources must hash alike, so this uses the same fields as operator==; the e-mail may be
// skipped for the system store because it is empty there.
size_t qHash(const CalendarSource& source, size_t seed) noexcept
{
    seed = qHash(static_cast<int>(source.kind()), seed);
    if (source.isGoogleCalendar())
        seed = qHash(source.email(), seed);
    return seed;
}
