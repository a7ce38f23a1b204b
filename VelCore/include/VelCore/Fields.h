#pragma once

#include "VelCore/FieldList.h"
#include "VelCore/Json.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace VelCoreFields {

// Feeds values in order; the same sequence gives the same hash.
class Hasher {
public:
    explicit Hasher(size_t seed = 0) : m_state(seed) {}

    void mix(size_t value) { m_state ^= value + 0x9e3779b97f4a7c15ULL + (m_state << 6) + (m_state >> 2); }
    size_t result() const { return m_state; }

private:
    size_t m_state;
};

template <typename T>
void feed(Hasher& hasher, const T& value);

template <typename T>
void feedOptional(Hasher& hasher, const std::optional<T>& value)
{
    if (!value) {
        hasher.mix(0);
        return;
    }
    hasher.mix(1);
    feed(hasher, *value);
}

template <typename T>
concept Iterable = requires(const T& t) { t.begin(); t.end(); t.size(); } && !std::is_same_v<T, QString>;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
void feed(Hasher& hasher, const T& value)
{
    if constexpr (IsOptional<T>::value) {
        feedOptional(hasher, value);
    } else if constexpr (HasFieldList<T>) {
        std::apply([&](const auto&... field) { (feed(hasher, field), ...); }, value.velFields());
    } else if constexpr (Iterable<T>) {
        hasher.mix(static_cast<size_t>(value.size()));
        for (const auto& element : value)
            feed(hasher, element);
    } else {
        hasher.mix(qHash(value, 0));
    }
}

template <typename T>
size_t hashOf(const T& value, size_t seed = 0)
{
    Hasher hasher(seed);
    feed(hasher, value);
    return hasher.result();
}

// Writes every field under its name; absent optionals leave their key out.
template <typename T>
QJsonObject encode(const T& value)
{
    const QStringList& keys = names<T>();
    QJsonObject object;
    qsizetype i = 0;
    std::apply([&](const auto&... field) { (Json::put(object, keys.at(i++), field), ...); }, value.velFields());
    return object;
}

template <typename T>
void decodeField(const QJsonObject& object, const QString& key, T& field)
{
    field = Json::require<T>(object, key);
}

template <typename T>
void decodeField(const QJsonObject& object, const QString& key, std::optional<T>& field)
{
    field = Json::optional<T>(object, key);
}

// Reads every field in declared order: a non-optional key is required, an
// optional one may be missing or null. No defaults are filled in.
template <typename T>
T decode(const QJsonValue& json, T value = T())
{
    const QJsonObject object = Json::requireObject(json);
    const QStringList& keys = names<T>();
    qsizetype i = 0;
    std::apply([&](auto&... field) { (decodeField(object, keys.at(i++), field), ...); }, value.velMutableFields());
    return value;
}

} // namespace VelCoreFields

// std::hash for every model that lists its fields and has a qHash.
#define VELCORE_STD_HASH(Type)                                                        \
    template <>                                                                       \
    struct std::hash<Type> {                                                          \
        size_t operator()(const Type& value) const noexcept { return qHash(value, 0); } \
    };
