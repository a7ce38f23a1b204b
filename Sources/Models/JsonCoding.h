#pragma once

#include "VelCore/Json.h"

#include <QMap>
#include <QUrl>

// Codings the app models need beyond the framework's: URLs as their absolute
// text and maps keyed by text as JSON objects.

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
