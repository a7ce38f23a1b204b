#pragma once

#include "Arch/Clock.h"
#include "Arch/Dependencies.h"
#include "VelCore/Date.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>

namespace arch {

// Now. Test value: a fixed instant, 2026-01-01 00:00:00 UTC.
struct DateProvider {
    using Value = std::function<Date()>;
    static Value liveValue();
    static Value testValue();
};

// New identifiers as upper-case UUID text. Test value: 00000000-0000-0000-0000-000000000000,
// …-000000000001, … counting up within a test.
struct UUIDProvider {
    using Value = std::function<QString()>;
    static Value liveValue();
    static Value testValue();
};

// The calendar that dates are read and built in.
struct CalendarValue {
    QTimeZone timeZone;
    QLocale locale;
    int firstWeekday = 1; // 1 = Sunday … 7 = Saturday
    bool operator==(const CalendarValue&) const = default;
};

// Test value: America/New_York, en_US, weeks from Sunday.
struct CalendarProvider {
    using Value = CalendarValue;
    static Value liveValue();
    static Value testValue();
};

struct TimeZoneProvider {
    using Value = QTimeZone;
    static Value liveValue();
    static Value testValue();
};

// Time for sleeps and timers of effects. Test value: a TestClock per test.
struct ContinuousClockProvider {
    using Value = std::shared_ptr<Clock>;
    static Value liveValue();
    static Value testValue();
};

// The GUI thread's scheduler (for debounce and delays in views' features).
struct MainQueueProvider {
    using Value = std::shared_ptr<Clock>;
    static Value liveValue();
    static Value testValue();
};

// Opens a URL in the user's browser. Test value: unimplemented.
struct OpenURLProvider {
    using Value = std::function<bool(const QUrl&)>;
    static Value liveValue();
    static Value testValue();
};

// The TestClock behind a provider's test value, for tests that move time.
std::shared_ptr<TestClock> testClock();
std::shared_ptr<TestClock> testMainQueue();

// The other platform's weekday number (1 = Sunday) of a Qt day of week.
inline int weekdayNumber(Qt::DayOfWeek day) { return day == Qt::Sunday ? 1 : static_cast<int>(day) + 1; }

} // namespace arch
