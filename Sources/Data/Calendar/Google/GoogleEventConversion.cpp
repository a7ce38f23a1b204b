/*
 * Turns the calendar service's JSON into the app's Event and converts dates between the two forms.
 * event() first settles whether the item is timed or all-day and gives up before building anything
 * when the dates don't fit. It then fills the Event field by field, through optionalText() where a
 * missing field must stay distinct from an empty one, and through participant() for people. No
 * state is kept between calls: the palette, the zone and the account come in as arguments.
 */
#include "Data/Calendar/Google/GoogleEventConversion.h"

#include "Data/Calendar/Google/GoogleKeys.h"

#include <QJsonArray>
#include <QUuid>

namespace {

QString newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    // A missing key, a null and a non-string give nothing, while "" counts as present, so a
    // value_or() fallback does not replace an empty string.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

Participant participant(const QJsonObject& object)
{
    Participant p;
    p.email = object.value(QStringLiteral("email")).toString();
    p.displayName = object.value(QStringLiteral("displayName")).toString();
    p.isSelf = object.value(QStringLiteral("self")).toBool();
    p.comment = optionalText(object, "comment");
    p.status = responseStatusFromGoogleResponseStatus(optionalText(object, "responseStatus"));
    return p;
}

} // namespace

namespace EventUtils {

QString rfc3339(Date date)
{
    // UTC with milliseconds, in the form 2024-05-01T08:30:00.000Z.
    return date.toQDateTime(QTimeZone::utc()).toUTC().toString(Qt::ISODateWithMs);
}

std::optional<Date> serviceDate(const QJsonObject& dateObject, const QTimeZone& zone)
{
    if (const auto dateTime = optionalText(dateObject, "dateTime")) {
        const QDateTime parsed = QDateTime::fromString(*dateTime, Qt::ISODateWithMs);
        // A dateTime that does not parse ends here; the date beside it, if there is one, is not
        // tried.
        if (!parsed.isValid())
            return std::nullopt;
        return Date::fromQDateTime(parsed);
    }
    if (const auto day = optionalText(dateObject, "date")) {
        const QDate parsed = QDate::fromString(*day, Qt::ISODate);
        if (!parsed.isValid())
            return std::nullopt;
        // startOfDay() gives the first moment that exists on that day, which is later than 00:00
        // where a clock change skips midnight.
        return Date::fromQDateTime(parsed.startOfDay(zone));
    }
    return std::nullopt;
}

std::optional<Event> event(const QJsonObject& item, const QJsonObject& calendar, const QString& accountEmail,
                           const std::optional<GoogleCalendarColors>& palette, const QTimeZone& zone)
{
    const QJsonObject start = item.value(QStringLiteral("start")).toObject();
    const QJsonObject end = item.value(QStringLiteral("end")).toObject();
    // Both ends must be of the same kind: a start with dateTime and an end with only date is
    // neither timed nor all-day and gives no event.
    const bool timed = start.contains(QStringLiteral("dateTime")) && end.contains(QStringLiteral("dateTime"));
    const bool allDay = !timed && start.contains(QStringLiteral("date")) && end.contains(QStringLiteral("date"));
    if (!timed && !allDay)
        return std::nullopt;
    const auto startDate = serviceDate(start, zone);
    const auto endDate = serviceDate(end, zone);
    if (!startDate || !endDate)
        return std::nullopt;

    Event e;
    e.id = GoogleKeys::qualified(accountEmail, optionalText(item, "id").value_or(newUUID()));
    // Not keyed by the account, unlike id: the occurrences of a series share one iCalUID, while
    // each has its own id.
    e.eventID = optionalText(item, "iCalUID").value_or(newUUID());
    // "primary" is the service's alias for the account's main calendar.
    e.calendarID = GoogleKeys::qualified(accountEmail, optionalText(calendar, "id").value_or(QStringLiteral("primary")));
    e.title = item.value(QStringLiteral("summary")).toString();
    e.notes = item.value(QStringLiteral("description")).toString();
    e.location = optionalText(item, "location");
    e.startDate = *startDate;
    // The service's end date is exclusive and is kept so: an all-day event on 1 May has the end
    // date 2 May and ends at that midnight.
    e.endDate = *endDate;
    e.isAllDay = allDay;
    e.source = CalendarSource::googleCalendar(accountEmail);
    e.status = eventStatusFromGoogleEventStatus(optionalText(item, "status"));
    // Without an eventType the Event keeps its initial type; a type the app doesn't know becomes
    // defaultEvent.
    if (const auto type = optionalText(item, "eventType"))
        e.type = fromRawValue<EventType>(*type).value_or(EventType::defaultEvent);
    for (const auto& attendee : item.value(QStringLiteral("attendees")).toArray())
        e.attendees.append(participant(attendee.toObject()));
    if (item.contains(QStringLiteral("organizer"))) {
        // An organizer is named even when the service gives no name; it has no reply of its own.
        Participant organizer = participant(item.value(QStringLiteral("organizer")).toObject());
        if (organizer.displayName.isEmpty())
            organizer.displayName = QStringLiteral("Unknown");
        organizer.comment.reset();
        organizer.status = ResponseStatus::none;
        e.organizer = organizer;
    }
    if (item.contains(QStringLiteral("creator")))
        e.creator = participant(item.value(QStringLiteral("creator")).toObject());
    // An empty array still sets recurrence, to an empty list; only a missing or non-array value
    // leaves it unset.
    if (item.value(QStringLiteral("recurrence")).isArray()) {
        QStringList lines;
        for (const auto& line : item.value(QStringLiteral("recurrence")).toArray())
            lines.append(line.toString());
        e.recurrence = lines;
    }
    // Built the same way as id above, so it equals the id of the parent event read from the same
    // account.
    if (const auto parent = optionalText(item, "recurringEventId"))
        e.recurringEventId = GoogleKeys::qualified(accountEmail, *parent);
    if (item.contains(QStringLiteral("originalStartTime")))
        e.originalStartTime = serviceDate(item.value(QStringLiteral("originalStartTime")).toObject(), zone);
    if (const auto link = optionalText(item, "hangoutLink")) {
        const QUrl url(*link, QUrl::StrictMode);
        // A link without a scheme, such as "host/abc", parses as a relative URL and is dropped.
        if (url.isValid() && !url.isRelative())
            e.url = url;
    }

    // The event's own colour, else its calendar's, from the stored palette.
    std::optional<GoogleCalendarColorDefinition> color;
    if (palette) {
        if (const auto id = optionalText(item, "colorId"))
            color = palette->eventColor(*id);
        // Also reached when the event names a colour id that the palette doesn't know.
        if (!color)
            color = palette->calendarColor(calendar.value(QStringLiteral("colorId")).toString());
    }
    // Without a palette the event's own colorId has no effect, and the colour is the one in the
    // calendar's own entry.
    e.color = color ? color->background : calendar.value(QStringLiteral("backgroundColor")).toString();
    return e;
}

} // namespace EventUtils
