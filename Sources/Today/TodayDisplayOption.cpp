/*
 * Turns a display option into its stored text, translated title and optional subtitle, and stored
 * text back into an option. rawValue holds the stored texts, and fromRawValue searches them
 * through allCases, so a new option needs an entry in both to be read back. Subtitles depend only
 * on the time, zone and locale passed in.
 */
#include "Today/TodayDisplayOption.h"

#include <QCoreApplication>

namespace TodayDisplayOptions {

QList<TodayDisplayOption> allCases()
{
    return {TodayDisplayOption::today, TodayDisplayOption::tomorrow, TodayDisplayOption::thisWeek,
            TodayDisplayOption::overdue, TodayDisplayOption::allTasks};
}

QString rawValue(TodayDisplayOption option)
{
    switch (option) {
    case TodayDisplayOption::today:
        return QStringLiteral("today");
    case TodayDisplayOption::tomorrow:
        return QStringLiteral("tomorrow");
    case TodayDisplayOption::thisWeek:
        return QStringLiteral("thisWeek");
    case TodayDisplayOption::overdue:
        return QStringLiteral("overdue");
    case TodayDisplayOption::allTasks:
        return QStringLiteral("allTasks");
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return QStringLiteral("today");
}

std::optional<TodayDisplayOption> fromRawValue(const QString& text)
{
    // The comparison is case-sensitive: "thisWeek" gives an option, "thisweek" or an empty text
    // gives nullopt.
    for (TodayDisplayOption option : allCases())
        if (rawValue(option) == text)
            return option;
    return std::nullopt;
}

QString title(TodayDisplayOption option)
{
    switch (option) {
    case TodayDisplayOption::today:
        return QCoreApplication::translate("TodayDisplayOption", "Today");
    case TodayDisplayOption::tomorrow:
        return QCoreApplication::translate("TodayDisplayOption", "Tomorrow");
    case TodayDisplayOption::thisWeek:
        return QCoreApplication::translate("TodayDisplayOption", "This Week");
    case TodayDisplayOption::overdue:
        return QCoreApplication::translate("TodayDisplayOption", "Overdue");
    case TodayDisplayOption::allTasks:
        return QCoreApplication::translate("TodayDisplayOption", "All Tasks");
    }
    return QString();
}

std::optional<QString> subtitle(TodayDisplayOption option, Date now, const QTimeZone& zone, const QLocale& locale)
{
    // The zone decides which day it is: 23:30 UTC on 5 May is already 6 May two hours further
    // east, and the weekday and range follow.
    const QDateTime start = now.toQDateTime(zone);
    switch (option) {
    case TodayDisplayOption::tomorrow:
        return locale.toString(start.addDays(1), QStringLiteral("dddd"));
    case TodayDisplayOption::thisWeek: {
        // The end is the same weekday one week on: from 3 March it is 10 March, shown as "3 - 10
        // March".
        const QDateTime end = start.addDays(7);
        const QString month = locale.toString(start, QStringLiteral("MMMM"));
        // Across a month end both months are named: "28 December - 4 January".
        if (end.date().month() != start.date().month())
            return QStringLiteral("%1 %2 - %3 %4")
                .arg(start.date().day())
                .arg(month)
                .arg(end.date().day())
                .arg(locale.toString(end, QStringLiteral("MMMM")));
        return QStringLiteral("%1 - %2 %3").arg(start.date().day()).arg(end.date().day()).arg(month);
    }
    case TodayDisplayOption::today:
    case TodayDisplayOption::overdue:
    case TodayDisplayOption::allTasks:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace TodayDisplayOptions
