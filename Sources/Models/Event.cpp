/*
 * Builds the app's Event from an event of the system store and answers questions about its
 * recurrence. fromEKEvent does the conversion: it fills a default Event field by field,
 * substitutes values where the store has none, and calls stableSystemEventID for the id and
 * convertEKRecurrenceToRRULE for each rule. The resulting RRULE lines are what
 * structuredRecurrence later parses, while isRecurring and isModifiedRecurringInstance only test
 * which recurrence fields are filled. No state is shared between calls apart from constants.
 */
#include "Models/Event.h"

#include "Models/JsonCoding.h"
#include "Models/RecurrenceText.h"

#include "Platform/Calendar/SystemEvent.h"

#include <QUuid>

#include <cstdio>

namespace {

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Flushes at once, because stdout is buffered when it goes to a pipe or a file and the line could
// otherwise appear late.
void printLine(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

// For example {1.0, 0.5, 0.0} gives "#FF7F00", since 0.5 * 255 = 127.5 is cut to 127. A grey
// colour with only two components counts as too short.
QString colorHexString(const QList<double>& components)
{
    if (components.size() < 3)
        return QStringLiteral("Invalid color");
    auto channel = [&](int i) { return static_cast<int>(components.at(i) * 255); };
    return QString::asprintf("#%02X%02X%02X", channel(0), channel(1), channel(2));
}

QString Event::stableSystemEventID(const QString& eventIdentifier, Date startDate)
{
    // A name-based UUID keeps the id in the UUID form callers expect.
    static const QUuid ns = QUuid::fromString(QStringLiteral("{5B1D7A52-3C0E-4F4A-9B7E-2D6C1E8F9A40}"));
    // The 17 significant digits identify a double exactly, so two different starts never yield the
    // same text. The start is part of the name because occurrences of a series can share one
    // identifier.
    const QByteArray name = eventIdentifier.toUtf8() + '\n'
        + QByteArray::number(startDate.timeIntervalSinceReferenceDate(), 'g', 17);
    // Version 5 hashes namespace and name, so equal input gives an equal id in every run. Changing
    // the namespace or the name's format would change the id of every occurrence.
    return QUuid::createUuidV5(ns, name).toString(QUuid::WithoutBraces).toUpper();
}

Event Event::fromEKEvent(const SystemEvent& ek, const std::optional<QString>& id)
{
    Event event;
    if (ek.attendees)
        for (const SystemParticipant& attendee : *ek.attendees)
            event.attendees.append(Participant::fromEKParticipant(attendee));

    if (ek.calendar) {
        event.calendarID = ek.calendar->calendarIdentifier;
        event.color = colorHexString(ek.calendar->color.components);
    } else {
        // calendarID stays empty in this case.
        event.color = QStringLiteral("#000000");
        printLine("Warning: EKEvent calendar was nil, using default values");
    }
    event.endDate = ek.endDate;

    if (ek.eventIdentifier) {
        event.eventID = *ek.eventIdentifier;
    } else {
        event.eventID = newUuidText();
        printLine("Event ID is nil, using new UUID instead");
    }
    // A caller's id wins. With neither an id nor an identifier the UUID is random, so converting
    // that event twice gives two different ids.
    if (id)
        event.id = *id;
    else if (ek.eventIdentifier)
        event.id = stableSystemEventID(*ek.eventIdentifier, ek.startDate);
    else
        event.id = newUuidText();

    event.isAllDay = ek.isAllDay;
    event.location = ek.locationTitle;
    event.notes = ek.notes.value_or(QString());
    if (ek.organizer)
        event.organizer = Participant::fromEKParticipant(*ek.organizer);
    event.position = 0;
    // An empty rule list leaves recurrence absent instead of storing an empty list.
    if (ek.recurrenceRules && !ek.recurrenceRules->isEmpty()) {
        QStringList lines;
        for (const SystemRecurrenceRule& rule : *ek.recurrenceRules)
            lines << convertEKRecurrenceToRRULE(rule);
        event.recurrence = lines;
    }
    // Set apart from the rules above, so an event flagged as recurring without any rule at hand
    // still counts as recurring through its identifier.
    if (ek.hasRecurrenceRules) {
        event.recurringEventId = ek.eventIdentifier;
        event.originalStartTime = ek.startDate;
    }
    event.source = CalendarSource::appleCalendar();
    event.startDate = ek.startDate;
    event.status = eventStatusFromEKEventStatus(ek.status);
    event.title = ek.title;
    event.type = EventType::defaultEvent;
    if (ek.url && !ek.url->isEmpty())
        event.url = ek.url;
    return event;
}

// A weekly rule with interval 2, five occurrences and days 2 and 4 becomes
// "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=5;BYDAY=MO,WE". A frequency without a case of its own is
// written as daily.
QString Event::convertEKRecurrenceToRRULE(const SystemRecurrenceRule& rule)
{
    namespace F = SystemRecurrenceFrequency;
    QString line = QStringLiteral("RRULE:");
    switch (rule.frequency) {
    case F::yearly: line += QStringLiteral("FREQ=YEARLY"); break;
    case F::monthly: line += QStringLiteral("FREQ=MONTHLY"); break;
    case F::weekly: line += QStringLiteral("FREQ=WEEKLY"); break;
    default: line += QStringLiteral("FREQ=DAILY"); break;
    }
    if (rule.interval >= 2)
        line += QStringLiteral(";INTERVAL=") + QString::number(rule.interval);
    if (rule.recurrenceEnd) {
        if (rule.recurrenceEnd->endDate)
            line += QStringLiteral(";UNTIL=") + RecurrenceText::formatUntil(*rule.recurrenceEnd->endDate);
        else
            line += QStringLiteral(";COUNT=") + QString::number(rule.recurrenceEnd->occurrenceCount);
    }
    // Days are written for weekly rules only; those of other frequencies are dropped. Day 1 is
    // Sunday, so day 2 reads codes[1], "MO", and the range test keeps the index inside the table.
    if (rule.frequency == F::weekly && rule.daysOfTheWeek) {
        static const char* const codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        QStringList days;
        for (int day : *rule.daysOfTheWeek)
            if (day >= 1 && day <= 7)
                days << QString::fromLatin1(codes[day - 1]);
        if (!days.isEmpty())
            line += QStringLiteral(";BYDAY=") + days.join(u',');
    }
    return line;
}

bool Event::isRecurring() const
{
    if (recurrence && !recurrence->isEmpty())
        return true;
    return recurringEventId && !recurringEventId->isEmpty();
}

bool Event::isModifiedRecurringInstance() const
{
    return isRecurring() && originalStartTime.has_value();
}

// Reads the first line only; further lines are ignored. Gives nothing as well when that line names
// no known frequency.
std::optional<EventRecurrence> Event::structuredRecurrence() const
{
    if (!recurrence || recurrence->isEmpty())
        return std::nullopt;
    return EventRecurrence::fromRRULE(recurrence->first());
}

QJsonValue Event::toJson() const
{
    return VelCoreFields::encode(*this);
}

Event Event::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<Event>(json);
}
