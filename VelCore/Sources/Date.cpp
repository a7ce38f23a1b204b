#include "VelCore/Date.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>

Date Date::now()
{
    using namespace std::chrono;
    const auto since1970 = duration_cast<duration<double>>(system_clock::now().time_since_epoch());
    return fromUnix(since1970.count());
}

Date Date::fromQDateTime(const QDateTime& dateTime)
{
    return fromUnix(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

// Any double is a Date (a decoded file may hold one); the milliseconds are kept
// within what a 64-bit count holds before rounding, NaN at the lower end.
static qint64 toUnixMilliseconds(double secondsSince1970)
{
    constexpr double limit = 9.2e18;
    const double ms = secondsSince1970 * 1000.0;
    if (!(ms > -limit))
        return static_cast<qint64>(-limit);
    if (ms > limit)
        return static_cast<qint64>(limit);
    return static_cast<qint64>(std::llround(ms));
}

QDateTime Date::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toUnixMilliseconds(timeIntervalSince1970()));
}

QDateTime Date::toQDateTime(const QTimeZone& zone) const
{
    return QDateTime::fromMSecsSinceEpoch(toUnixMilliseconds(timeIntervalSince1970()), zone);
}

QString Date::toString() const
{
    return toQDateTime(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}
