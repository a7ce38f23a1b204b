/*
 * Converts values to QJsonValue and back through the JsonCodec template, whose specialisations
 * each handle one kind of value, with lists and optionals recursing into their element type. An
 * object is written key by key with put, and read by passing it through requireObject and then
 * require, optional or value. A codec reports a bad value without saying where it sits. As the
 * exception climbs, each enclosing key or list index catches it and puts its own part in front, so
 * the outermost caller sees the whole path.
 */
#pragma once

#include "VelCore/Date.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariant>
#include <QString>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <stdexcept>

// Keyed JSON coding shared by every model.
//
// A type is codable when it has `QJsonValue toJson() const` and
// `static T fromJson(const QJsonValue&)`, or when JsonCodec<T> is specialised.
// Decoding throws DecodingError naming the key (as a path) that failed.

class DecodingError : public std::runtime_error {
public:
    // keyNotFound means the key is absent, valueNotFound that a null or undefined value stood
    // where one was needed, and dataCorrupted that a number had the right JSON type but does not
    // fit the target type.
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    // The base class is initialised before the members, so path and message are still intact when
    // the what() text is built and are moved from only afterwards.
    DecodingError(Kind kind, QString path, QString message)
        : std::runtime_error((path.isEmpty() ? message : path + QStringLiteral(": ") + message).toStdString()),
          m_kind(kind), m_path(std::move(path)), m_message(std::move(message))
    {
    }

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    const QString& message() const { return m_message; }
    QString description() const { return QString::fromStdString(what()); }

    // The same error one level further out: "title" becomes "tasks[3].title".
    DecodingError prefixed(const QString& outer) const
    {
        QString joined = outer;
        // An inner path that starts with an index joins without a dot: "tasks" and "[3].title"
        // give "tasks[3].title", while "[3]" and "title" give "[3].title".
        if (!m_path.isEmpty())
            joined += m_path.startsWith(u'[') ? m_path : QStringLiteral(".") + m_path;
        // Passes the bare message, not what(), which already contains the old path and would
        // repeat it at every level.
        return DecodingError(m_kind, joined, m_message);
    }

private:
    Kind m_kind;
    QString m_path;
    QString m_message;
};

// The fallback for types without a specialisation. Members are instantiated only when used, so a
// type that is only encoded needs no fromJson.
template <typename T>
struct JsonCodec {
    static QJsonValue encode(const T& value) { return value.toJson(); }
    static T decode(const QJsonValue& json) { return T::fromJson(json); }
};

namespace Json {

// Throws with an empty path, since only the caller knows the key or index. Null and undefined
// count as a missing value rather than a wrong type.
[[noreturn]] inline void typeMismatch(const char* expected, const QJsonValue& found)
{
    // The order must match the values of QJsonValue::Type, which run from Null = 0 to Object = 5.
    // Undefined is 128, so it fails the bounds test below and gets its name there.
    static const char* const names[] = {"null", "bool", "number", "string", "array", "object"};
    const int t = static_cast<int>(found.type());
    const char* foundName = (t >= 0 && t < 6) ? names[t] : "undefined";
    throw DecodingError(found.isNull() || found.isUndefined() ? DecodingError::Kind::valueNotFound
                                                              : DecodingError::Kind::typeMismatch,
                        QString(),
                        QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), QLatin1String(foundName)));
}

template <typename T>
QJsonValue encode(const T& value) { return JsonCodec<T>::encode(value); }

template <typename T>
T decode(const QJsonValue& json) { return JsonCodec<T>::decode(json); }

// Call this before reading keys: toObject() on a non-object gives an empty object, and a wrong
// type would then be reported as a missing key.
inline QJsonObject requireObject(const QJsonValue& json)
{
    if (!json.isObject())
        typeMismatch("object", json);
    return json.toObject();
}

// A required key: missing, null or of the wrong type is an error naming the key.
template <typename T>
T require(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    // Thrown outside the try block, so the key enters the path once and is not prefixed again.
    if (it == object.constEnd())
        throw DecodingError(DecodingError::Kind::keyNotFound, key, QStringLiteral("key not found"));
    try {
        return decode<T>(*it);
    } catch (const DecodingError& error) {
        throw error.prefixed(key);
    }
}

// An optional key: missing or null gives nullopt; a wrong type is still an error.
template <typename T>
std::optional<T> optional(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    try {
        return decode<T>(*it);
    } catch (const DecodingError& error) {
        throw error.prefixed(key);
    }
}

// A key with a fall-back: missing or null gives the fall-back.
template <typename T>
T value(const QJsonObject& object, const QString& key, T fallback)
{
    // A present value of the wrong type still throws; the fallback does not hide it.
    auto decoded = optional<T>(object, key);
    return decoded ? std::move(*decoded) : std::move(fallback);
}

// Writes a value unless it is nullopt (keys of absent optionals are left out).
template <typename T>
void put(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    // This overload is more specialised than the one below, so optionals land here. With nullopt,
    // a value already stored under the key stays as it was.
    if (value)
        object.insert(key, encode<T>(*value));
}

template <typename T>
void put(QJsonObject& object, const QString& key, const T& value)
{
    object.insert(key, encode<T>(value));
}

} // namespace Json

template <>
struct JsonCodec<bool> {
    static QJsonValue encode(bool value) { return value; }
    static bool decode(const QJsonValue& json)
    {
        if (!json.isBool())
            Json::typeMismatch("bool", json);
        return json.toBool();
    }
};

template <>
struct JsonCodec<double> {
    static QJsonValue encode(double value) { return value; }
    static double decode(const QJsonValue& json)
    {
        if (!json.isDouble())
            Json::typeMismatch("number", json);
        return json.toDouble();
    }
};

template <>
struct JsonCodec<float> {
    static QJsonValue encode(float value) { return static_cast<double>(value); }
    // A finite number beyond the float range has no float value (and casting
    // it would be undefined): refused, as integers out of range are.
    static float decode(const QJsonValue& json)
    {
        const double d = JsonCodec<double>::decode(json);
        // For example, 1e39 is refused, while 0.1 is rounded to the nearest float. Infinities and
        // NaN skip the test and convert as they are.
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                                QStringLiteral("number %1 is out of range").arg(d));
        return static_cast<float>(d);
    }
};

// Integers are whole numbers in JSON; a fraction or an out-of-range number is an error.
template <std::integral T>
    requires(!std::same_as<T, bool>)
struct JsonCodec<T> {
    static QJsonValue encode(T value) { return static_cast<qint64>(value); }
    static T decode(const QJsonValue& json)
    {
        if (!json.isDouble())
            Json::typeMismatch("integer", json);
        // A number stored as an integer comes out as LongLong and keeps all 64 bits. Through a
        // double, 9007199254740993 would become 9007199254740992.
        const QVariant variant = json.toVariant();
        qint64 whole = 0;
        if (variant.typeId() == QMetaType::LongLong) {
            whole = variant.toLongLong();
        } else {
            const double d = json.toDouble();
            // 3.0 passes and 2.5 is refused. NaN fails the first comparison because it is unequal
            // to itself, and infinities fail the bounds. These lie just inside the qint64 range,
            // about 9.22e18, which keeps the cast below defined.
            if (d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
                throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                                    QStringLiteral("number %1 is not an integer").arg(d));
            whole = static_cast<qint64>(d);
        }
        // The upper limit is compared only when T's maximum is below that of qint64; otherwise
        // every qint64 fits under it, and casting a quint64 maximum would turn it negative. For an
        // 8-bit unsigned T, -1 fails the first test and 300 the last, as 300 > 255.
        if (whole < static_cast<qint64>(std::numeric_limits<T>::min())
            || (std::numeric_limits<T>::max() < static_cast<quint64>(std::numeric_limits<qint64>::max())
                && whole > static_cast<qint64>(std::numeric_limits<T>::max())))
            throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                                QStringLiteral("number %1 is out of range").arg(whole));
        return static_cast<T>(whole);
    }
};

template <>
struct JsonCodec<QString> {
    static QJsonValue encode(const QString& value) { return value; }
    static QString decode(const QJsonValue& json)
    {
        if (!json.isString())
            Json::typeMismatch("string", json);
        return json.toString();
    }
};

// Dates are the number of seconds since 2001-01-01 00:00:00 UTC.
template <>
struct JsonCodec<Date> {
    static QJsonValue encode(Date value) { return value.timeIntervalSinceReferenceDate(); }
    // Going through the double codec keeps fractions of a second, and a text date fails with
    // "expected number, found string".
    static Date decode(const QJsonValue& json) { return Date(JsonCodec<double>::decode(json)); }
};

template <typename T>
struct JsonCodec<QList<T>> {
    static QJsonValue encode(const QList<T>& values)
    {
        QJsonArray array;
        for (const auto& value : values)
            array.append(Json::encode<T>(value));
        return array;
    }
    static QList<T> decode(const QJsonValue& json)
    {
        if (!json.isArray())
            Json::typeMismatch("array", json);
        const QJsonArray array = json.toArray();
        QList<T> values;
        values.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            try {
                values.append(Json::decode<T>(array.at(i)));
            } catch (const DecodingError& error) {
                // One bad element fails the whole list. A text at index 2 of a list of numbers
                // gives the path "[2]", to which the enclosing key is then added.
                throw error.prefixed(QStringLiteral("[%1]").arg(i));
            }
        }
        return values;
    }
};

template <typename T>
struct JsonCodec<std::optional<T>> {
    // Nullopt becomes an explicit null here, unlike in put, so an empty element keeps its place in
    // a list.
    static QJsonValue encode(const std::optional<T>& value) { return value ? Json::encode<T>(*value) : QJsonValue(); }
    static std::optional<T> decode(const QJsonValue& json)
    {
        // Checked first because the inner codec may reject null. Under require the key itself must
        // still exist, though its value may be null.
        if (json.isNull() || json.isUndefined())
            return std::nullopt;
        return Json::decode<T>(json);
    }
};
