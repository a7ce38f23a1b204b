#pragma once

#include <QString>
#include <QStringList>

#include <tuple>

// A struct lists its fields once with VEL_FIELDS(a, b, c); equality checks in
// tests, failure texts, hashing and JSON coding all walk that one list in
// declared order.
//
// The tuples are made by templates, so that only a file that walks a struct's
// fields builds its tuple: as plain members every file that sees the struct
// built two tuples of it (a large part of the feature headers' cost in the
// compiler).
#define VEL_FIELDS(...)                                                   \
    template <typename VelTie = ::VelCoreFields::Tie>                     \
    auto velFields() const { return VelTie{}(__VA_ARGS__); }              \
    template <typename VelTie = ::VelCoreFields::Tie>                     \
    auto velMutableFields() { return VelTie{}(__VA_ARGS__); }             \
    static constexpr const char* velFieldNames() { return #__VA_ARGS__; }

namespace VelCoreFields {

// std::tie as a type, named by a template parameter to defer the tuple.
struct Tie {
    template <typename... T>
    std::tuple<T&...> operator()(T&... fields) const { return std::tuple<T&...>(fields...); }
};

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
