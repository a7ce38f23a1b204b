#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include "VelCore/Json.h"

#include <optional>

namespace stored {

template <typename T>
QJsonValue toJsonValue(const T& value)
{
    return Json::encode<T>(value);
}

template <typename T>
QJsonValue toJsonValue(const std::optional<T>& value)
{
    return value ? Json::encode<T>(*value) : QJsonValue(QJsonValue::Null);
}

// The top level of a record: an object, else a type mismatch.
inline QJsonObject recordObject(const QJsonValue& json) { return Json::requireObject(json); }

// The record's keyed form in the export file: every listed key in column
// order, an absent value as null.
template <typename M>
OrderedJson::Object recordToJson(const M& record)
{
    OrderedJson::Object object;
    std::apply(
        [&](const auto&... f) {
            ((f.inFile ? void(object.add(QString::fromLatin1(f.name), toJsonValue(record.*(f.member)))) : void()), ...);
        },
        M::fields());
    return object;
}

// Reads the keys in column order: a required key must hold a value, any other
// may be missing or null and then reads as its fall-back. Throws DecodingError.
template <typename M>
M recordFromJson(const QJsonValue& json)
{
    const QJsonObject object = recordObject(json);
    M record;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if (!f.inFile)
                     return;
                 using T = std::decay_t<decltype(record.*(f.member))>;
                 const QString key = QString::fromLatin1(f.name);
                 if constexpr (IsOptional<T>::value)
                     record.*(f.member) = Json::optional<typename T::value_type>(object, key);
                 else if (f.required)
                     record.*(f.member) = Json::require<T>(object, key);
                 else
                     record.*(f.member) = Json::value<T>(object, key, f.fileFallback ? f.fileFallback() : T());
             }()),
             ...);
        },
        M::fields());
    return record;
}

} // namespace stored
