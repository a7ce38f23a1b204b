/*
 * Picks the greeting for the present moment from four fixed tables, one for each part of the day.
 * The tables are built and translated once, when the manager is constructed, through the shared
 * helper `table`, and are const from then on. A lookup reads the clock once, chooses a table by
 * the hour and then tries the exact date before the day of the month. If neither key is there, a
 * plain "Hello" is returned, so a caller gets at least one text.
 */
#include "DaySummary/Assistant/GreetingsManager.h"

#include <QCoreApplication>

#include <initializer_list>
#include <utility>

namespace {

// One table entry before translation. `key` is either "MM/dd" or "00/dd", with two digits in each
// half, since it is compared as text with a formatted date. `mark` stays null for the greetings
// that have none.
struct Row {
    const char* key;
    const char* text;
    const char* mark = nullptr;
};

// The source text itself is the lookup key within the "GreetingsManager" context, so rewording a
// row here also detaches it from its translation. Without a matching translation the English text
// comes back.
QString translated(const char* text)
{
    return QCoreApplication::translate("GreetingsManager", text);
}

// Builds the list the caller sees: {"Happy Halloween", "!"} for a row with a mark and {"Good
// Morning"} for one without. The mark is kept as a separate, untranslated entry because it is
// shown after the user's name.
GreetingsManager::Table table(std::initializer_list<Row> rows)
{
    GreetingsManager::Table out;
    for (const Row& row : rows) {
        QStringList entry{translated(row.text)};
        if (row.mark)
            entry.append(QString::fromLatin1(row.mark));
        // Inserting a key that is already present replaces its entry, so with two rows of the same
        // key the later one would win.
        out.insert(QString::fromLatin1(row.key), entry);
    }
    return out;
}

// Used from 06:00 to 12:59. "00/31" can match only in months of 31 days: on 30 April the key is
// "00/30", which gives "Good Morning" and not "End of the month".
GreetingsManager::Table morning()
{
    return table({
        {"00/01", "New month"}, {"00/02", "Let's start great"}, {"00/03", "Good Morning"},
        {"00/04", "Rise and Shine"}, {"00/05", "Seize the day"}, {"00/06", "Fresh start"},
        {"00/07", "Good Morning"}, {"00/08", "Make it count"}, {"00/09", "Morning sunshine"},
        {"00/10", "Top of the morning"}, {"00/11", "Hello, early bird"}, {"00/12", "Coffee time"},
        {"00/13", "Another great day"}, {"00/14", "Rise and Shine"}, {"00/15", "Halfway through the month"},
        {"00/16", "Good Morning"}, {"00/17", "A new day awaits"}, {"00/18", "Seize the day"},
        {"00/19", "Start strong"}, {"00/20", "Morning sunshine"}, {"00/21", "Let's do this"},
        {"00/22", "Good Morning"}, {"00/23", "Bright and early"}, {"00/24", "Rise and Shine"},
        {"00/25", "Make today great"}, {"00/26", "Good Morning"}, {"00/27", "Seize the day"},
        {"00/28", "Fresh start"}, {"00/29", "Hello, early bird"}, {"00/30", "Good Morning"},
        {"00/31", "End of the month"},
        {"01/01", "Happy New Year"}, {"02/01", "Treat people with kindness"},
        {"04/01", "Don't forget to prank someone today", "!"}, {"05/04", "May the force be with you"},
        {"10/03", "Are you wearing pink today", "?"}, {"10/21", "Went back to the future", "?"},
        {"10/31", "Happy Halloween", "!"}, {"12/13", "Let's go, anti-hero!"}, {"12/25", "Merry Christmas"},
    });
}

// Used from 13:00 to 18:59. This table has no rows for days 01, 04 and 05 of an ordinary month, so
// 4 March at 14:00 finds neither "03/04" nor "00/04" and ends at "Hello".
GreetingsManager::Table afternoon()
{
    return table({
        {"00/02", "Stay Energized"}, {"00/03", "Good Afternoon"}, {"00/06", "Stay inspired"},
        {"00/07", "Continue fresh"}, {"00/08", "Keep it up"}, {"00/09", "Good Afternoon"},
        {"00/10", "Keep going"}, {"00/11", "Stay focused"}, {"00/12", "Afternoon delight"},
        {"00/13", "Another great day"}, {"00/14", "Stay inspired"}, {"00/15", "Halfway there"},
        {"00/16", "Good Afternoon"}, {"00/17", "Keep the pace"}, {"00/18", "Continue fresh"},
        {"00/19", "Stay Energized"}, {"00/20", "You're doing great"}, {"00/21", "Good Afternoon"},
        {"00/22", "Keep it up"}, {"00/23", "Stay inspired"}, {"00/24", "Keep going"},
        {"00/25", "Good Afternoon"}, {"00/26", "Stay focused"}, {"00/27", "Continue fresh"},
        {"00/28", "Almost there"}, {"00/29", "Stay Energized"}, {"00/30", "Good Afternoon"},
        {"00/31", "End of the month"},
        {"01/01", "Happy New Year"}, {"04/01", "Don't forget to prank someone today", "!"},
        {"10/31", "Trick or Treat", "!"}, {"12/25", "Merry Christmas"},
    });
}

// Used in two separate stretches, 04:00 to 05:59 and 19:00 to 22:59, so its texts are also seen
// before the morning table takes over.
GreetingsManager::Table evening()
{
    return table({
        {"00/01", "Good night"}, {"00/02", "Rest well"}, {"00/03", "Nighty night"},
        {"00/04", "Seize the night"}, {"00/05", "Finish great"}, {"00/06", "Good Evening"},
        {"00/07", "Time to unwind"}, {"00/08", "Well done today"}, {"00/09", "Good Evening"},
        {"00/10", "Evening calm"}, {"00/11", "Finish great"}, {"00/12", "Relax a little"},
        {"00/13", "Another great night"}, {"00/14", "Good Evening"}, {"00/15", "Seize the night"},
        {"00/16", "Time to unwind"}, {"00/17", "Good Evening"}, {"00/18", "Well done today"},
        {"00/19", "Evening calm"}, {"00/20", "Finish great"}, {"00/21", "Good Evening"},
        {"00/22", "Relax a little"}, {"00/23", "Seize the night"}, {"00/24", "Good Evening"},
        {"00/25", "Time to unwind"}, {"00/26", "Well done today"}, {"00/27", "Good Evening"},
        {"00/28", "Evening calm"}, {"00/29", "Finish great"}, {"00/30", "Good Evening"},
        {"00/31", "End of the month"},
        {"01/01", "Happy New Year"}, {"02/01", "Treat people with kindness"},
        {"04/01", "Did you fall on any pranks", "?"}, {"05/04", "May the force be with you"},
        {"10/03", "Did you wear pink today", "?"}, {"10/21", "Went back to the future", "?"},
        {"10/31", "Trick or Treat", "!"}, {"12/13", "Let's go, anti-hero!"}, {"12/25", "Merry Christmas"},
    });
}

// Used from 23:00 to 03:59, across midnight. The date changes in the middle of the band: 30 April
// at 23:30 reads "00/30", and an hour later the key is "00/01".
GreetingsManager::Table lateEvening()
{
    return table({
        {"00/01", "Late at night", "?"}, {"00/02", "Under the moonlight", "?"}, {"00/03", "Nighty night"},
        {"00/04", "Still up", "?"}, {"00/05", "Working late", "?"}, {"00/06", "Midnight lover"},
        {"00/07", "Night owl"}, {"00/08", "Can't sleep", "?"}, {"00/09", "Sweet dreams"},
        {"00/10", "Burning the midnight oil", "?"}, {"00/11", "Quiet hours"}, {"00/12", "Stargazing", "?"},
        {"00/13", "One more night"}, {"00/14", "Night owl"}, {"00/15", "Still up", "?"},
        {"00/16", "Midnight lover"}, {"00/17", "Sweet dreams"}, {"00/18", "Working late", "?"},
        {"00/19", "Quiet hours"}, {"00/20", "Night owl"}, {"00/21", "Counting sheep", "?"},
        {"00/22", "Sweet dreams"}, {"00/23", "Midnight lover"}, {"00/24", "Quiet hours"},
        {"00/25", "Night owl"}, {"00/26", "Sweet dreams"}, {"00/27", "Midnight lover"},
        {"00/28", "Quiet hours"}, {"00/29", "Night owl"}, {"00/30", "Sweet dreams"},
        {"00/31", "Last night of the month"},
        {"01/01", "Happy New Year"}, {"02/01", "Treat people with kindness"},
        {"04/01", "Did you fall on any pranks", "?"}, {"05/04", "May the force be with you"},
        {"10/03", "Did you wear pink today", "?"}, {"10/21", "Went back to the future", "?"},
        {"10/31", "Trick or Treat", "!"}, {"12/25", "Merry Christmas"},
    });
}

} // namespace

GreetingsManager::GreetingsManager()
    : GreetingsManager(arch::dependency<arch::DateProvider>(), arch::dependency<arch::CalendarProvider>())
{
}

// The tables are filled here in the language in force, so a later change of language shows only in
// a newly constructed manager.
GreetingsManager::GreetingsManager(arch::DateProvider::Value now, arch::CalendarValue calendar)
    : morningGreetingDictionary(morning()), afternoonGreetingDictionary(afternoon()),
      eveningGreetingDictionary(evening()), lateEveningGreetingDictionary(lateEvening()), m_now(std::move(now)),
      m_calendar(std::move(calendar))
{
}

QStringList GreetingsManager::currentGreetings() const
{
    // Hour and date both come from this one reading in the calendar's time zone. Asking the clock
    // twice could pair the hour before midnight with the date after it.
    const QDateTime moment = m_now().toQDateTime(m_calendar.timeZone);
    const int hour = moment.time().hour();
    const Table* chosen = nullptr;
    // The order of the tests matters, as each one relies on the earlier ones having taken their
    // hours. Hour 23 also satisfies `hour >= 19`, and hour 2 satisfies `hour <= 5`, so the late
    // band has to be tested first.
    if (hour <= 3 || hour == 23)
        chosen = &lateEveningGreetingDictionary;
    else if (hour <= 5 || hour >= 19)
        chosen = &eveningGreetingDictionary;
    else if (hour <= 12)
        chosen = &morningGreetingDictionary;
    else
        chosen = &afternoonGreetingDictionary;

    // The special date goes first so that it overrides the ordinary day: on 25 December at 09:00
    // "12/25" gives "Merry Christmas", although "00/25" exists too.
    const QString dateKey = moment.toString(QStringLiteral("MM/dd"));
    if (const auto it = chosen->constFind(dateKey); it != chosen->constEnd())
        return *it;
    // No month is numbered 00, so these keys can't collide with a real date.
    const QString dayKey = QStringLiteral("00/") + moment.toString(QStringLiteral("dd"));
    if (const auto it = chosen->constFind(dayKey); it != chosen->constEnd())
        return *it;
    return {translated("Hello")};
}
