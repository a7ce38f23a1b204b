/*
 * Checks how calendar events are stored as JSON and how they are built from the system calendar's
 * events. One helper supplies a fully filled event, whose JSON the tests then strip or damage;
 * another supplies a system event that is changed and converted with Event::fromEKEvent. Further
 * tests cover the text of recurrence rules and colors. Two tests touch process-wide state, the
 * default locale and standard output, and put it back before they end.
 */
#include "JsonTestHelpers.h"

#include "Models/Event.h"

#include "Platform/Calendar/SystemEvent.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdio>

namespace {

Date utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()));
}

// Fills the optional fields too, so that toJson writes all 21 keys. checkKeyRules depends on this,
// because it tries just the keys it finds in the object. A new optional field has to be set here
// to be covered.
Event fullEvent()
{
    Event e;
    Participant ann;
    ann.displayName = "Ann";
    ann.email = "ann@example.com";
    ann.status = ResponseStatus::accepted;
    e.attendees = {ann};
    e.calendarID = "cal-1";
    e.color = "#3E95FF";
    e.creator = ann;
    e.endDate = utc(2025, 3, 1, 10);
    e.id = "event-1";
    e.eventID = "uid-1";
    e.isAllDay = false;
    e.location = "Room 4";
    e.notes = "Bring slides";
    e.organizer = ann;
    e.position = 0;
    // Two different lines, so that a test can tell which one structuredRecurrence reads: the count
    // of 2 is in the first.
    e.recurrence = QStringList{"RRULE:FREQ=DAILY;COUNT=2", "RRULE:FREQ=WEEKLY"};
    e.recurringEventId = "series-1";
    e.originalStartTime = utc(2025, 3, 1, 9);
    e.source = CalendarSource::googleCalendar("me@example.com");
    // The fraction has no exact binary form, so digits lost in the JSON text would show up in the
    // round trip.
    e.startDate = utc(2025, 3, 1, 9, 0).addingTimeInterval(0.123456);
    e.status = EventStatus::tentative;
    e.title = "Review";
    e.type = EventType::focusTime;
    e.url = QUrl("https://meet.example.com/abc?x=1");
    return e;
}

// The keys that may be missing or null. The list has to agree with the seven fields reset in the
// test below.
const std::set<std::string> optionalEventKeys{"creator",          "location",          "organizer", "recurrence",
                                              "recurringEventId", "originalStartTime", "url"};

TEST(EventTest, JsonKeysRoundTripAndRules)
{
    const Event event = fullEvent();
    const QJsonValue json = event.toJson();
    EXPECT_EQ(keysOf(json).size(), 21u);
    EXPECT_EQ(keysOf(json),
              (std::set<std::string>{"attendees", "calendarID", "color", "creator", "endDate", "id", "eventID",
                                     "isAllDay", "location", "notes", "organizer", "position", "recurrence",
                                     "recurringEventId", "originalStartTime", "source", "startDate", "status",
                                     "title", "type", "url"}));
    EXPECT_EQ(json.toObject().value("type"), QJsonValue("focusTime"));
    // Dates are stored as a number of seconds since the reference date, not as text.
    EXPECT_DOUBLE_EQ(json.toObject().value("startDate").toDouble(), event.startDate.timeIntervalSinceReferenceDate());
    EXPECT_EQ(json.toObject().value("url"), QJsonValue("https://meet.example.com/abc?x=1"));

    // Goes through real JSON text instead of handing the value straight back, so number formatting
    // and string escaping are tested as well.
    const Event back = Event::fromJson(QJsonDocument::fromJson(QJsonDocument(json.toObject()).toJson()).object());
    EXPECT_EQ(back, event) << arch::describeDifference(event, back).toStdString();
    checkKeyRules<Event>(json.toObject(), optionalEventKeys);

    // With the seven optional fields empty, their keys must be left out, not written as null: 21 -
    // 7 = 14.
    Event bare = event;
    bare.creator.reset();
    bare.location.reset();
    bare.organizer.reset();
    bare.recurrence.reset();
    bare.recurringEventId.reset();
    bare.originalStartTime.reset();
    bare.url.reset();
    EXPECT_EQ(keysOf(bare.toJson()).size(), 14u);
}

TEST(EventTest, WrongTypesFailTheWholeEvent)
{
    // One bad value is enough to fail the event; no field falls back to a default. A number must
    // not pass for a bool, nor 1.5 for a position. The word "defaultEvent" is the enumerator's
    // name but not the stored one, so it is refused.
    const std::pair<const char*, QJsonValue> cases[] = {
        {"position", 1.5},       {"position", "0"},         {"isAllDay", 1},
        {"recurrence", "RRULE"}, {"recurrence", QJsonArray{1}}, {"status", "canceled"},
        {"type", "defaultEvent"}, {"url", 5},                {"attendees", QJsonArray{QJsonObject{}}},
        {"source", QJsonObject{}}, {"endDate", "2025-03-01"},
    };
    for (const auto& [key, value] : cases) {
        // Starts from fresh JSON for each row, so that a failure comes from this row's value
        // alone.
        QJsonObject json = fullEvent().toJson().toObject();
        json.insert(key, value);
        EXPECT_TRUE(decodingError<Event>(json)) << key;
    }
}

TEST(EventTest, DerivedRecurrenceValues)
{
    Event e = fullEvent();
    EXPECT_TRUE(e.isRecurring());
    EXPECT_TRUE(e.isModifiedRecurringInstance());
    ASSERT_TRUE(e.structuredRecurrence());
    EXPECT_EQ(e.structuredRecurrence()->count, 2);

    e.recurrence = QStringList{};
    EXPECT_TRUE(e.isRecurring()); // through recurringEventId
    EXPECT_FALSE(e.structuredRecurrence());
    // An empty series id counts as no id. With the list empty as well, nothing marks the event as
    // recurring any more.
    e.recurringEventId = "";
    EXPECT_FALSE(e.isRecurring());
    EXPECT_FALSE(e.isModifiedRecurringInstance());
    // The list makes the event recurring even though its first line has a frequency that cannot be
    // parsed.
    e.recurrence = QStringList{"FREQ=HOURLY", "RRULE:FREQ=DAILY"};
    EXPECT_TRUE(e.isRecurring());
    EXPECT_FALSE(e.structuredRecurrence()); // only the first line is parsed
    e.originalStartTime.reset();
    EXPECT_FALSE(e.isModifiedRecurringInstance());
}

struct RuleCase {
    SystemRecurrenceRule rule;
    const char* line;
};

TEST(EventTest, SystemRecurrenceRuleLines)
{
    namespace Fr = SystemRecurrenceFrequency;
    // 1 March 2025 09:30 one hour east of UTC.
    const Date end = Date::fromQDateTime(QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone(3600)));
    // A rule holds frequency, interval, end and weekday numbers, where 2 and 4 give MO and WE. An
    // end has a date or a count, with 0 for no count. Numbers 0 and 8 are dropped here, not turned
    // into Sunday, and weekdays are left out for the monthly rule. The unknown frequency 9 becomes
    // DAILY but keeps its interval. COUNT comes before BYDAY, unlike in toRRULE. The end at 09:30
    // one hour east is written as 083000Z.
    const RuleCase cases[] = {
        {{Fr::weekly, 2, SystemRecurrenceEnd{std::nullopt, 10}, QList{2, 4}}, "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=10;BYDAY=MO,WE"},
        {{Fr::daily, 1, std::nullopt, std::nullopt}, "RRULE:FREQ=DAILY"},
        {{Fr::monthly, 1, std::nullopt, QList{2}}, "RRULE:FREQ=MONTHLY"},
        {{Fr::weekly, 1, std::nullopt, QList<int>{}}, "RRULE:FREQ=WEEKLY"},
        {{Fr::weekly, 1, std::nullopt, QList{0, 8}}, "RRULE:FREQ=WEEKLY"},
        {{Fr::weekly, 1, std::nullopt, QList{7, 1}}, "RRULE:FREQ=WEEKLY;BYDAY=SA,SU"},
        {{Fr::yearly, 0, SystemRecurrenceEnd{end, 0}, std::nullopt}, "RRULE:FREQ=YEARLY;UNTIL=20250301T083000Z"},
        {{Fr::daily, 1, SystemRecurrenceEnd{std::nullopt, 1}, std::nullopt}, "RRULE:FREQ=DAILY;COUNT=1"},
        {{9, 3, std::nullopt, std::nullopt}, "RRULE:FREQ=DAILY;INTERVAL=3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Event::convertEKRecurrenceToRRULE(c.rule), c.line);
}

TEST(EventTest, UntilIsWrittenInGregorianUtcWhateverTheLocale)
{
    const QLocale previous;
    // This locale writes numbers with Arabic-Indic digits, so date formatting that followed the
    // default locale would not give the plain digits expected below.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const SystemRecurrenceRule rule{SystemRecurrenceFrequency::daily, 1, SystemRecurrenceEnd{utc(2025, 3, 1, 8, 30), 0},
                                    std::nullopt};
    const QString line = Event::convertEKRecurrenceToRRULE(rule);
    EventRecurrence recurrence{EventRecurrence::Frequency::daily, 1, std::nullopt, std::nullopt, utc(2025, 3, 1, 8, 30)};
    const QString written = recurrence.toRRULE();
    // The default locale belongs to the whole process. Both texts are already made, so it is put
    // back before the checks and later tests do not inherit it.
    QLocale::setDefault(previous);
    EXPECT_EQ(line, "RRULE:FREQ=DAILY;UNTIL=20250301T083000Z");
    EXPECT_EQ(written, "RRULE:FREQ=DAILY;UNTIL=20250301T083000Z");
}

SystemEvent systemEvent()
{
    SystemEvent ek;
    ek.eventIdentifier = "store-uid-1";
    ek.title = "Standup";
    ek.startDate = utc(2025, 3, 3, 14);
    ek.endDate = utc(2025, 3, 3, 14, 15);
    // The color tests truncation: 0.5 * 255 = 127.5 becomes 127, which is 7F, giving #7FFF00.
    ek.calendar = SystemCalendar{"cal-home", "Home", SystemColor::rgb(0.5, 1.0, 0.0), true};
    ek.notes = "Daily";
    ek.locationTitle = "Office";
    ek.url = QUrl("https://example.com/standup");
    ek.organizer = SystemParticipant{QString("Boss"), QUrl("mailto:boss@example.com"), false, 2};
    // The second attendee has no name, which the conversion must replace with "Unknown". The email
    // addresses come from the mailto URLs.
    ek.attendees = QList<SystemParticipant>{{QString("Me"), QUrl("mailto:me@example.com"), true, 1},
                                            {std::nullopt, QUrl("mailto:x@example.com"), false, 3}};
    ek.recurrenceRules = QList<SystemRecurrenceRule>{{SystemRecurrenceFrequency::daily, 1, std::nullopt, std::nullopt}};
    ek.hasRecurrenceRules = true;
    ek.status = SystemEventStatus::tentative;
    return ek;
}

TEST(EventTest, ConvertsASystemEvent)
{
    const Event e = Event::fromEKEvent(systemEvent());
    EXPECT_EQ(e.calendarID, "cal-home");
    EXPECT_EQ(e.color, "#7FFF00");
    EXPECT_EQ(e.eventID, "store-uid-1");
    EXPECT_EQ(e.title, "Standup");
    EXPECT_EQ(e.startDate, utc(2025, 3, 3, 14));
    EXPECT_EQ(e.endDate, utc(2025, 3, 3, 14, 15));
    EXPECT_EQ(e.location, "Office");
    EXPECT_EQ(e.notes, "Daily");
    EXPECT_EQ(e.url, QUrl("https://example.com/standup"));
    ASSERT_EQ(e.attendees.size(), 2);
    EXPECT_EQ(e.attendees[0].email, "me@example.com");
    EXPECT_EQ(e.attendees[0].status, ResponseStatus::needsAction);
    EXPECT_EQ(e.attendees[1].displayName, "Unknown");
    ASSERT_TRUE(e.organizer);
    EXPECT_EQ(e.organizer->displayName, "Boss");
    // The organizer is not copied into the creator, which stays empty.
    EXPECT_FALSE(e.creator);
    EXPECT_EQ(e.recurrence, QStringList{"RRULE:FREQ=DAILY"});
    // A recurring system event is its own series: its identifier serves as the series id and its
    // start as the original start.
    EXPECT_EQ(e.recurringEventId, "store-uid-1");
    EXPECT_EQ(e.originalStartTime, utc(2025, 3, 3, 14));
    EXPECT_EQ(e.source, CalendarSource::appleCalendar());
    EXPECT_EQ(e.status, EventStatus::tentative);
    EXPECT_EQ(e.type, EventType::defaultEvent);
    EXPECT_EQ(e.position, 0);
}

// The id follows from the identifier and the start, so converting the same occurrence again gives
// an equal event. A start one day (86400 seconds) later changes the id but keeps eventID, which
// the occurrences share.
TEST(EventTest, SameOccurrenceGetsTheSameIdAndOccurrencesDiffer)
{
    const SystemEvent ek = systemEvent();
    const Event first = Event::fromEKEvent(ek);
    const Event second = Event::fromEKEvent(ek);
    EXPECT_EQ(first.id, second.id);
    EXPECT_EQ(first, second);
    // QUuid gives a null value for text it cannot read, so this shows that the id has the form of
    // a UUID.
    EXPECT_EQ(QUuid::fromString(first.id).isNull(), false);
    EXPECT_EQ(first.id, first.id.toUpper());

    SystemEvent nextDay = ek;
    nextDay.startDate = ek.startDate.addingTimeInterval(86400);
    EXPECT_NE(Event::fromEKEvent(nextDay).id, first.id);
    EXPECT_EQ(Event::fromEKEvent(nextDay).eventID, first.eventID);

    SystemEvent otherEvent = ek;
    otherEvent.eventIdentifier = "store-uid-2";
    EXPECT_NE(Event::fromEKEvent(otherEvent).id, first.id);

    // An id passed in by the caller takes the place of the derived one.
    EXPECT_EQ(Event::fromEKEvent(ek, QString("kept-id")).id, "kept-id");
}

TEST(EventTest, SystemEventDefaults)
{
    // No calendar, identifier, notes or location, and a recurrence flag without a single rule.
    SystemEvent ek;
    ek.title = "Bare";
    ek.startDate = utc(2025, 1, 1);
    ek.endDate = utc(2025, 1, 2);
    ek.hasRecurrenceRules = true;
    ek.recurrenceRules = QList<SystemRecurrenceRule>{};
    ek.status = SystemEventStatus::none;

    // Standard output is captured around exactly one conversion, because the check below expects
    // both messages once and in this order.
    testing::internal::CaptureStdout();
    const Event a = Event::fromEKEvent(ek);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: EKEvent calendar was nil, using default values\nEvent ID is nil, using new UUID instead\n");
    const Event b = Event::fromEKEvent(ek);
    EXPECT_EQ(a.calendarID, "");
    EXPECT_EQ(a.color, "#000000");
    EXPECT_TRUE(a.attendees.isEmpty());
    EXPECT_FALSE(a.recurrence);
    EXPECT_FALSE(a.recurringEventId); // no identifier to point at
    // The flag alone sets the original start, even with an empty list of rules.
    EXPECT_EQ(a.originalStartTime, ek.startDate);
    EXPECT_EQ(a.status, EventStatus::confirmed);
    EXPECT_EQ(a.notes, "");
    EXPECT_FALSE(a.location);
    // Without an identifier each conversion makes a new UUID, so the same system event gets
    // different event ids.
    EXPECT_NE(a.eventID, b.eventID);
    EXPECT_NE(a.id, a.eventID);

    // The reverse case: a rule but no flag. The rule line is still written, while series id and
    // original start stay empty. The identifier is set so that its absence cannot be the reason.
    ek.hasRecurrenceRules = false;
    ek.eventIdentifier = "x";
    ek.recurrenceRules = QList<SystemRecurrenceRule>{{SystemRecurrenceFrequency::weekly, 1, std::nullopt, std::nullopt}};
    const Event c = Event::fromEKEvent(ek);
    EXPECT_EQ(c.recurrence, QStringList{"RRULE:FREQ=WEEKLY"});
    EXPECT_FALSE(c.recurringEventId);
    EXPECT_FALSE(c.originalStartTime);

    // Two components are too few for red, green and blue.
    ek.calendar = SystemCalendar{"c", "C", SystemColor{{0.2, 0.4}}, true};
    EXPECT_EQ(Event::fromEKEvent(ek).color, "Invalid color");
}

TEST(EventTest, ColorTextTruncates)
{
    // 127.5 is cut to 127, or 7F; rounding would give 80. In the next line the fourth component is
    // ignored.
    EXPECT_EQ(colorHexString({0.5, 0.5, 0.5}), "#7F7F7F");
    EXPECT_EQ(colorHexString({1.0, 0.0, 62.0 / 255.0, 1.0}), "#FF003E");
    EXPECT_EQ(colorHexString({}), "Invalid color");
    // A product of c / 255.0 and 255 that landed just below c would be truncated to c - 1, so all
    // 256 values are tried.
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(colorHexString({c / 255.0, 0, 0}), QString::asprintf("#%02X0000", c)) << c;
}

} // namespace
