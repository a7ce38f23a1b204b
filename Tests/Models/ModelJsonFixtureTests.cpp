// The calendar models' JSON as the shared files hold it: each fixture is the
// compact text written for its value, and it reads back as that value.
#include "JsonTestHelpers.h"

#include "Models/Event.h"
#include "Models/EventRecurrence.h"
#include "Models/GoogleCalendarColors.h"
#include "Models/UserCalendar.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <functional>

namespace {

// Works in UTC because the fixtures hold fixed second counts that must match in any local time
// zone.
Date utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()));
}

// Fills all six fields, so that the optional avatarURL and comment appear in the fixture.
Participant ann()
{
    Participant p;
    p.avatarURL = QUrl("mailto:ann@example.com");
    p.comment = "Late";
    p.displayName = "Ann";
    p.email = "ann@example.com";
    p.isSelf = true;
    p.status = ResponseStatus::accepted;
    return p;
}

Event fullEvent()
{
    Event e;
    // Leaves the other fields at their defaults. The fixture then shows isSelf as false and status
    // as none, with no keys for the avatar and the comment.
    Participant bob;
    bob.displayName = "Bob";
    bob.email = "bob@example.com";
    e.attendees = {ann(), bob};
    e.calendarID = "cal-1";
    e.color = "#3E95FF";
    e.creator = bob;
    e.endDate = utc(2025, 3, 1, 10);
    e.id = "event-1";
    e.eventID = "uid-1";
    e.isAllDay = true;
    e.location = "Room 4";
    // The quotes and the line break must be escaped in the text, while the ampersand stays as it
    // is.
    e.notes = "Bring \"slides\"\n& notes";
    e.organizer = ann();
    e.position = 3;
    e.recurrence = QStringList{"RRULE:FREQ=DAILY;COUNT=2"};
    e.recurringEventId = "series-1";
    // Dates count seconds from 1 January 2001 UTC. This one is 8825 days and 9 hours later: 8825 *
    // 86400 + 32400 = 762512400, the number in the fixture.
    e.originalStartTime = utc(2025, 3, 1, 9);
    e.source = CalendarSource::googleCalendar("me@example.com");
    // An eighth of a second is exact in binary, so the text ends in .125 with no stray digits.
    e.startDate = utc(2025, 3, 1, 9).addingTimeInterval(0.125);
    e.status = EventStatus::tentative;
    e.title = "Review";
    e.type = EventType::focusTime;
    e.url = QUrl("https://meet.example.com/abc?x=1");
    return e;
}

// Sets just six fields and leaves the rest to Event's defaults. Its fixture therefore fixes these
// defaults as well: changing one, such as the confirmed status or the Apple calendar source, fails
// this row.
Event bareEvent()
{
    Event e;
    e.calendarID = "local";
    e.color = "#000000";
    e.endDate = Date(2.5);
    e.id = "E";
    e.eventID = "U";
    // A whole number of seconds is written as 1, without a decimal point, while the end keeps its
    // 2.5.
    e.startDate = Date(1);
    return e;
}

EventRecurrence weekly()
{
    EventRecurrence r;
    r.frequency = EventRecurrence::Frequency::weekly;
    r.interval = 2;
    r.byDay = QList<EventRecurrence::WeekDay>{EventRecurrence::WeekDay::monday, EventRecurrence::WeekDay::friday};
    r.count = 4;
    // The end stands beside a count, and the JSON keeps both.
    r.until = Date(86400);
    return r;
}

GoogleCalendarColors colors()
{
    GoogleCalendarColors c;
    c.kind = "calendar#colors";
    c.updated = "2024-01-01T00:00:00.000Z";
    // The first color of a pair is the background, the second the foreground.
    c.calendar = {{"1", {"#ac725e", "#1d1d1d"}}};
    c.event = {{"1", {"#a4bdfc", "#1d1d1d"}}, {"2", {"#7ae7bf", "#1d1d1d"}}};
    return c;
}

QByteArray compact(const QJsonValue& json)
{
    // QJsonDocument takes an array or an object at the top, so the two need separate branches; a
    // bare string or number would come out as an empty object. QJsonObject keeps its keys sorted,
    // which is why the fixtures list them alphabetically and not in the order of the fields.
    return json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                          : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
}

// Writes the value, compares the text, reads the text back and compares the value.
template <typename T>
void expectFixture(const T& value, const char* fixture)
{
    // Compares the exact text, so a renamed key, an added null or a changed number format fails
    // even if the value could still be read back.
    EXPECT_EQ(compact(value.toJson()).toStdString(), std::string(fixture));
    const QJsonDocument document = QJsonDocument::fromJson(fixture);
    const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const T back = T::fromJson(json);
    EXPECT_EQ(back, value) << arch::describeDifference(value, back).toStdString();
}

TEST(ModelJsonFixture, CalendarModelsWriteAndReadTheShippedText)
{
    // The rows check different types. Each function hides its type behind the same signature,
    // which lets one table and one loop serve them all, and builds its value when it is called.
    const std::pair<const char*, std::function<void(const char*)>> cases[] = {
        {R"({"attendees":[{"avatarURL":"mailto:ann@example.com","comment":"Late","displayName":"Ann","email":"ann@example.com","isSelf":true,"status":"accepted"},{"displayName":"Bob","email":"bob@example.com","isSelf":false,"status":"none"}],"calendarID":"cal-1","color":"#3E95FF","creator":{"displayName":"Bob","email":"bob@example.com","isSelf":false,"status":"none"},"endDate":762516000,"eventID":"uid-1","id":"event-1","isAllDay":true,"location":"Room 4","notes":"Bring \"slides\"\n& notes","organizer":{"avatarURL":"mailto:ann@example.com","comment":"Late","displayName":"Ann","email":"ann@example.com","isSelf":true,"status":"accepted"},"originalStartTime":762512400,"position":3,"recurrence":["RRULE:FREQ=DAILY;COUNT=2"],"recurringEventId":"series-1","source":{"googleCalendar":{"email":"me@example.com"}},"startDate":762512400.125,"status":"tentative","title":"Review","type":"focusTime","url":"https://meet.example.com/abc?x=1"})",
         [](const char* f) { expectFixture(fullEvent(), f); }},
        {R"({"attendees":[],"calendarID":"local","color":"#000000","endDate":2.5,"eventID":"U","id":"E","isAllDay":false,"notes":"","position":0,"source":{"appleCalendar":{}},"startDate":1,"status":"confirmed","title":"","type":"default"})",
         [](const char* f) { expectFixture(bareEvent(), f); }},
        {R"({"avatarURL":"mailto:ann@example.com","comment":"Late","displayName":"Ann","email":"ann@example.com","isSelf":true,"status":"accepted"})",
         [](const char* f) { expectFixture(ann(), f); }},
        {R"({"accessRole":"owner","calendarSource":{"googleCalendar":{"email":"me@x.com"}},"color":"#9fe1e7","id":"primary","isVisible":false,"title":"Work"})",
         [](const char* f) {
             UserCalendar c(AccessRole::owner, "#9fe1e7", "primary", "Work", CalendarSource::googleCalendar("me@x.com"));
             // Set after construction, since it is not among the constructor's arguments here. The
             // next row leaves it alone and expects true.
             c.isVisible = false;
             expectFixture(c, f);
         }},
        {R"({"accessRole":"freeBusyReader","calendarSource":{"appleCalendar":{}},"color":"FFFFFF","id":"a","isVisible":true,"title":"A"})",
         [](const char* f) {
             // This color has no leading # and must be stored just as given.
             expectFixture(UserCalendar(AccessRole::freeBusyReader, "FFFFFF", "a", "A", CalendarSource::appleCalendar()),
                           f);
         }},
        {R"({"byDay":["MO","FR"],"count":4,"frequency":"WEEKLY","interval":2,"until":86400})",
         [](const char* f) { expectFixture(weekly(), f); }},
        {R"({"frequency":"DAILY","interval":1})", [](const char* f) { expectFixture(EventRecurrence(), f); }},
        {R"({"calendar":{"1":{"background":"#ac725e","foreground":"#1d1d1d"}},"event":{"1":{"background":"#a4bdfc","foreground":"#1d1d1d"},"2":{"background":"#7ae7bf","foreground":"#1d1d1d"}},"kind":"calendar#colors","updated":"2024-01-01T00:00:00.000Z"})",
         [](const char* f) { expectFixture(colors(), f); }},
    };
    for (const auto& [fixture, check] : cases) {
        // All rows fail at the same lines inside expectFixture, so the trace is what tells them
        // apart.
        SCOPED_TRACE(fixture);
        check(fixture);
    }
}

} // namespace
