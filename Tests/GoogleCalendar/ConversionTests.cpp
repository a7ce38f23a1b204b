/*
 * Checks how JSON items from the service become events: their times, colours, guests, links and
 * kinds. The first tests call the conversion directly with a chosen time zone, so they need
 * neither service nor account. The last one sends items through a full fetch, because colours
 * depend on the calendar and on the colour table read along the way. Its items mix good values
 * with empty, unknown and malformed ones, and each of them must still give an event with a
 * fallback in the affected field.
 */
#include "GoogleTestSupport.h"

#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleKeys.h"

using namespace GoogleTest;

namespace {

const QString ada = QStringLiteral("ada@x.org");

// The end is exclusive, as the service sends it: 2024-05-01 to 2024-05-03 covers two days.
QJsonObject allDayItem(const QString& id, const QString& start, const QString& end)
{
    return QJsonObject{{"id", id},
                       {"iCalUID", id + "@google.com"},
                       {"summary", "Holiday"},
                       {"start", QJsonObject{{"date", start}}},
                       {"end", QJsonObject{{"date", end}}}};
}

} // namespace

// An all-day item covers its dates in the user's zone, whatever the offset:
// its start is the first date's midnight, its end the midnight after the last.
TEST(GoogleEventConversion, AllDayItemsCoverTheirDatesInEveryZone)
{
    // The zones run from UTC+14 to UTC-11 and include a half-hour offset. A date read as UTC
    // midnight and then shown in the zone would land on the wrong day or hour in all but the last.
    for (const char* zoneName : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Kolkata", "America/New_York", "UTC"}) {
        const QTimeZone zone(zoneName);
        const auto event = EventUtils::event(allDayItem("h1", "2024-05-01", "2024-05-03"), QJsonObject{{"id", "primary"}},
                                             ada, std::nullopt, zone);
        ASSERT_TRUE(event) << zoneName;
        EXPECT_TRUE(event->isAllDay);
        const QDateTime start = event->startDate.toQDateTime(zone);
        const QDateTime end = event->endDate.toQDateTime(zone);
        EXPECT_EQ(start.date(), QDate(2024, 5, 1)) << zoneName;
        EXPECT_EQ(start.time(), QTime(0, 0)) << zoneName;
        EXPECT_EQ(end.date(), QDate(2024, 5, 3)) << zoneName;
        EXPECT_EQ(end.time(), QTime(0, 0)) << zoneName;
    }
}

TEST(GoogleEventConversion, ItemsWithoutUsableDatesGiveNoEvent)
{
    const QJsonObject calendar{{"id", "primary"}};
    const QTimeZone zone("Europe/Berlin");
    // The start has a time of day and the end only a date. Such a mixture gives no event rather
    // than a guess at one of the two.
    QJsonObject mixed = timedEvent("m", "2024-05-01T10:00:00+02:00", "2024-05-01T11:00:00+02:00");
    mixed.insert("end", QJsonObject{{"date", "2024-05-02"}});
    EXPECT_FALSE(EventUtils::event(mixed, calendar, ada, std::nullopt, zone));
    EXPECT_FALSE(EventUtils::event(QJsonObject{{"id", "x"}}, calendar, ada, std::nullopt, zone));
    const auto timed = EventUtils::event(timedEvent("t", "2024-05-01T10:00:00+02:00", "2024-05-01T11:00:00+02:00"),
                                         calendar, ada, std::nullopt, zone);
    ASSERT_TRUE(timed);
    // The offset in the text decides the instant: 10:00 at +02:00 is 08:00 UTC.
    EXPECT_EQ(timed->startDate.toQDateTime(QTimeZone::utc()).time(), QTime(8, 0));
}

class ConversionFetchTest : public GoogleFixture {};

TEST_F(ConversionFetchTest, FetchedItemsCarryColoursAttendeesRepliesAndLinks)
{
    // The table holds just one calendar colour and one event colour, so the keys "" and "99" used
    // below cannot be found among the event colours.
    server.setColors(QJsonObject{
        {"calendar", QJsonObject{{"1", QJsonObject{{"background", "#ac725e"}, {"foreground", "#1d1d1d"}}}}},
        {"event", QJsonObject{{"5", QJsonObject{{"background", "#fbd75b"}, {"foreground", "#1d1d1d"}}}}}});
    auto manager = makeManager();
    connect(*manager, ada, "tok-a");
    server.addCalendar(ada, calendarEntry("primary", "Mine"));

    QJsonObject invitation = timedEvent("inv", "2026-03-10T10:00:00+01:00", "2026-03-10T11:00:00+01:00", "Review");
    invitation.insert("colorId", "5");
    // The organizer has no name here, although the guest with the same address does. The name is
    // not borrowed from the guest list, so the result is "Unknown".
    invitation.insert("organizer", QJsonObject{{"email", "boss@x.org"}});
    invitation.insert("attendees", QJsonArray{QJsonObject{{"email", "boss@x.org"}, {"responseStatus", "accepted"},
                                                          {"displayName", "Boss"}, {"comment", "see you"}},
                                              QJsonObject{{"email", ada}, {"self", true}, {"responseStatus", "needsAction"}},
                                              QJsonObject{{"email", "c@x.org"}, {"responseStatus", "sometimes"}}});
    invitation.insert("hangoutLink", "https://meet.example.com/abc-defg");
    server.addEvent(ada, "primary", invitation);
    QJsonObject declined = timedEvent("dec", "2026-03-11T10:00:00+01:00", "2026-03-11T11:00:00+01:00", "Sync");
    declined.insert("colorId", "");
    declined.insert("status", "cancelled");
    declined.insert("eventType", "workingLocation");
    declined.insert("attendees", QJsonArray{QJsonObject{{"email", ada}, {"self", true}, {"responseStatus", "declined"}}});
    // The bracket opens an IPv6 host that is never closed, so the link cannot be parsed. The event
    // must come through without a link.
    declined.insert("hangoutLink", "http://[broken");
    server.addEvent(ada, "primary", declined);
    QJsonObject odd = timedEvent("odd", "2026-03-12T10:00:00+01:00", "2026-03-12T11:00:00+01:00", "Odd");
    odd.insert("colorId", "99");
    // A kind the program does not know is treated as an ordinary event, so new kinds at the
    // service do not make events vanish.
    odd.insert("eventType", "somethingNew");
    server.addEvent(ada, "primary", odd);
    server.addEvent(ada, "primary", allDayItem("day", "2026-03-13", "2026-03-14"));

    const auto fetched = await(
        manager->fetchCalendarEventsWithPriority(ada, CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::high));
    auto byId = [&](const QString& id) -> Event {
        for (const Event& e : fetched)
            if (e.id == GoogleKeys::qualified(ada, id))
                return e;
        // GoogleTest's fatal assertions work only in functions returning void. This one records
        // the failure and returns an empty event instead.
        ADD_FAILURE() << id.toStdString();
        return {};
    };
    const Event review = byId("inv");
    EXPECT_EQ(review.color, "#fbd75b");
    // This must stop the test on a wrong count, since the checks below index the guests directly.
    ASSERT_EQ(review.attendees.size(), 3);
    EXPECT_EQ(review.attendees[0].status, ResponseStatus::accepted);
    EXPECT_EQ(review.attendees[0].comment, "see you");
    EXPECT_EQ(review.attendees[1].status, ResponseStatus::needsAction);
    EXPECT_TRUE(review.attendees[1].isSelf);
    EXPECT_EQ(review.attendees[2].status, ResponseStatus::none);
    EXPECT_EQ(review.attendees[2].displayName, "");
    ASSERT_TRUE(review.organizer);
    EXPECT_EQ(review.organizer->displayName, "Unknown");
    EXPECT_EQ(review.organizer->email, "boss@x.org");
    EXPECT_EQ(review.url, QUrl("https://meet.example.com/abc-defg"));
    EXPECT_EQ(review.source, CalendarSource::googleCalendar(ada));
    // The eventID is separate from id: id is qualified with the account, while this value carries
    // no account part.
    EXPECT_EQ(review.eventID, "inv@google.com");

    const Event sync = byId("dec");
    EXPECT_EQ(sync.color, "#ac725e"); // an empty colour key takes the calendar's
    EXPECT_EQ(sync.status, EventStatus::cancelled);
    EXPECT_EQ(sync.type, EventType::workingLocation);
    EXPECT_EQ(sync.attendees[0].status, ResponseStatus::declined);
    EXPECT_FALSE(sync.url);

    const Event odd2 = byId("odd");
    EXPECT_EQ(odd2.color, "#ac725e"); // a key the table lacks too
    EXPECT_EQ(odd2.type, EventType::defaultEvent);
    EXPECT_EQ(odd2.status, EventStatus::confirmed);

    const Event day = byId("day");
    EXPECT_TRUE(day.isAllDay);
    // One date, 13 March, becomes the span from its midnight to the next in Berlin, the same
    // result the direct conversion gives for its own zones.
    EXPECT_EQ(day.startDate.toQDateTime(QTimeZone("Europe/Berlin")), QDateTime(QDate(2026, 3, 13), QTime(0, 0), QTimeZone("Europe/Berlin")));
    EXPECT_EQ(day.endDate.toQDateTime(QTimeZone("Europe/Berlin")), QDateTime(QDate(2026, 3, 14), QTime(0, 0), QTimeZone("Europe/Berlin")));
}
