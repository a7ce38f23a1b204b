/*
 * Reduces moments to calendar days before choosing a label, so labels turn over at midnight and
 * not after 24 hours. Both label functions test the nearest days first, then a weekday range, and
 * end at day and month. `relativeDayLabel` counts days for that range, while `shortDayLabel`
 * compares week starts.
 */
#include "Utilities/DateHelpers.h"

#include "Models/LocalizedText.h"


namespace DateHelpers {

namespace {

QDate localDay(const QDateTime& dt)
{
    return dt.toLocalTime().date();
}

// Weekday with 1 = Sunday ... 7 = Saturday.
int sundayBased(const QDate& day)
{
    return day.dayOfWeek() % 7 + 1;
}

} // namespace

QDateTime startOfWeek(const QDateTime& date, int firstWeekday, const QTimeZone& zone)
{
    if (!date.isValid())
        return QDateTime::currentDateTime();
    const QDate day = date.toTimeZone(zone).date();
    // Adding 7 keeps the left side of % from going negative. With weeks from Monday (2), a Sunday
    // (1) gives (1 - 2 + 7) % 7 = 6 days back.
    const int back = (sundayBased(day) - firstWeekday + 7) % 7;
    return day.addDays(-back).startOfDay(zone);
}

QDateTime startOfWeek(const QDateTime& date, const QLocale& locale)
{
    // Qt counts Monday as 1 and Sunday as 7; this turns them into 2 and 1.
    return startOfWeek(date, int(locale.firstDayOfWeek()) % 7 + 1);
}

QString shortWeekday(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime(), QStringLiteral("ddd"));
}

QString dayNumber(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime(), QStringLiteral("dd"));
}

namespace {
QString dayMonth(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime(), QStringLiteral("dd/MM"));
}
} // namespace

QString relativeDayLabel(const QDateTime& date, const QDateTime& now)
{
    const QDate today = localDay(now);
    const QDate day = localDay(date);
    if (day == today)
        return LocalizedText("Today").toString();
    if (day == today.addDays(-1))
        return LocalizedText("Yesterday").toString();
    if (day == today.addDays(1))
        return LocalizedText("Tomorrow").toString();
    const qint64 count = today.daysTo(day);
    if ((count >= 2 && count <= 7) || (count >= -7 && count <= -2))
        return shortWeekday(date);
    return dayMonth(date);
}

QString shortDayLabel(const QDateTime& date, bool relative, const QDateTime& now)
{
    if (relative) {
        const QDate today = localDay(now);
        const QDate day = localDay(date);
        if (day == today)
            return LocalizedText("Today").toString();
        if (day == today.addDays(1))
            return LocalizedText("Tomorrow").toString();
        // Days ahead can fall outside the week: with weeks from Monday, a Saturday shows the
        // coming Monday as "dd/MM", though it is two days off.
        if (startOfWeek(date) == startOfWeek(now))
            return shortWeekday(date);
    }
    return dayMonth(date);
}

QString dayOrdinalText(const QDateTime& date, const QLocale& locale)
{
    const int day = localDay(date).day();
    // The C locale (no language set) reads the program's English texts: English ordinals too.
    if (locale.language() != QLocale::English && locale.language() != QLocale::C)
        return locale.toString(day);
    const int lastTwo = day % 100;
    const char* suffix = "th";
    // 11, 12 and 13 keep "th"; 22 passes and takes "nd" from 22 % 10 = 2.
    if (lastTwo < 11 || lastTwo > 13) {
        switch (day % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return QString::number(day) + QLatin1String(suffix);
}

bool isAtLeastOneYearAgo(const QDateTime& date, const QDateTime& now)
{
    // A calendar year, not 365 days: 29 February steps back to 28 February.
    const QDateTime yearAgo = now.toLocalTime().addYears(-1);
    if (!yearAgo.isValid())
        return false;
    return date <= yearAgo;
}

bool isWithinLast(const QDateTime& date, int minutes, const QDateTime& now)
{
    // Both ends count, and a moment after `now` fails. Widening before the multiplication keeps
    // large minute counts from overflowing int.
    return date >= now.addSecs(-qint64(minutes) * 60) && date <= now;
}

} // namespace DateHelpers
