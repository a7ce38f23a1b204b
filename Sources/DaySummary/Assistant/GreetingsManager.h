#pragma once

#include "Arch/BuiltinDependencies.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The greeting in front of the user's name on the Today screen: a text and,
// sometimes, the mark ("!" or "?") after the name. Four tables, one per part
// of the day, keyed "MM/dd" for special dates and "00/dd" for a day of any
// month; the same hour band and date always give the same greeting.
class GreetingsManager {
public:
    using Table = QMap<QString, QStringList>;

    // The tables in the language in force now; the clock and calendar are
    // those of the current scope.
    GreetingsManager();
    GreetingsManager(arch::DateProvider::Value now, arch::CalendarValue calendar);

    // One or two texts for the present moment; "Hello" when the table of the
    // hour has neither the date nor the day.
    QStringList currentGreetings() const;

    const Table morningGreetingDictionary;
    const Table afternoonGreetingDictionary;
    const Table eveningGreetingDictionary;
    const Table lateEveningGreetingDictionary;

private:
    arch::DateProvider::Value m_now;
    arch::CalendarValue m_calendar;
};
