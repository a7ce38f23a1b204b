#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <compare>
#include <functional>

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

inline size_t qHash(const Date& date, size_t seed = 0) noexcept
{
    return qHash(date.timeIntervalSinceReferenceDate(), seed);
}

template <>
struct std::hash<Date> {
    size_t operator()(const Date& date) const noexcept { return std::hash<double>{}(date.timeIntervalSinceReferenceDate()); }
};
