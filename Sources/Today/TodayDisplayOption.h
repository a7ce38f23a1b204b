#pragma once

#include "Arch/Shared.h"
#include "VelCore/Date.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// Which tasks the Today list shows. Stored by its raw value under
// "selectedTodayDisplayOption"; readers compare the stored text.
enum class TodayDisplayOption { today, tomorrow, thisWeek, overdue, allTasks };

namespace TodayDisplayOptions {

QList<TodayDisplayOption> allCases();
QString rawValue(TodayDisplayOption option);
// Only an exact raw value names an option.
std::optional<TodayDisplayOption> fromRawValue(const QString& text);

// The list's choice, kept in the user defaults; default "today".
inline arch::Shared<QString> selected()
{
    return {arch::AppStorageKey<QString>(QStringLiteral("selectedTodayDisplayOption")), QStringLiteral("today")};
}

QString title(TodayDisplayOption option);
// Tomorrow's weekday; the coming week's day range with its month or months;
// none for the others.
std::optional<QString> subtitle(TodayDisplayOption option, Date now, const QTimeZone& zone, const QLocale& locale);

} // namespace TodayDisplayOptions
