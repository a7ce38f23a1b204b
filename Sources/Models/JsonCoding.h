#pragma once

#include "VelCore/Fields.h"
#include "VelCore/Json.h"

#include <QMap>
#include <QUrl>

#include <optional>

// Codings the app models need beyond the framework's: URLs as their absolute
// text and maps keyed by text as JSON objects. A model codes its JSON from its
// field list (VelCoreFields::encode/decode) in a file that includes this one,
// so that these codings are the ones its fields get.

template <>
struct JsonCodec<QUrl> {
    static QJsonValue encode(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }
    static QUrl decode(const QJsonValue& json)
    {
        const QString text = JsonCodec<QString>::decode(json);
        QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid())
            throw DecodingError(DecodingError::Kind::dataCorrupted, QString(), QStringLiteral("Invalid URL string."));
        return url;
    }
};

// An absent URL is written as an absent key, never as "" (which no reader can
// take for a URL), and "" as written by earlier versions reads as absent.
template <>
struct JsonCodec<std::optional<QUrl>> {
    static QJsonValue encode(const std::optional<QUrl>& url)
    {
        return url && !url->isEmpty() ? JsonCodec<QUrl>::encode(*url) : QJsonValue();
    }
    static std::optional<QUrl> decode(const QJsonValue& json)
    {
        if (json.isNull() || json.isUndefined() || (json.isString() && json.toString().isEmpty()))
            return std::nullopt;
        return JsonCodec<QUrl>::decode(json);
    }
};

namespace Json {
template <>
inline void put<QUrl>(QJsonObject& object, const QString& key, const std::optional<QUrl>& value)
{
    if (value && !value->isEmpty())
        object.insert(key, encode<QUrl>(*value));
}

template <>
inline std::optional<QUrl> optional<QUrl>(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return std::nullopt;
    try {
        return JsonCodec<std::optional<QUrl>>::decode(*it);
    } catch (const DecodingError& error) {
        throw error.prefixed(key);
    }
}
} // namespace Json

template <typename T>
struct JsonCodec<QMap<QString, T>> {
    static QJsonValue encode(const QMap<QString, T>& map)
    {
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), Json::encode<T>(it.value()));
        return object;
    }
    static QMap<QString, T> decode(const QJsonValue& json)
    {
        const QJsonObject object = Json::requireObject(json);
        QMap<QString, T> map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            try {
                map.insert(it.key(), Json::decode<T>(it.value()));
            } catch (const DecodingError& error) {
                throw error.prefixed(it.key());
            }
        }
        return map;
    }
};
