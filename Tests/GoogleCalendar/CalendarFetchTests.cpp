/*
 * Checks that a fetch reads every page, turns the replies into shared calendars and returned
 * events, and asks for the right span of time. Fetching events reads the calendar list first and
 * then the events of each calendar, so a failure in the list stops everything after it. Calendars
 * of all accounts share one collection and are told apart by a key made from account and service
 * id. The last test needs no service and checks the window arithmetic alone.
 */
#include "GoogleTestSupport.h"

#include "Data/Calendar/Google/GoogleKeys.h"

#include "Models/SharedKeys.h"

using namespace GoogleTest;

namespace {

const QString ada = QStringLiteral("ada@x.org");
const QString bo = QStringLiteral("bo@x.org");

using CalendarFetchTest = GoogleFixture;

TEST_F(CalendarFetchTest, everyPageOfTheCalendarListIsReadAndCalendarsAreKeyedByAccount)
{
    auto manager = makeManager();
    connect(*manager, ada, QStringLiteral("tok-a"));
    connect(*manager, bo, QStringLiteral("tok-b"));
    server.setPageSize(2);
    // Both accounts see a calendar with the same service id. Without the account in the key, the
    // second fetch would overwrite the first account's entry.
    for (const auto& email : {ada, bo}) {
        server.addCalendar(email, calendarEntry(email, QStringLiteral("Mine")));
        server.addCalendar(email, calendarEntry(QStringLiteral("team@group.calendar.google.com"), QStringLiteral("Team")));
    }
    server.addCalendar(ada, calendarEntry(QStringLiteral("en.usa#holiday@group.v.calendar.google.com"), QStringLiteral("Holidays"), "9"));
    QJsonObject bare{{QStringLiteral("id"), QStringLiteral("bare")}};
    server.addCalendar(ada, bare);

    const auto entries = await(manager->fetchCalendarList(ada));
    EXPECT_EQ(entries.size(), 4);
    // Four calendars at two a page take two requests. The count is taken before the second
    // account's list is read, which would add to it.
    EXPECT_EQ(server.count("GET", "/calendarList"), 2);
    await(manager->fetchCalendarList(bo));

    const auto calendars = SharedKey::allCalendars().value();
    // Four calendars of the first account and two of the second: reading one account's list must
    // not drop the other's.
    ASSERT_EQ(calendars.size(), 6);
    const UserCalendar* adaTeam = calendars.byId(GoogleKeys::qualified(ada, QStringLiteral("team@group.calendar.google.com")));
    const UserCalendar* boTeam = calendars.byId(GoogleKeys::qualified(bo, QStringLiteral("team@group.calendar.google.com")));
    ASSERT_TRUE(adaTeam && boTeam);
    EXPECT_EQ(adaTeam->calendarSource, CalendarSource::googleCalendar(ada));
    EXPECT_EQ(boTeam->calendarSource, CalendarSource::googleCalendar(bo));
    EXPECT_EQ(adaTeam->color, "#ac725e");
    EXPECT_EQ(adaTeam->accessRole, AccessRole::owner);
    const UserCalendar* holidays = calendars.byId(GoogleKeys::qualified(ada, QStringLiteral("en.usa#holiday@group.v.calendar.google.com")));
    ASSERT_TRUE(holidays);
    EXPECT_EQ(holidays->color, "3E95FF"); // colour 9 is not in the palette
    const UserCalendar* unnamed = calendars.byId(GoogleKeys::qualified(ada, QStringLiteral("bare")));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->title, "Unknown Calendar");
    EXPECT_EQ(unnamed->accessRole, AccessRole::reader);
    // Reading the calendar list also leaves the colour table in shared state, with no separate
    // call from the test.
    const auto palette = SharedKey::googleCalendarColors().value();
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->kind, "calendar#colors");
}

TEST_F(CalendarFetchTest, aCalendarDeletedAtTheServiceLeavesTheListAndVisibilityChoicesStay)
{
    auto manager = makeManager();
    connect(*manager, ada, QStringLiteral("tok-a"));
    server.addCalendar(ada, calendarEntry(QStringLiteral("one"), QStringLiteral("One")));
    server.addCalendar(ada, calendarEntry(QStringLiteral("two"), QStringLiteral("Two")));
    // A calendar from another source shares the collection. Reading the account's list must
    // neither remove nor move it.
    UserCalendar local(AccessRole::owner, QStringLiteral("#000000"), QStringLiteral("local-1"), QStringLiteral("Home"),
                       CalendarSource::appleCalendar());
    SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& c) { c.set(local); });
    await(manager->fetchCalendarList(ada));
    const QString two = GoogleKeys::qualified(ada, QStringLiteral("two"));
    SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& c) {
        // Visibility is changed only in shared state and the service knows nothing of it, so the
        // next fetch has to merge into the existing entry rather than replace it.
        c.update(two, [](UserCalendar& calendar) { calendar.isVisible = false; });
    });

    server.removeCalendar(ada, QStringLiteral("one"));
    await(manager->fetchCalendarList(ada));
    const auto calendars = SharedKey::allCalendars().value();
    // The local calendar keeps its first place, "one" is gone, and "two" remains with its hidden
    // state.
    EXPECT_EQ(calendars.ids(), (QStringList{QStringLiteral("local-1"), two}));
    EXPECT_FALSE(calendars.byId(two)->isVisible);

    // A failing list leaves the calendars as they were.
    server.failNext("GET", "/calendarList", 500, "backendError");
    EXPECT_THROW(await(manager->fetchCalendarList(ada)), GoogleCalendarError);
    EXPECT_EQ(SharedKey::allCalendars().value().size(), 2);
}

TEST_F(CalendarFetchTest, everyPageOfEveryCalendarsEventsIsFetchedForTheWindow)
{
    auto manager = makeManager();
    connect(*manager, ada, QStringLiteral("tok-a"));
    server.setPageSize(2);
    server.addCalendar(ada, calendarEntry(QStringLiteral("one"), QStringLiteral("One")));
    // A bare # in a URL starts the fragment, so this id reaches the service whole only if it is
    // percent-encoded in the path.
    server.addCalendar(ada, calendarEntry(QStringLiteral("two#x"), QStringLiteral("Two")));
    // The index fills the last digit of the day, so the events fall on 10 to 14 March.
    for (int i = 0; i < 5; ++i)
        server.addEvent(ada, QStringLiteral("one"),
                        timedEvent(QStringLiteral("e%1").arg(i), QStringLiteral("2026-03-1%1T10:00:00Z").arg(i),
                                   QStringLiteral("2026-03-1%1T11:00:00Z").arg(i)));
    // The end date is exclusive: this item covers 12 March only.
    QJsonObject allDay{{QStringLiteral("id"), QStringLiteral("d1")},
                       {QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-12")}}},
                       {QStringLiteral("end"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-13")}}}};
    server.addEvent(ada, QStringLiteral("two#x"), allDay);
    // An item without start and end is skipped, and the rest of the fetch still succeeds.
    server.addEvent(ada, QStringLiteral("two#x"), QJsonObject{{QStringLiteral("id"), QStringLiteral("broken")}});

    const auto events = await(manager->fetchCalendarEventsWithPriority(ada, CalendarFetchRange::month(*now),
                                                                         GoogleCalendarRequestPriority::high));
    QStringList ids;
    for (const auto& e : events)
        ids.append(GoogleKeys::serviceID(e.id));
    // Events come calendar by calendar, in the order of the calendar list, with the pages of each
    // joined in sequence.
    EXPECT_EQ(ids, (QStringList{"e0", "e1", "e2", "e3", "e4", "d1"}));
    // Five events at two a page come as 2, 2 and 1, which makes three requests.
    EXPECT_EQ(server.count("GET", "/calendars/one/events"), 3);
    EXPECT_TRUE(events.last().isAllDay);
    EXPECT_EQ(events.last().calendarID, GoogleKeys::qualified(ada, QStringLiteral("two#x")));
    EXPECT_EQ(events.last().startDate.toQDateTime(QTimeZone("Europe/Berlin")), QDateTime(QDate(2026, 3, 12), QTime(0, 0), QTimeZone("Europe/Berlin")));

    // The window and the expansion of repeating events.
    const auto requests = server.requests();
    const auto list = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path.find("/calendars/one/events") != std::string::npos; });
    ASSERT_NE(list, requests.end());
    EXPECT_EQ(list->params.find("singleEvents")->second, "true");
    // The parameter is repeated once for each type, so the test counts its occurrences instead of
    // reading a single value.
    EXPECT_EQ(list->params.count("eventTypes"), 5u);
    // Midnight of 23 February in Berlin, one hour ahead of UTC, is 23:00 UTC on the 22nd. The
    // start is cut to midnight, while the end one month later keeps the clock time: 12:00 UTC is
    // 13:00 in Berlin.
    EXPECT_EQ(QString::fromStdString(list->params.find("timeMin")->second), "2026-02-22T23:00:00.000Z");
    EXPECT_EQ(QString::fromStdString(list->params.find("timeMax")->second), "2026-03-23T12:00:00.000Z");
}

TEST_F(CalendarFetchTest, aServiceThatPagesWithoutEndOrSendsAnOverlongReplyFailsTheFetchInBoundedWork)
{
    auto manager = makeManager();
    connect(*manager, ada, QStringLiteral("tok-a"));
    server.addCalendar(ada, calendarEntry(QStringLiteral("one"), QStringLiteral("One")));
    server.addEvent(ada, QStringLiteral("one"), timedEvent(QStringLiteral("e0"), QStringLiteral("2026-03-10T10:00:00Z"),
                                                           QStringLiteral("2026-03-10T11:00:00Z")));
    const auto fetch = [&] {
        return errorOf<GoogleCalendarError>(manager->fetchCalendarEventsWithPriority(ada, CalendarFetchRange::month(*now),
                                                                                    GoogleCalendarRequestPriority::high));
    };

    // Ever new page tokens: the first list read (the calendars) stops after its last allowed page.
    server.setPageSize(1);
    server.setEndlessPages(true);
    EXPECT_TRUE(fetch());
    EXPECT_EQ(server.count("GET", "/calendarList"), GoogleAccountManager::maxPagesPerList);
    // The calendar list never completed, so no calendar's events may be asked for.
    EXPECT_EQ(server.count("GET", "/events"), 0);

    // One reply longer than any page: cut off, and the fetch fails.
    server.setEndlessPages(false);
    // The padding alone is one byte over the limit, so the reply is too long whatever else it
    // holds.
    server.setPagePadding(maxGoogleReplyBytes + 1);
    EXPECT_TRUE(fetch());
}

TEST(CalendarFetchRange, windowsAroundTheReferenceDate)
{
    const QTimeZone zone("America/New_York");
    // Times are built from the wall clock in the zone, so the expected values follow daylight
    // saving time.
    const auto at = [&](int y, int m, int d, int h, int min) { return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), zone)); };
    struct Case {
        CalendarFetchRange range;
        Date start;
        Date end;
    };
    // Apart from the day, each window starts at a midnight and ends one full unit after that date,
    // at the reference's clock time. The week of 10 January, 15:30, starts on the 7th at 0:00 and
    // ends on the 14th at 15:30. The month case crosses the change to summer time on 10 March
    // 2024, where adding a fixed number of seconds would miss by an hour.
    for (const Case& c : {Case{CalendarFetchRange::day(at(2024, 1, 10, 15, 30)), at(2024, 1, 10, 0, 0), at(2024, 1, 11, 0, 0)},
                          Case{CalendarFetchRange::week(at(2024, 1, 10, 15, 30)), at(2024, 1, 7, 0, 0), at(2024, 1, 14, 15, 30)},
                          Case{CalendarFetchRange::month(at(2024, 3, 20, 12, 0)), at(2024, 3, 5, 0, 0), at(2024, 4, 5, 12, 0)},
                          Case{CalendarFetchRange::year(at(2024, 8, 15, 9, 0)), at(2024, 2, 15, 0, 0), at(2025, 2, 15, 9, 0)}}) {
        EXPECT_EQ(c.range.startDate(zone), c.start);
        EXPECT_EQ(c.range.endDate(zone), c.end);
    }
}

} // namespace
