#pragma once

#include <QString>
#include <QStringList>

#include <tuple>

// A struct lists its fields once with VEL_FIELDS(a, b, c); equality checks in
// tests, failure texts, hashing and JSON coding all walk that one list in
// declared order.
#define VEL_FIELDS(...)                                                   \
    auto velFields() const { return std::tie(__VA_ARGS__); }              \
    auto velMutableFields() { return std::tie(__VA_ARGS__); }             \
    static constexpr const char* velFieldNames() { return #__VA_ARGS__; }

namespace VelCoreFields {

template <typename T>
concept HasFieldList = requires(const T& t) { t.velFields(); T::velFieldNames(); };

// The field names of T, split once per type.
template <typename T>
const QStringList& names()
{
    static const QStringList list = [] {
        QStringList parts = QString::fromLatin1(T::velFieldNames()).split(u',');
        for (auto& part : parts)
            part = part.trimmed();
        return parts;
    }();
    return list;
}

} // namespace VelCoreFields
