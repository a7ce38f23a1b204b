#pragma once

#include "Data/LocalStore/Schema/Sqlite.h"

#include "VelCore/Date.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

// One list per stored model says everything about its attributes, in column
// order: the column name (also the key in the export file), the member, how a
// missing key reads, and which field of the value model it holds. The table's
// statements, the reading of rows, the predicates, the export coding and the
// conversions to and from the value all follow from that list; a model writes
// by hand only what a field codes specially.
namespace stored {

// Which way a field travels between the record and its value.
enum class Direction { both, intoStore, intoValue };

struct NoValue {};

template <typename Model, typename T, typename Value = NoValue, typename V = T>
struct Field {
    const char* name;
    T Model::*member;
    V Value::*valueMember = nullptr;
    Direction direction = Direction::both;
    // A key that must be present and not null in the export file.
    bool required = false;
    // Not written to nor read from the export file.
    bool inFile = true;
    // What a missing or null key reads as (the type's empty value without it).
    T (*fileFallback)() = nullptr;
    // The value's field when the record holds none, and the record's when the value holds none.
    V (*valueFallback)() = nullptr;
    T (*storeFallback)() = nullptr;
    // The column's DEFAULT clause as SQL text, and whether its values are UNIQUE.
    const char* columnDefault = nullptr;
    bool unique = false;

    constexpr Field defaultsTo(const char* sql) const
    {
        Field f = *this;
        f.columnDefault = sql;
        return f;
    }
    constexpr Field isUnique() const
    {
        Field f = *this;
        f.unique = true;
        return f;
    }
    constexpr Field requiredInFile() const
    {
        Field f = *this;
        f.required = true;
        return f;
    }
    constexpr Field notInFile() const
    {
        Field f = *this;
        f.inFile = false;
        return f;
    }
    constexpr Field orInFile(T (*fallback)()) const
    {
        Field f = *this;
        f.fileFallback = fallback;
        return f;
    }
    // The value field it holds; `fallback` fills the side that may be absent.
    template <typename Val, typename W>
    constexpr Field<Model, T, Val, W> as(W Val::*valueMember, Direction direction = Direction::both) const
    {
        return {name,         member,  valueMember, direction,     required, inFile,
                fileFallback, nullptr, nullptr,     columnDefault, unique};
    }
    template <typename Val, typename W>
    constexpr Field<Model, T, Val, W> as(W Val::*valueMember, std::type_identity_t<W> (*fallback)()) const
    {
        return {name,         member,   valueMember, Direction::both, required, inFile,
                fileFallback, fallback, nullptr,     columnDefault,   unique};
    }
    template <typename Val, typename W>
    constexpr Field<Model, T, Val, W> as(W Val::*valueMember, T (*fallback)()) const
        requires(!std::is_same_v<T, W>)
    {
        return {name,         member,  valueMember, Direction::both, required, inFile,
                fileFallback, nullptr, fallback,    columnDefault,   unique};
    }
};

template <typename Model, typename T>
constexpr Field<Model, T> field(const char* name, T Model::*member)
{
    return {name, member};
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A value field into its column: the same type, wrapped, or unwrapped with the fall-back.
template <typename T, typename V, typename Source>
T intoStore(Source&& value, T (*fallback)())
{
    if constexpr (std::is_same_v<T, V>)
        return std::forward<Source>(value);
    else if constexpr (IsOptional<T>::value)
        return T(std::forward<Source>(value));
    else
        return value ? T(*std::forward<Source>(value)) : (fallback ? fallback() : T());
}

template <typename V, typename T, typename Source>
V intoValue(Source&& stored, V (*fallback)())
{
    if constexpr (std::is_same_v<T, V>)
        return std::forward<Source>(stored);
    else if constexpr (IsOptional<V>::value)
        return V(std::forward<Source>(stored));
    else
        return stored ? V(*std::forward<Source>(stored)) : (fallback ? fallback() : V());
}

// Writes every listed field that travels into the store from the value.
template <typename Model, typename Value>
void fromValue(Model& record, const Value& value)
{
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if constexpr (requires { value.*(f.valueMember); }) {
                     using FieldValue = std::decay_t<decltype(value.*(f.valueMember))>;
                     using Column = std::decay_t<decltype(record.*(f.member))>;
                     if (f.valueMember && f.direction != Direction::intoValue)
                         record.*(f.member) = intoStore<Column, FieldValue>(value.*(f.valueMember), f.storeFallback);
                 }
             }()),
             ...);
        },
        Model::fields());
}

// Writes every listed field that travels into the value; a record passed as
// an rvalue gives up its texts instead of sharing them.
template <typename Value, typename Record>
void intoValueFields(Record&& record, Value& value)
{
    using Model = std::decay_t<Record>;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if constexpr (requires { value.*(f.valueMember); }) {
                     using FieldValue = std::decay_t<decltype(value.*(f.valueMember))>;
                     using Column = std::decay_t<decltype(record.*(f.member))>;
                     if (f.valueMember && f.direction != Direction::intoStore)
                         value.*(f.valueMember) = intoValue<FieldValue, Column>(
                             std::forward<Record>(record).*(f.member), f.valueFallback);
                 }
             }()),
             ...);
        },
        Model::fields());
}

// Column codings, one per attribute type.
template <typename T>
struct Column;

template <>
struct Column<QString> {
    static constexpr const char* sqlType = "TEXT";
    static void bind(sql::Statement& s, int i, const QString& v) { s.bind(i, v); }
    static QString read(const sql::Statement& s, int c) { return s.text(c); }
};

template <>
struct Column<qint64> {
    static constexpr const char* sqlType = "INTEGER";
    static void bind(sql::Statement& s, int i, qint64 v) { s.bind(i, v); }
    static qint64 read(const sql::Statement& s, int c) { return s.int64(c); }
};

template <>
struct Column<bool> {
    static constexpr const char* sqlType = "INTEGER";
    static void bind(sql::Statement& s, int i, bool v) { s.bind(i, qint64(v ? 1 : 0)); }
    static bool read(const sql::Statement& s, int c) { return s.int64(c) != 0; }
};

template <>
struct Column<Date> {
    static constexpr const char* sqlType = "REAL";
    static void bind(sql::Statement& s, int i, Date v) { s.bind(i, v.timeIntervalSinceReferenceDate()); }
    static Date read(const sql::Statement& s, int c) { return Date(s.real(c)); }
};

// Collections are kept as JSON text in one column.
QByteArray encodeCollection(const QJsonValue& value);
QJsonValue decodeCollection(const QByteArray& text);

// A map of text to flags or texts, kept as one JSON object.
template <typename V>
    requires(std::is_same_v<V, bool> || std::is_same_v<V, QString>)
struct Column<QMap<QString, V>> {
    static constexpr const char* sqlType = "TEXT";
    static void bind(sql::Statement& s, int i, const QMap<QString, V>& v)
    {
        QJsonObject o;
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            o.insert(it.key(), it.value());
        s.bind(i, QString::fromUtf8(encodeCollection(o)));
    }
    static QMap<QString, V> read(const sql::Statement& s, int c)
    {
        QMap<QString, V> v;
        const QJsonObject o = decodeCollection(s.utf8(c)).toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if constexpr (std::is_same_v<V, bool>)
                v.insert(it.key(), it.value().toBool());
            else
                v.insert(it.key(), it.value().toString());
        }
        return v;
    }
};

template <>
struct Column<QStringList> {
    static constexpr const char* sqlType = "TEXT";
    static void bind(sql::Statement& s, int i, const QStringList& v)
    {
        s.bind(i, QString::fromUtf8(encodeCollection(QJsonArray::fromStringList(v))));
    }
    static QStringList read(const sql::Statement& s, int c)
    {
        QStringList v;
        for (const auto& item : decodeCollection(s.utf8(c)).toArray())
            v.append(item.toString());
        return v;
    }
};

template <typename T>
struct Column<std::optional<T>> {
    static constexpr const char* sqlType = Column<T>::sqlType;
    static void bind(sql::Statement& s, int i, const std::optional<T>& v)
    {
        if (v)
            Column<T>::bind(s, i, *v);
        else
            s.bindNull(i);
    }
    static std::optional<T> read(const sql::Statement& s, int c)
    {
        if (s.isNull(c))
            return std::nullopt;
        return Column<T>::read(s, c);
    }
};

template <typename T>
struct ValueOf {
    static sql::Value get(const T& v)
    {
        if constexpr (std::is_same_v<T, bool>)
            return qint64(v ? 1 : 0);
        else if constexpr (std::is_integral_v<T>)
            return qint64(v);
        else if constexpr (std::is_same_v<T, Date>)
            return v.timeIntervalSinceReferenceDate();
        else if constexpr (std::is_same_v<T, double>)
            return v;
        else
            return QString(v);
    }
};

template <typename T>
struct ValueOf<std::optional<T>> {
    static sql::Value get(const std::optional<T>& v) { return v ? ValueOf<T>::get(*v) : sql::Value(nullptr); }
};

// The list of a model's columns, quoted and joined: "a","b","c".
template <typename Model>
QByteArray columnList()
{
    QByteArray out;
    std::apply([&](const auto&... f) { ((out += (out.isEmpty() ? "" : ",") + sql::quoted(f.name)), ...); },
               Model::fields());
    return out;
}

template <typename Model>
constexpr int columnCount()
{
    return static_cast<int>(std::tuple_size_v<std::decay_t<decltype(Model::fields())>>);
}

// Binds every attribute of the record from parameter `first` on.
template <typename Model>
void bindAll(sql::Statement& statement, const Model& record, int first = 1)
{
    int i = first;
    std::apply(
        [&](const auto&... f) {
            ((Column<std::decay_t<decltype(record.*(f.member))>>::bind(statement, i++, record.*(f.member))), ...);
        },
        Model::fields());
}

// Reads a record from the row, its columns in the model's order from `first` on.
template <typename Model>
Model readRow(const sql::Statement& statement, int first = 0)
{
    Model record;
    int c = first;
    std::apply(
        [&](const auto&... f) {
            ((record.*(f.member) = Column<std::decay_t<decltype(record.*(f.member))>>::read(statement, c++)), ...);
        },
        Model::fields());
    return record;
}

// Reads a record like readRow, the text members among `shared` through
// `text(statement, column)`, which may hand out a copy it keeps.
template <typename Model, typename Text, typename... Members>
Model readRowSharing(const sql::Statement& statement, Text&& text, Members... shared)
{
    const std::array<QString Model::*, sizeof...(Members)> sharedMembers{shared...};
    Model record;
    int c = 0;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 using V = std::decay_t<decltype(record.*(f.member))>;
                 if constexpr (std::is_same_v<V, QString>) {
                     if (std::find(sharedMembers.begin(), sharedMembers.end(), f.member) != sharedMembers.end()) {
                         record.*(f.member) = text(statement, c++);
                         return;
                     }
                 }
                 record.*(f.member) = Column<V>::read(statement, c++);
             }()),
             ...);
        },
        Model::fields());
    return record;
}

// Reads the columns of a row that travel into the value straight into its
// fields, with no record in between, the way intoValueFields would set them
// from readRowSharing's record; the other columns are left to the caller.
template <typename Model, typename Value, typename Text, typename... Members>
void readIntoValue(const sql::Statement& statement, Value& value, Text&& text, Members... shared)
{
    const std::array<QString Model::*, sizeof...(Members)> sharedMembers{shared...};
    int c = 0;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 const int column = c++;
                 if constexpr (requires { value.*(f.valueMember); }) {
                     using FieldValue = std::decay_t<decltype(value.*(f.valueMember))>;
                     using V = std::decay_t<decltype(std::declval<Model&>().*(f.member))>;
                     if (!f.valueMember || f.direction == Direction::intoStore)
                         return;
                     if constexpr (std::is_same_v<V, QString>) {
                         if (std::find(sharedMembers.begin(), sharedMembers.end(), f.member) != sharedMembers.end()) {
                             value.*(f.valueMember) = intoValue<FieldValue, V>(text(statement, column), f.valueFallback);
                             return;
                         }
                     }
                     value.*(f.valueMember) = intoValue<FieldValue, V>(Column<V>::read(statement, column), f.valueFallback);
                 }
             }()),
             ...);
        },
        Model::fields());
}

// The column of a member in the model's column order; -1 when not listed.
template <typename Model, typename T>
int columnIndex(T Model::*member)
{
    int index = -1;
    int c = 0;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if constexpr (std::is_same_v<decltype(f.member), T Model::*>) {
                     if (f.member == member)
                         index = c;
                 }
                 ++c;
             }()),
             ...);
        },
        Model::fields());
    return index;
}

// The column name of a member; members not listed are a programming error.
template <typename Model, typename T>
const char* columnName(T Model::*member)
{
    const char* name = nullptr;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if constexpr (std::is_same_v<decltype(f.member), T Model::*>) {
                     if (f.member == member)
                         name = f.name;
                 }
             }()),
             ...);
        },
        Model::fields());
    Q_ASSERT(name);
    return name;
}

} // namespace stored

// A condition over the attributes of one stored model, turned into SQL with
// every compared value bound as a parameter.
template <typename Model>
class Predicate {
public:
    template <typename T, typename V>
    static Predicate equals(T Model::*member, const V& value)
    {
        return compare(member, "=", value);
    }
    template <typename T, typename V>
    static Predicate notEquals(T Model::*member, const V& value)
    {
        return compare(member, "<>", value);
    }
    template <typename T, typename V>
    static Predicate greaterThan(T Model::*member, const V& value)
    {
        return compare(member, ">", value);
    }
    template <typename T, typename V>
    static Predicate atLeast(T Model::*member, const V& value)
    {
        return compare(member, ">=", value);
    }
    template <typename T, typename V>
    static Predicate lessThan(T Model::*member, const V& value)
    {
        return compare(member, "<", value);
    }
    template <typename T>
    static Predicate isNull(T Model::*member)
    {
        Predicate p;
        p.m_sql = sql::quoted(stored::columnName(member)) + " IS NULL";
        return p;
    }
    template <typename T, typename V>
    static Predicate isIn(T Model::*member, const QList<V>& values)
    {
        Predicate p;
        if (values.isEmpty()) {
            p.m_sql = "0";
            return p;
        }
        p.m_sql = sql::quoted(stored::columnName(member)) + " IN (";
        for (qsizetype i = 0; i < values.size(); ++i) {
            p.m_sql += i ? ",?" : "?";
            p.m_params.append(stored::ValueOf<T>::get(T(values.at(i))));
        }
        p.m_sql += ")";
        return p;
    }

    friend Predicate operator&&(const Predicate& a, const Predicate& b) { return join(a, "AND", b); }
    friend Predicate operator||(const Predicate& a, const Predicate& b) { return join(a, "OR", b); }
    friend Predicate operator!(const Predicate& a)
    {
        Predicate p;
        p.m_sql = "NOT (" + a.m_sql + ")";
        p.m_params = a.m_params;
        return p;
    }

    const QByteArray& sql() const { return m_sql; }
    const QList<sql::Value>& parameters() const { return m_params; }

private:
    template <typename T, typename V>
    static Predicate compare(T Model::*member, const char* op, const V& value)
    {
        Predicate p;
        p.m_sql = sql::quoted(stored::columnName(member)) + ' ' + op + " ?";
        p.m_params.append(stored::ValueOf<T>::get(T(value)));
        return p;
    }
    static Predicate join(const Predicate& a, const char* op, const Predicate& b)
    {
        Predicate p;
        p.m_sql = '(' + a.m_sql + ") " + op + " (" + b.m_sql + ')';
        p.m_params = a.m_params + b.m_params;
        return p;
    }

    QByteArray m_sql;
    QList<sql::Value> m_params;
};

// A fetch of one model: an optional condition and an optional sort by index.
template <typename Model>
struct FetchDescriptor {
    std::optional<Predicate<Model>> predicate;
    bool sortByIndex = false;
    std::optional<qint64> fetchLimit;
};
