/*
 * Supplies the live and test values of the basic dependencies: date, identifiers, calendar, time
 * zone, clocks and URL opening. Live values read the system, while test values are fixed, counted
 * or moved by hand, so that a test gives the same result on each run. testClock and testMainQueue
 * fetch the current clock back as a TestClock.
 */
#include "Arch/BuiltinDependencies.h"

#include <QDesktopServices>
#include <QUuid>

#include <atomic>

namespace arch {

DateProvider::Value DateProvider::liveValue()
{
    return [] { return Date::now(); };
}

DateProvider::Value DateProvider::testValue()
{
    return [] { return Date::fromUnix(1767225600.0); };
}

UUIDProvider::Value UUIDProvider::liveValue()
{
    return [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
}

UUIDProvider::Value UUIDProvider::testValue()
{
    auto counter = std::make_shared<std::atomic<quint64>>(0);
    // Copies of the function share the counter, so they never repeat each other's numbers. The
    // count is written as 12 hexadecimal digits: the first call ends in 000000000000, the eleventh
    // (n = 10) in 00000000000A.
    return [counter] {
        const quint64 n = (*counter)++;
        return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 16, QLatin1Char('0')).toUpper();
    };
}

CalendarProvider::Value CalendarProvider::liveValue()
{
    // Read once, when the value is made. A locale whose week starts on Monday gives 2, as Sunday
    // is 1.
    const QLocale locale = QLocale::system();
    return {QTimeZone::systemTimeZone(), locale, weekdayNumber(locale.firstDayOfWeek())};
}

CalendarProvider::Value CalendarProvider::testValue()
{
    return {QTimeZone("America/New_York"), QLocale(QLocale::English, QLocale::UnitedStates), 1};
}

TimeZoneProvider::Value TimeZoneProvider::liveValue()
{
    return QTimeZone::systemTimeZone();
}

TimeZoneProvider::Value TimeZoneProvider::testValue()
{
    return QTimeZone("America/New_York");
}

ContinuousClockProvider::Value ContinuousClockProvider::liveValue()
{
    return std::make_shared<LiveClock>();
}

ContinuousClockProvider::Value ContinuousClockProvider::testValue()
{
    return std::make_shared<TestClock>();
}

MainQueueProvider::Value MainQueueProvider::liveValue()
{
    return std::make_shared<LiveClock>();
}

MainQueueProvider::Value MainQueueProvider::testValue()
{
    // A separate object from the continuous clock's test value: advancing one does not move the
    // other.
    return std::make_shared<TestClock>();
}

OpenURLProvider::Value OpenURLProvider::liveValue()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

OpenURLProvider::Value OpenURLProvider::testValue()
{
    return [](const QUrl& url) {
        unimplemented(QStringLiteral("openURL(%1)").arg(url.toString()));
        return false;
    };
}

std::shared_ptr<TestClock> testClock()
{
    // Null when the clock in use is not a TestClock, such as the live one.
    return std::dynamic_pointer_cast<TestClock>(dependency<ContinuousClockProvider>());
}

std::shared_ptr<TestClock> testMainQueue()
{
    return std::dynamic_pointer_cast<TestClock>(dependency<MainQueueProvider>());
}

} // namespace arch
