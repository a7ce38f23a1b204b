#pragma once

#include "VelCore/Json.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// Enumerations whose cases carry a fixed text: they compare, hash and code as
// that text. A type opts in by specialising EnumTexts<E> with a `cases` array
// of {case, text} pairs in the listed order.
template <typename E>
struct EnumTexts;

template <typename E>
concept TextEnum = requires { EnumTexts<E>::cases; };

template <TextEnum E>
QString rawValue(E value)
{
    for (const auto& [c, text] : EnumTexts<E>::cases)
        if (c == value)
            return QString::fromLatin1(text);
    return QString();
}

// Exact, case-sensitive match; nullopt for any other text.
template <TextEnum E>
std::optional<E> fromRawValue(const QString& text)
{
    for (const auto& [c, t] : EnumTexts<E>::cases)
        if (text == QLatin1String(t))
            return c;
    return std::nullopt;
}

template <TextEnum E>
constexpr auto allCases()
{
    std::array<E, std::size(EnumTexts<E>::cases)> result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = EnumTexts<E>::cases[i].first;
    return result;
}

template <TextEnum E>
struct JsonCodec<E> {
    static QJsonValue encode(E value) { return rawValue(value); }
    static E decode(const QJsonValue& json)
    {
        const QString text = JsonCodec<QString>::decode(json);
        if (auto value = fromRawValue<E>(text))
            return *value;
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                            QStringLiteral("cannot initialize from invalid value %1").arg(text));
    }
};
