#pragma once

#include "VelCore/FieldList.h"

#include <QDebug>
#include <QString>
#include <QStringList>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>
#include <typeinfo>
#include <variant>

// Text forms of values for test failure messages.
//
// A struct that lists its fields with VEL_FIELDS(a, b, c) (VelCore/FieldList.h)
// names the fields that differ in failures. VEL_SECRET_FIELDS(password) keeps
// a field's value out of every message.

#define VEL_SECRET_FIELDS(...) \
    static constexpr const char* velSecretFieldNames() { return #__VA_ARGS__; }

// A feature's State declares VEL_DIFFERENCES(State) and its .cpp has
// VEL_DIFFERENCES_MEMBER(Feature::State): the lines naming the fields that
// differ are then made once there, one level of fields deep, instead of for
// the whole tree of child states in every file that tests a store of it.
#define VEL_DIFFERENCES(Type) \
    void velCollectDifferences(const Type& actual, const QString& path, QStringList& out) const;

#define VEL_DIFFERENCES_MEMBER(Type)                                                             \
    void Type::velCollectDifferences(const Type& actual, const QString& path, QStringList& out) const \
    {                                                                                            \
        ::arch::collectFieldDifferences(*this, actual, path, out);                               \
    }

namespace arch {

inline QString demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> result(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && result ? result.get() : name);
}

template <typename T>
QString typeName() { return demangle(typeid(T).name()); }

inline QStringList splitFieldNames(const char* names)
{
    QStringList list = QString::fromLatin1(names).split(u',');
    for (auto& n : list)
        n = n.trimmed();
    return list;
}

template <typename T>
concept HasFields = VelCoreFields::HasFieldList<T>;

template <typename T>
concept HasSecretFields = requires { T::velSecretFieldNames(); };

template <typename T>
concept QDebugPrintable = requires(QDebug d, const T& t) { d << t; };

template <typename T>
concept OStreamPrintable = requires(std::ostream& o, const T& t) { o << t; };

template <typename T>
concept VariantLike = requires(const T& t) { t.index(); std::variant_size<T>::value; };

template <typename T>
concept HasDescription = requires(const T& t) { { t.debugDescription() } -> std::convertible_to<QString>; };

template <typename T>
concept HasDifferences = requires(const T& t, const QString& path, QStringList& out) {
    t.velCollectDifferences(t, path, out);
};

template <typename T>
concept HasWrappedAction = requires(const T& t) { t.action; };

template <typename T>
QString describe(const T& value);

template <typename T>
bool isSecretField(const QString& name)
{
    if constexpr (HasSecretFields<T>)
        return splitFieldNames(T::velSecretFieldNames()).contains(name);
    else
        return false;
}

template <typename T>
QString describeFields(const T& value)
{
    const QStringList& names = VelCoreFields::names<T>();
    QStringList parts;
    int i = 0;
    std::apply([&](const auto&... field) {
        ((parts << names.value(i) + QStringLiteral(": ")
                       + (isSecretField<T>(names.value(i)) ? QStringLiteral("<redacted>") : describe(field)),
          ++i),
         ...);
    }, value.velFields());
    return QStringLiteral("%1(%2)").arg(typeName<T>(), parts.join(QStringLiteral(", ")));
}

template <typename T>
QString describe(const T& value)
{
    if constexpr (HasDescription<T>) {
        return value.debugDescription();
    } else if constexpr (VariantLike<T>) {
        return std::visit([](const auto& alternative) { return describe(alternative); }, value);
    } else if constexpr (HasFields<T>) {
        return describeFields(value);
    } else if constexpr (HasWrappedAction<T>) {
        return QStringLiteral("%1(%2)").arg(typeName<T>(), describe(value.action));
    } else if constexpr (QDebugPrintable<T>) {
        QString text;
        QDebug(&text).nospace() << value;
        return text;
    } else if constexpr (OStreamPrintable<T>) {
        std::ostringstream out;
        out << value;
        return QString::fromStdString(out.str());
    } else if constexpr (std::is_empty_v<T>) {
        return typeName<T>();
    } else {
        return typeName<T>() + QStringLiteral("(…)");
    }
}

template <typename T>
QString describe(const std::optional<T>& value)
{
    return value ? describe(*value) : QStringLiteral("nullopt");
}

template <typename T>
void collectDifferences(const T& expected, const T& actual, const QString& path, QStringList& out);

// The differing fields of a type that lists them, each compared in turn.
template <HasFields T>
void collectFieldDifferences(const T& expected, const T& actual, const QString& path, QStringList& out)
{
    const QStringList& names = VelCoreFields::names<T>();
    int i = 0;
    auto e = expected.velFields();
    auto a = actual.velFields();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (([&] {
             const QString name = names.value(i++);
             const QString sub = path.isEmpty() ? name : path + u'.' + name;
             const auto& ev = std::get<I>(e);
             const auto& av = std::get<I>(a);
             if (!(ev == av)) {
                 if (isSecretField<T>(name))
                     out << sub + QStringLiteral(": <redacted> differs");
                 else
                     collectDifferences(ev, av, sub, out);
             }
         }()),
         ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(e)>>{});
}

// Names and values of the fields that differ between two values, as
// "path: expected → actual" lines. Falls back to the whole values when the
// type lists no fields.
template <typename T>
void collectDifferences(const T& expected, const T& actual, const QString& path, QStringList& out)
{
    if constexpr (HasDifferences<T>) {
        expected.velCollectDifferences(actual, path, out);
    } else if constexpr (HasFields<T>) {
        collectFieldDifferences(expected, actual, path, out);
    } else {
        out << (path.isEmpty() ? QStringLiteral("value") : path) + QStringLiteral(": expected ") + describe(expected)
                + QStringLiteral(", actual ") + describe(actual);
    }
}

template <typename T>
QString describeDifference(const T& expected, const T& actual)
{
    QStringList lines;
    collectDifferences(expected, actual, QString(), lines);
    return lines.join(u'\n');
}

} // namespace arch
