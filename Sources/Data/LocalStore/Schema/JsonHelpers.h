#pragma once

#include "Data/LocalStore/Schema/OrderedJson.h"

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

} // namespace stored
