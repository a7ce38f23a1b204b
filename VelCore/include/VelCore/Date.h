#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <bit>
#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

// A point in time: seconds since 2001-01-01 00:00:00 UTC, kept as a double so
// that sub-millisecond precision survives a round trip through JSON.
class Date {
public:
    static constexpr double unixEpochOffset = 978307200.0; // 1970 -> 2001

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : m_seconds(secondsSinceReferenceDate) {}

    static Date now();
    static constexpr Date fromUnix(double secondsSince1970) { return Date(secondsSince1970 - unixEpochOffset); }
    static Date fromQDateTime(const QDateTime& dateTime);
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + unixEpochOffset; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // Local time unless a zone is given; milliseconds are the limit of QDateTime.
    QDateTime toQDateTime() const;
    QDateTime toQDateTime(const QTimeZone& zone) const;
    // ISO 8601 in UTC with milliseconds, for logs and debugging.
    QString toString() const;

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;

private:
    double m_seconds = 0.0;
};

// A date or none in the date's own eight bytes instead of sixteen (each task
// holds nine): none is one NaN bit pattern that no arithmetic produces; a date
// given with exactly those bits is kept as another NaN. The interface and its
// meaning are std::optional's, whose comparisons, hash and helpers apply as
// they are (they use only this interface).
template <>
class std::optional<Date> {
    static constexpr std::uint64_t noneBits = 0x7ff4'0000'da7e'0001ull;
    static constexpr Date none() { return Date(std::bit_cast<double>(noneBits)); }
    static constexpr Date kept(Date date)
    {
        return std::bit_cast<std::uint64_t>(date) == noneBits ? Date(std::numeric_limits<double>::quiet_NaN()) : date;
    }

public:
    using value_type = Date;

    constexpr optional() noexcept = default;
    constexpr optional(std::nullopt_t) noexcept {}
    template <typename... Args>
        requires std::is_constructible_v<Date, Args...>
    constexpr explicit optional(std::in_place_t, Args&&... args) : m_value(kept(Date(std::forward<Args>(args)...)))
    {
    }
    template <typename U = Date>
        requires(std::is_constructible_v<Date, U &&> && !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>
                 && !std::is_same_v<std::remove_cvref_t<U>, optional>)
    constexpr explicit(!std::is_convertible_v<U&&, Date>) optional(U&& value) : m_value(kept(Date(std::forward<U>(value))))
    {
    }

    constexpr optional& operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }
    template <typename U = Date>
        requires(!std::is_same_v<std::remove_cvref_t<U>, optional> && std::is_constructible_v<Date, U>
                 && std::is_assignable_v<Date&, U>)
    constexpr optional& operator=(U&& value)
    {
        m_value = kept(Date(std::forward<U>(value)));
        return *this;
    }

    template <typename... Args>
    constexpr Date& emplace(Args&&... args)
    {
        m_value = kept(Date(std::forward<Args>(args)...));
        return m_value;
    }
    constexpr void swap(optional& other) noexcept { std::swap(m_value, other.m_value); }
    constexpr void reset() noexcept { m_value = none(); }

    constexpr bool has_value() const noexcept { return std::bit_cast<std::uint64_t>(m_value) != noneBits; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    constexpr const Date* operator->() const noexcept { return &m_value; }
    constexpr Date* operator->() noexcept { return &m_value; }
    constexpr const Date& operator*() const& noexcept { return m_value; }
    constexpr Date& operator*() & noexcept { return m_value; }
    constexpr Date&& operator*() && noexcept { return std::move(m_value); }
    constexpr const Date&& operator*() const&& noexcept { return std::move(m_value); }

    constexpr const Date& value() const&
    {
        check();
        return m_value;
    }
    constexpr Date& value() &
    {
        check();
        return m_value;
    }
    constexpr Date&& value() &&
    {
        check();
        return std::move(m_value);
    }
    constexpr const Date&& value() const&&
    {
        check();
        return std::move(m_value);
    }
    template <typename U>
    constexpr Date value_or(U&& fallback) const
    {
        return has_value() ? m_value : static_cast<Date>(std::forward<U>(fallback));
    }

private:
    constexpr void check() const
    {
        if (!has_value())
            throw std::bad_optional_access();
    }

    Date m_value = none();
};
static_assert(sizeof(std::optional<Date>) == sizeof(Date));

inline size_t qHash(const Date& date, size_t seed = 0) noexcept
{
    return qHash(date.timeIntervalSinceReferenceDate(), seed);
}

template <>
struct std::hash<Date> {
    size_t operator()(const Date& date) const noexcept { return std::hash<double>{}(date.timeIntervalSinceReferenceDate()); }
};
