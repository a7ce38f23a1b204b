/*
 * Reads recurrence-rule text into an EventRecurrence, writes it back, and words it for display.
 * fromRRULE normalises what it reads, so its result has an interval of at least 1, no empty day
 * list and at most one kind of end. toRRULE and description apply the same precedence of count
 * over until, which also covers values built in other ways. The day and frequency names come from
 * tables indexed by enumerator position.
 */
#include "Models/EventRecurrence.h"

#include "Models/DateFormats.h"
#include "Models/JsonCoding.h"
#include "Models/RecurrenceText.h"

#include <QCoreApplication>
#include <QLocale>

// "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE" gives weekly, 2 and {monday, wednesday}. The prefix
// is optional, the parts may come in any order, unknown keys are skipped, and of a repeated key
// the last one counts.
std::optional<EventRecurrence> EventRecurrence::fromRRULE(const QString& text)
{
    QString body = text;
    if (body.startsWith(QLatin1String("RRULE:"), Qt::CaseSensitive))
        body = body.mid(6);

    std::optional<Frequency> frequency;
    EventRecurrence result;
    for (const QString& piece : body.split(u';', Qt::SkipEmptyParts)) {
        // Leading "=" are dropped; the key runs to the next "=", the value is
        // everything after it.
        qsizetype start = 0;
        while (start < piece.size() && piece.at(start) == u'=')
            ++start;
        const qsizetype equals = piece.indexOf(u'=', start);
        if (equals < 0)
            continue;
        const QString key = piece.mid(start, equals - start);
        const QString value = piece.mid(equals + 1);
        if (key.isEmpty() || value.isEmpty())
            continue;

        if (key == QLatin1String("FREQ")) {
            // An unknown value such as "HOURLY" leaves this empty, which makes the whole rule
            // unreadable below.
            frequency = fromRawValue<Frequency>(value);
        } else if (key == QLatin1String("INTERVAL")) {
            // An interval below 1 repeats nothing: read like an unreadable one.
            const auto interval = RecurrenceText::parseInteger(value);
            result.interval = interval && *interval >= 1 ? *interval : 1;
        } else if (key == QLatin1String("BYDAY")) {
            // Codes outside the seven day texts are dropped one by one. When none remains the list
            // becomes absent, so the rule reads as if it named no days.
            QList<WeekDay> days;
            for (const QString& code : value.split(u',', Qt::SkipEmptyParts))
                if (auto day = fromRawValue<WeekDay>(code))
                    days.append(*day);
            result.byDay = days.isEmpty() ? std::nullopt : std::optional(days);
        } else if (key == QLatin1String("COUNT")) {
            // Likewise a count below 1.
            const auto count = RecurrenceText::parseInteger(value);
            result.count = count && *count >= 1 ? count : std::nullopt;
        } else if (key == QLatin1String("UNTIL")) {
            result.until = RecurrenceText::parseUntil(value);
        }
    }
    // Checked after the loop because FREQ need not be the first part.
    if (!frequency)
        return std::nullopt;
    result.frequency = *frequency;
    // A rule ends by a count or by a date, not both; the count wins, as it
    // does when the rule is written.
    if (result.count)
        result.until.reset();
    return result;
}

// Weekly, interval 2, Monday and Wednesday, count 5 gives
// "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=5". An interval of 1 is left out, as fromRRULE
// assumes it when the part is missing.
QString EventRecurrence::toRRULE() const
{
    QString rule = QStringLiteral("RRULE:FREQ=") + rawValue(frequency);
    if (interval >= 2)
        rule += QStringLiteral(";INTERVAL=") + QString::number(interval);
    if (byDay && !byDay->isEmpty()) {
        QStringList codes;
        for (WeekDay day : *byDay)
            codes << rawValue(day);
        rule += QStringLiteral(";BYDAY=") + codes.join(u',');
    }
    if (count)
        rule += QStringLiteral(";COUNT=") + QString::number(*count);
    else if (until)
        rule += QStringLiteral(";UNTIL=") + RecurrenceText::formatUntil(*until);
    return rule;
}

// The same rule reads "Every 2 weeks on Mon, Wed for 5 times"; with interval 1 it starts with
// "Weekly". Days are named for weekly rules only, although toRRULE writes them for any frequency.
QString EventRecurrence::description() const
{
    static const char* const singular[] = {"Daily", "Weekly", "Monthly", "Yearly"};
    static const char* const plural[] = {" days", " weeks", " months", " years"};
    // Both tables follow the declaration order of Frequency; reordering the enum without them
    // would give wrong words with no compile error.
    const int f = static_cast<int>(frequency);

    QString text = interval == 1
        ? QString::fromLatin1(singular[f])
        : QStringLiteral("Every ") + QString::number(interval) + QString::fromLatin1(plural[f]);
    if (frequency == Frequency::weekly && byDay && !byDay->isEmpty()) {
        QStringList names;
        for (WeekDay day : *byDay)
            names << abbreviation(day);
        text += QStringLiteral(" on ") + names.join(QStringLiteral(", "));
    }
    if (count)
        text += QStringLiteral(" for ") + QString::number(*count) + QStringLiteral(" times");
    else if (until)
        text += QStringLiteral(" until ") + DateFormats::mediumDate(until->toQDateTime().date());
    return text;
}

// QT_TRANSLATE_NOOP only marks the texts for extraction. The lookup happens on each call, so the
// result follows the language in use at that moment.
QString EventRecurrence::abbreviation(WeekDay day)
{
    static const char* const keys[] = {
        QT_TRANSLATE_NOOP("EventRecurrence", "Sun"), QT_TRANSLATE_NOOP("EventRecurrence", "Mon"),
        QT_TRANSLATE_NOOP("EventRecurrence", "Tue"), QT_TRANSLATE_NOOP("EventRecurrence", "Wed"),
        QT_TRANSLATE_NOOP("EventRecurrence", "Thu"), QT_TRANSLATE_NOOP("EventRecurrence", "Fri"),
        QT_TRANSLATE_NOOP("EventRecurrence", "Sat")};
    return QCoreApplication::translate("EventRecurrence", keys[static_cast<int>(day)]);
}

QString EventRecurrence::fullName(WeekDay day)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return QString::fromLatin1(names[static_cast<int>(day)]);
}

// The enum starts at 0, so 2 becomes monday, position 1. The range test comes before the cast
// because abbreviation and fullName index their tables with the result unchecked.
EventRecurrence::WeekDay EventRecurrence::fromCalendarWeekday(int weekday)
{
    if (weekday < 1 || weekday > 7)
        return WeekDay::sunday;
    return static_cast<WeekDay>(weekday - 1);
}

QJsonValue EventRecurrence::toJson() const
{
    return VelCoreFields::encode(*this);
}

EventRecurrence EventRecurrence::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<EventRecurrence>(json);
}
