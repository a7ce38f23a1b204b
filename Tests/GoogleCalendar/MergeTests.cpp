/*
 * Tests how fetched Google events are merged into the shared event list, and how deleting single,
 * following or all occurrences of a series changes that list and the server. MergeTest puts a
 * GoogleCalendarControl on top of the manager and can seed the list directly, without a fetch.
 * Most tests fill the server, run a refresh and compare the ids in list order; one calls the merge
 * function alone. DeletionTest adds two accounts with equal series, so that a change reaching into
 * the wrong account shows in the counts.
 */
#include "GoogleTestSupport.h"

#include "Data/Calendar/Google/GoogleKeys.h"

#include "Models/SharedKeys.h"
#include "Support/LogCapture.h"

#include <QJsonDocument>

using namespace GoogleTest;

namespace {

const QString ada = QStringLiteral("ada@x.org");
const QString bo = QStringLiteral("bo@x.org");

// Builds a local event of one hour without involving the server. The id is used as given, so
// callers qualify Google ids themselves.
Event stored(const QString& id, CalendarSource source, const QDateTime& start, const QString& title = QStringLiteral("Stored"))
{
    Event e;
    e.id = id;
    e.title = title;
    e.source = std::move(source);
    e.startDate = Date::fromQDateTime(start);
    e.endDate = e.startDate.addingTimeInterval(3600);
    return e;
}

QDateTime utc(int month, int day, int hour)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0), QTimeZone::utc());
}

class MergeTest : public GoogleFixture {
protected:
    void SetUp() override
    {
        GoogleFixture::SetUp();
        manager = makeManager();
        // The background tasks are not kept here; a test that has to wait for them makes its own
        // control with a BackgroundTasks it can drain.
        control = std::make_shared<GoogleCalendarControl>(manager, std::make_shared<arch::BackgroundTasks>());
    }
    // In list order, so the comparisons below check the position of events as well as their
    // presence.
    QStringList ids() const { return SharedKey::allEvents().value().ids(); }
    void seed(const QList<Event>& events)
    {
        SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& all) {
            for (const auto& e : events)
                all.set(e);
        });
    }

    std::shared_ptr<GoogleAccountManager> manager;
    std::shared_ptr<GoogleCalendarControl> control;
};

TEST_F(MergeTest, twoAccountsWithTheSameEventIdStayApartAndTheSystemStoresEventsSurvive)
{
    connect(*manager, ada, QStringLiteral("tok-a"));
    connect(*manager, bo, QStringLiteral("tok-b"));
    // With one event per page, Ada's two events arrive in two pages, so the refresh has to follow
    // the paging to get both.
    server.setPageSize(1);
    for (const auto& email : {ada, bo}) {
        server.addCalendar(email, calendarEntry(QStringLiteral("primary"), email));
        // Both accounts use the id "shared", and the title is the account's address, which tells
        // later whose event ended up under which qualified id.
        server.addEvent(email, QStringLiteral("primary"),
                        timedEvent(QStringLiteral("shared"), QStringLiteral("2026-03-11T09:00:00Z"), QStringLiteral("2026-03-11T10:00:00Z"), email));
    }
    server.addEvent(ada, QStringLiteral("primary"),
                    timedEvent(QStringLiteral("second"), QStringLiteral("2026-03-12T09:00:00Z"), QStringLiteral("2026-03-12T10:00:00Z")));
    // Lies inside the fetched month, so a merge that looked at dates but not at the source would
    // remove it.
    const Event system = stored(QStringLiteral("SYS-1"), CalendarSource::appleCalendar(), utc(3, 11, 8));
    seed({system});

    await(control->refreshEventsNow(CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::high));
    // The seeded event keeps its place at the front; Ada's events follow, then Bo's.
    EXPECT_EQ(ids(), (QStringList{"SYS-1", GoogleKeys::qualified(ada, "shared"), GoogleKeys::qualified(ada, "second"),
                                  GoogleKeys::qualified(bo, "shared")}));
    const auto events = SharedKey::allEvents().value();
    EXPECT_EQ(events.byId(GoogleKeys::qualified(ada, "shared"))->title, ada);
    EXPECT_EQ(events.byId(GoogleKeys::qualified(bo, "shared"))->title, bo);
    EXPECT_EQ(*events.byId("SYS-1"), system);

    // Another refresh changes nothing.
    await(control->refreshEventsNow(CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::low));
    // Compares whole events and their order with the copy taken after the first refresh, so
    // duplicates, moved entries and changed fields would all show.
    EXPECT_EQ(SharedKey::allEvents().value(), events);
}

TEST_F(MergeTest, fetchesOfTwoAccountsRunningTogetherEachUseTheirOwnToken)
{
    connect(*manager, ada, QStringLiteral("tok-a"));
    connect(*manager, bo, QStringLiteral("tok-b"));
    // Three events at one per page make three event requests for each account, which gives the two
    // fetches room to overlap.
    server.setPageSize(1);
    for (const auto& email : {ada, bo}) {
        server.addCalendar(email, calendarEntry(QStringLiteral("primary"), email));
        for (int i = 0; i < 3; ++i)
            server.addEvent(email, QStringLiteral("primary"),
                            timedEvent(QStringLiteral("e%1").arg(i), QStringLiteral("2026-03-11T09:00:00Z"),
                                       QStringLiteral("2026-03-11T10:00:00Z"), email));
    }
    // The lambda captures nothing: the manager and the range are parameters and live in the
    // coroutine's frame. Both fetches are started before the first co_await, because a QCoro task
    // runs as soon as it is created; awaiting the first before creating the second would run them
    // one after the other.
    auto both = [](std::shared_ptr<GoogleAccountManager> m, CalendarFetchRange range) -> QCoro::Task<QList<QList<Event>>> {
        auto first = m->fetchCalendarEventsWithPriority(ada, range, GoogleCalendarRequestPriority::normal);
        auto second = m->fetchCalendarEventsWithPriority(bo, range, GoogleCalendarRequestPriority::normal);
        QList<QList<Event>> results;
        // The results are appended in a fixed order, whichever fetch ends first, so index 0 is
        // Ada's and index 1 is Bo's.
        results.append(co_await first);
        results.append(co_await second);
        co_return results;
    };
    const auto results = await(both(manager, CalendarFetchRange::month(*now)));
    ASSERT_EQ(results.size(), 2);
    for (const auto& [events, email] : {std::pair{results[0], ada}, std::pair{results[1], bo}}) {
        ASSERT_EQ(events.size(), 3);
        for (const auto& e : events) {
            EXPECT_EQ(e.title, email);
            EXPECT_EQ(e.source, CalendarSource::googleCalendar(email));
        }
    }
    // Every page went out under its own account's token (how the two fetches
    // interleave on the wire depends on the machine's load).
    QStringList tokens;
    // Keeps the requests for events only; those for other data, such as the calendar list, would
    // disturb the count.
    for (const auto& r : server.requests())
        if (r.path.find("/events") != std::string::npos)
            tokens.append(QString::fromStdString(r.authorization));
    // Two accounts with three pages each.
    EXPECT_EQ(tokens.size(), 6);
    EXPECT_EQ(tokens.count(QStringLiteral("Bearer tok-a")), 3);
    EXPECT_EQ(tokens.count(QStringLiteral("Bearer tok-b")), 3);
}

TEST_F(MergeTest, onlyTheRefreshedAccountsEventsThatStartInTheWindowAndWereNotFetchedGo)
{
    const CalendarFetchRange range = CalendarFetchRange::day(*now); // 2026-03-10 in Berlin
    // Midnight to midnight in Berlin: 9 March 23:00 UTC to 10 March 23:00 UTC.
    const Date start = range.startDate(QTimeZone("Europe/Berlin"));
    const Date end = range.endDate(QTimeZone("Europe/Berlin"));
    const CalendarSource adaSource = CalendarSource::googleCalendar(ada);
    // One event for each rule. atStart lies on the inclusive start of the window and goes; atEnd
    // lies on the exclusive end and stays; earlier is a minute too early. The events of Bo and of
    // the system lie inside but belong to other sources, and kept is inside but fetched again.
    QList<Event> before = {
        stored(GoogleKeys::qualified(ada, "atStart"), adaSource, start.toQDateTime()),
        stored(GoogleKeys::qualified(ada, "atEnd"), adaSource, end.toQDateTime()),
        stored(GoogleKeys::qualified(ada, "earlier"), adaSource, start.addingTimeInterval(-60).toQDateTime()),
        stored(GoogleKeys::qualified(bo, "inside"), CalendarSource::googleCalendar(bo), start.addingTimeInterval(60).toQDateTime()),
        stored(QStringLiteral("SYS"), CalendarSource::appleCalendar(), start.addingTimeInterval(60).toQDateTime()),
        stored(GoogleKeys::qualified(ada, "kept"), adaSource, start.addingTimeInterval(120).toQDateTime(), QStringLiteral("Old")),
    };
    arch::IdentifiedArray<Event> events(before);
    // Copies the entry for kept, which must therefore stay last in the list above. It has the same
    // id and a new title, as if the event had been renamed at the service.
    Event fetchedKept = before.last();
    fetchedKept.title = QStringLiteral("New");
    Event fresh = stored(GoogleKeys::qualified(ada, "fresh"), adaSource, start.addingTimeInterval(300).toQDateTime());
    GoogleCalendarControl::mergeAccountEvents({fetchedKept, fresh}, ada, start, end, events);
    // Only atStart is gone. The event fetched again keeps its position and takes the new title,
    // and the new one is appended.
    EXPECT_EQ(events.ids(), (QStringList{GoogleKeys::qualified(ada, "atEnd"), GoogleKeys::qualified(ada, "earlier"),
                                         GoogleKeys::qualified(bo, "inside"), "SYS", GoogleKeys::qualified(ada, "kept"),
                                         GoogleKeys::qualified(ada, "fresh")}));
    EXPECT_EQ(events.byId(GoogleKeys::qualified(ada, "kept"))->title, "New");
}

TEST_F(MergeTest, aFailingAccountKeepsItsEventsAndTheNextAccountIsStillRefreshed)
{
    connect(*manager, ada, QStringLiteral("tok-a"));
    connect(*manager, bo, QStringLiteral("tok-b"));
    // The calendar ids differ so that the failure armed below matches the path of Ada's calendar
    // and not Bo's.
    server.addCalendar(ada, calendarEntry(QStringLiteral("ada-cal"), ada));
    server.addCalendar(bo, calendarEntry(QStringLiteral("bo-cal"), bo));
    server.setPageSize(1);
    server.addEvent(bo, QStringLiteral("bo-cal"),
                    timedEvent(QStringLiteral("b1"), QStringLiteral("2026-03-11T09:00:00Z"), QStringLiteral("2026-03-11T10:00:00Z")));
    // Two events at one per page, so that there is a second page that can fail.
    for (const char* id : {"a1", "a2"})
        server.addEvent(ada, QStringLiteral("ada-cal"),
                        timedEvent(QLatin1String(id), QStringLiteral("2026-03-11T09:00:00Z"), QStringLiteral("2026-03-11T10:00:00Z")));
    // Not on the server, so a successful refresh of Ada's account removes it. Its presence or
    // absence tells whether her events were merged.
    const Event adaOld = stored(GoogleKeys::qualified(ada, "a-old"), CalendarSource::googleCalendar(ada), utc(3, 11, 9));
    seed({adaOld});

    // Ada's second page fails: nothing of hers is touched, not even by her first page.
    server.failNext("GET", "/calendars/ada-cal/events", 503, "backendError", 1);
    await(control->refreshEventsNow(CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::normal));
    // The refresh ended without an exception although one account failed. a-old is still there, a1
    // from the first page was not added, and Bo's b1 has arrived.
    EXPECT_EQ(ids(), (QStringList{GoogleKeys::qualified(ada, "a-old"), GoogleKeys::qualified(bo, "b1")}));

    // Bo's sign-in has lapsed; Ada's refresh goes through and Bo's events stay.
    server.revokeAccessToken(QStringLiteral("tok-b"));
    // The access token alone would not be enough, since a valid refresh token can be exchanged for
    // a new one. The name comes from connect(), which puts "refresh-" before the access token.
    server.revokeRefreshToken(QStringLiteral("refresh-tok-b"));
    await(control->refreshEventsNow(CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::normal));
    // Now a-old is gone because Ada's fetch was complete. b1 was already in the list and so comes
    // first, and a1 and a2 are appended.
    EXPECT_EQ(ids(), (QStringList{GoogleKeys::qualified(bo, "b1"), GoogleKeys::qualified(ada, "a1"), GoogleKeys::qualified(ada, "a2")}));
}

TEST_F(MergeTest, aRefreshWithoutAccountsWritesNothing)
{
    seed({stored(QStringLiteral("SYS"), CalendarSource::appleCalendar(), utc(3, 10, 9))});
    // With no account at all the refresh throws, whereas a single failing account among several
    // does not make it throw.
    const auto error = errorOf<GoogleCalendarError>(
        control->refreshEventsNow(CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::high));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), GoogleCalendarError::Case::noAccountsAvailable);
    EXPECT_EQ(ids(), QStringList{"SYS"});
    EXPECT_TRUE(server.requests().isEmpty());
}

// A background refresh with nothing to refresh fails nowhere: without a Google
// client it is not started; with one but no account stored, it ends without a word.
TEST_F(MergeTest, aBackgroundRefreshWithNothingToRefreshLogsNoFailure)
{
    struct Case {
        const char* name;
        bool clientSet;
    };
    // The case with a client runs first: the other one removes the client id, which stays removed
    // until the next SetUp.
    for (const Case& c : {Case{"no account stored", true}, Case{"no Google client", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.clientSet)
            TypedSettings::instance().remove(GoogleConfiguration::clientIDKey);
        // Each pass has its own tasks and control, made after the setting was changed, so nothing
        // carries over from the pass before.
        const auto tasks = std::make_shared<arch::BackgroundTasks>();
        const auto background = std::make_shared<GoogleCalendarControl>(makeManager(), tasks);
        // Created before the refresh starts, so that a line logged by the background work is
        // captured.
        const LogCapture log;
        background->refreshEvents(CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::low);
        // Waits for the background work; without it the checks could pass before a task had the
        // chance to log or send something.
        ASSERT_TRUE(tasks->drain());
        EXPECT_EQ(LogCapture::lines(), QStringList());
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

TEST_F(MergeTest, anUpdateThroughTheControlSchedulesARefreshOfItsDayAndAFailureIsReported)
{
    // Replaces the control from SetUp with one whose background tasks the test can drain.
    auto tasks = std::make_shared<arch::BackgroundTasks>();
    control = std::make_shared<GoogleCalendarControl>(manager, tasks);
    connect(*manager, ada, QStringLiteral("tok-a"));
    server.addCalendar(ada, calendarEntry(QStringLiteral("primary"), QStringLiteral("Mine")));
    server.addEvent(ada, QStringLiteral("primary"),
                    timedEvent(QStringLiteral("t1"), QStringLiteral("2026-03-11T09:00:00Z"), QStringLiteral("2026-03-11T10:00:00Z")));
    await(control->updateEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"), {GoogleCalendarEventField::summary("Renamed")}));
    ASSERT_TRUE(tasks->drain());
    // The list was never seeded, so there was no local copy for the update to change: t1 can only
    // have come from the refresh that the update scheduled.
    const auto* refreshed = SharedKey::allEvents().value().byId(GoogleKeys::qualified(ada, "t1"));
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->title, "Renamed");

    // Makes reading the event fail, not writing it: the control fetches the event as part of an
    // update, and the error case below says so.
    server.failNext("GET", "/events/t1", 500, "backendError");
    const auto failed = errorOf<GoogleCalendarError>(
        control->updateEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"), {GoogleCalendarEventField::summary("Lost")}));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorCase(), GoogleCalendarError::Case::failedToFetchEvents);
    // Bo was not connected in this test. The control reports this as failedToFetchEvents too, so
    // callers see one error type here and not the manager's account error.
    const auto noAccount = errorOf<GoogleCalendarError>(
        control->updateEvent(bo, QStringLiteral("primary"), QStringLiteral("t1"), {GoogleCalendarEventField::summary("Lost")}));
    ASSERT_TRUE(noAccount);
    EXPECT_EQ(noAccount->errorCase(), GoogleCalendarError::Case::failedToFetchEvents);
}

// ---- deletion ----

class DeletionTest : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        connect(*manager, ada, QStringLiteral("tok-a"));
        connect(*manager, bo, QStringLiteral("tok-b"));
        // A weekly series from Monday 2 March at 09:00 UTC. The rule has a COUNT and a separate
        // EXDATE line so that the truncation test can show what becomes of each.
        QJsonObject parent = timedEvent(QStringLiteral("series"), QStringLiteral("2026-03-02T09:00:00Z"), QStringLiteral("2026-03-02T10:00:00Z"));
        parent.insert(QStringLiteral("recurrence"), QJsonArray{QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO"),
                                                                QStringLiteral("EXDATE:20260316T090000Z")});
        server.addEvent(ada, QStringLiteral("primary"), parent);
        QList<Event> local;
        // Four local occurrences per account, on 2, 9, 16 and 23 March.
        for (const auto& email : {ada, bo}) {
            for (int week = 0; week < 4; ++week) {
                const QDateTime at = utc(3, 2 + 7 * week, 9);
                // The id is the series id plus the start in UTC, so week 1 is
                // series_20260309T090000Z. T and Z are quoted because they are literal text in the
                // date format; adaWeek() has to build the same id.
                const QString id = QStringLiteral("series_%1").arg(at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
                Event e = stored(GoogleKeys::qualified(email, id), CalendarSource::googleCalendar(email), at);
                e.calendarID = GoogleKeys::qualified(email, QStringLiteral("primary"));
                // Ties the occurrence to its series within the same account; the qualified id
                // keeps Bo's series apart from Ada's, although both are called "series".
                e.recurringEventId = GoogleKeys::qualified(email, QStringLiteral("series"));
                e.originalStartTime = e.startDate;
                local.append(e);
                // The server gets Ada's occurrences only. Bo's exist just locally, as a check that
                // deleting in Ada's account leaves them alone.
                if (email == ada) {
                    QJsonObject occurrence = timedEvent(id, at.toString(Qt::ISODate), at.addSecs(3600).toString(Qt::ISODate));
                    occurrence.insert(QStringLiteral("recurringEventId"), QStringLiteral("series"));
                    server.addEvent(ada, QStringLiteral("primary"), occurrence);
                }
            }
        }
        seed(local);
    }
    // Works for weeks 0 to 3 as long as that occurrence is still in the list, since the result of
    // byId is dereferenced.
    Event adaWeek(int week) const
    {
        const QString id = QStringLiteral("series_%1").arg(utc(3, 2 + 7 * week, 9).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
        return *SharedKey::allEvents().value().byId(GoogleKeys::qualified(ada, id));
    }
    // Adds up the comparisons, each of which counts as 0 or 1.
    int countOf(const QString& email) const
    {
        int n = 0;
        for (const auto& e : SharedKey::allEvents().value())
            n += e.source == CalendarSource::googleCalendar(email);
        return n;
    }
};

TEST_F(DeletionTest, oneOccurrenceSendsItsOwnIdAndLeavesTheRest)
{
    const Event week1 = adaWeek(1);
    await(control->deleteEvent(week1, RecurringEventDeletionScope::thisInstanceOnly, QStringLiteral("none")));
    // The local id is qualified with the account, so serviceID() takes it back to the id the
    // service knows before the request is looked up.
    EXPECT_EQ(server.count("DELETE", GoogleKeys::serviceID(week1.id).toStdString()), 1);
    EXPECT_FALSE(SharedKey::allEvents().value().contains(week1.id));
    EXPECT_EQ(countOf(ada), 3);
    EXPECT_EQ(countOf(bo), 4);
}

TEST_F(DeletionTest, theWholeSeriesGoesForThisAccountOnly)
{
    await(control->deleteEvent(adaWeek(2), RecurringEventDeletionScope::allEvents, QStringLiteral("none")));
    // One request for the series itself is enough, while all four of Ada's local occurrences go.
    EXPECT_EQ(server.count("DELETE", "/events/series"), 1);
    EXPECT_EQ(countOf(ada), 0);
    EXPECT_EQ(countOf(bo), 4);
}

TEST_F(DeletionTest, thisAndFollowingEndsTheSeriesAtTheServiceBeforeTheOccurrence)
{
    await(control->deleteEvent(adaWeek(2), RecurringEventDeletionScope::thisAndFollowing, QStringLiteral("none")));
    const QJsonArray recurrence = server.event(ada, QStringLiteral("primary"), QStringLiteral("series")).value("recurrence").toArray();
    // Week 2 starts on 16 March at 09:00:00 UTC and UNTIL is inclusive, so the rule ends one
    // second earlier, at 08:59:59. COUNT is dropped because a rule may not have both COUNT and
    // UNTIL. The EXDATE line passes through unchanged.
    EXPECT_EQ(recurrence, (QJsonArray{"RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20260316T085959Z", "EXDATE:20260316T090000Z"}));
    const auto requests = server.requests();
    // The truncation carries the version it was based on, so the service can refuse it if the
    // series has changed in the meantime.
    EXPECT_FALSE(requests.last().ifMatch.empty());
    // Weeks 0 and 1 stay, weeks 2 and 3 go.
    EXPECT_EQ(countOf(ada), 2);
    EXPECT_TRUE(SharedKey::allEvents().value().contains(adaWeek(1).id));
    EXPECT_EQ(countOf(bo), 4);
}

TEST_F(DeletionTest, thisAndFollowingFromTheFirstOccurrenceDeletesTheSeries)
{
    // Ending the series before its first occurrence would leave a rule without occurrences, so the
    // control deletes the series instead of patching it.
    await(control->deleteEvent(adaWeek(0), RecurringEventDeletionScope::thisAndFollowing, QStringLiteral("none")));
    EXPECT_EQ(server.count("DELETE", "/events/series"), 1);
    EXPECT_EQ(countOf(ada), 0);
}

TEST_F(DeletionTest, aFailingTruncationChangesNothingHere)
{
    // A copy of the whole list; both failures below are compared with it, so neither may remove or
    // alter a single event.
    const auto before = SharedKey::allEvents().value();
    server.failNext("PATCH", "/events/series", 412, "conditionNotMet");
    EXPECT_THROW(await(control->deleteEvent(adaWeek(2), RecurringEventDeletionScope::thisAndFollowing, QStringLiteral("none"))),
                 GoogleCalendarError);
    EXPECT_EQ(SharedKey::allEvents().value(), before);

    // The underscore makes this match the id of an occurrence, such as series_20260309T090000Z,
    // and not the series itself.
    server.failNext("DELETE", "series_", 500, "backendError");
    EXPECT_THROW(await(control->deleteEvent(adaWeek(1), RecurringEventDeletionScope::thisInstanceOnly, QStringLiteral("none"))),
                 GoogleCalendarError);
    EXPECT_EQ(SharedKey::allEvents().value(), before);
}

TEST_F(DeletionTest, aSystemEventIsNotTheGoogleSidesToDelete)
{
    // Passed in directly without being seeded: the control refuses it because of its source,
    // before a DELETE goes out.
    const Event system = stored(QStringLiteral("SYS"), CalendarSource::appleCalendar(), utc(3, 10, 9));
    const auto error = errorOf<GoogleCalendarError>(control->deleteEvent(system, RecurringEventDeletionScope::allEvents, "none"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), GoogleCalendarError::Case::failedToDeleteEvent);
    // The path "/" stands for any DELETE, so this says that none was sent.
    EXPECT_EQ(server.count("DELETE", "/"), 0);
}

} // namespace
