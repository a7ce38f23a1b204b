// Event blocks of an online account against the loopback fake of the calendar service.
#include "GoogleCalendar/GoogleTestSupport.h"

#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleKeys.h"
#include "Planner/Event/EventFeature.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"

#include <QJsonDocument>

namespace {

using EF = EventFeature;
const QString ada = QStringLiteral("ada@x.org");

// Sends edits of a block through the account manager to the fake server and compares three views
// of the result: the store's own event, the shared list and the request the server received.
// Berlin is one hour ahead of UTC on these March days, so the block from 10:00 to 11:00 is utc(10,
// 9) to utc(10, 10).
class GoogleEventBlockTest : public GoogleTest::GoogleFixture {
protected:
    void SetUp() override
    {
        GoogleFixture::SetUp();
        SharedKey::warning().set(std::nullopt);
        manager = makeManager();
        connect(*manager, ada, QStringLiteral("tok-a"));
        server.addEvent(ada, QStringLiteral("primary"),
                        GoogleTest::timedEvent(QStringLiteral("t1"), QStringLiteral("2026-03-10T10:00:00+01:00"),
                                               QStringLiteral("2026-03-10T11:00:00+01:00")));
        // The second occurrence of a daily series, as the service lists it.
        QJsonObject occurrence = GoogleTest::timedEvent(QStringLiteral("s1_20260311T090000Z"),
                                                        QStringLiteral("2026-03-11T10:00:00+01:00"),
                                                        QStringLiteral("2026-03-11T11:00:00+01:00"), "Daily");
        // This field ties the occurrence to its series, while the occurrence keeps an id of its
        // own. Tests can therefore tell whether an edit was addressed to one day or to the whole
        // series.
        occurrence.insert(QStringLiteral("recurringEventId"), QStringLiteral("s1"));
        occurrence.insert(QStringLiteral("iCalUID"), QStringLiteral("s1@google.com"));
        server.addEvent(ada, QStringLiteral("primary"), occurrence);
        server.addCalendar(ada, GoogleTest::calendarEntry(QStringLiteral("primary"), QStringLiteral("Mine")));
        // Publishing follows the server's setup, because it fills the shared list that local()
        // reads and later additions would be missing from it.
        publishMonth(*manager, ada);
        control = std::make_shared<GoogleCalendarControl>(manager, tasks);
    }
    void TearDown() override
    {
        // Background work is drained before the warning is cleared; a request finishing later
        // could otherwise set the warning again and leak it into the next test.
        EXPECT_TRUE(tasks->drain(10000));
        SharedKey::warning().set(std::nullopt);
    }
    std::function<void(arch::DependencyValues&)> deps()
    {
        // The lambda holds its own shared pointers instead of the fixture's this, so each store
        // built with it keeps the control and the task queue alive.
        auto c = control;
        auto t = tasks;
        return [c, t](arch::DependencyValues& d) {
            d.set<GoogleCalendarControlProvider>(c);
            d.set<arch::BackgroundTasksProvider>(t);
            d.set<arch::CalendarProvider>(
                arch::CalendarValue{QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedStates), 1});
        };
    }
    // The list is keyed by account and id together. The result is dereferenced at once, so the
    // event must already have been published.
    Event local(const QString& id) const { return *SharedKey::allEvents().value().byId(GoogleKeys::qualified(ada, id)); }
    arch::Store<EventFeature> block(const QString& id)
    {
        const Event e = local(id);
        // The state is built inside the dependencies because its geometry depends on the calendar;
        // the store then gets the same setup for its actions.
        auto d = deps();
        return arch::Store<EventFeature>(arch::withDependencies(d, [&] { return EF::State(e, e.startDate, 100, 60); }),
                                         d);
    }
    QList<FakeGoogleCalendarServer::Request> patches() const
    {
        // Setup and refreshes make requests too, so edits are picked out by their method.
        QList<FakeGoogleCalendarServer::Request> out;
        for (const auto& request : server.requests())
            if (request.method == "PATCH")
                out << request;
        return out;
    }
    static Date utc(int d, int h, int m = 0)
    {
        return Date::fromQDateTime(QDateTime(QDate(2026, 3, d), QTime(h, m), QTimeZone::utc()));
    }

    std::shared_ptr<GoogleAccountManager> manager;
    std::shared_ptr<arch::BackgroundTasks> tasks = std::make_shared<arch::BackgroundTasks>();
    std::shared_ptr<GoogleCalendarControl> control;
};

} // namespace

TEST_F(GoogleEventBlockTest, ATopResizeSendsBothTimesOnceAndTheAccountRefreshesTheCopy)
{
    auto store = block("t1");
    store.send(EF::OnTopDrag{10});
    // At 60 points an hour, 30 points down are two quarter hours, which moves the start from 09:00
    // to 09:30 UTC. The drag alone sends nothing; the length update does.
    store.send(EF::OnTopDrag{30});
    EXPECT_TRUE(patches().isEmpty());
    store.send(EF::PerformLengthUpdate{EF::EventEdge::top});
    // The block shows the new start without waiting for the service; the shared list is awaited
    // separately below.
    EXPECT_EQ(store->event.startDate, utc(10, 9, 30));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return local("t1").startDate == utc(10, 9, 30); }));
    ASSERT_EQ(patches().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(patches()[0].body)).object();
    EXPECT_EQ(EventUtils::serviceDate(body.value("start").toObject(), QTimeZone::utc()), utc(10, 9, 30));
    // The end did not move, yet it is sent along with the start.
    EXPECT_EQ(EventUtils::serviceDate(body.value("end").toObject(), QTimeZone::utc()), utc(10, 10));
    EXPECT_FALSE(*SharedKey::warning());
}

TEST_F(GoogleEventBlockTest, AResizeOfAnOccurrenceAddressesThatOccurrence)
{
    auto store = block("s1_20260311T090000Z");
    store.send(EF::OnBottomDrag{45});
    store.send(EF::PerformLengthUpdate{EF::EventEdge::bottom});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return patches().size() == 1; }));
    // The path must carry the occurrence's id; the series id alone would change every day of it.
    EXPECT_NE(patches()[0].path.find("s1_20260311T090000Z"), std::string::npos) << patches()[0].path;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return local("s1_20260311T090000Z").endDate == utc(11, 10, 45); }));
}

TEST_F(GoogleEventBlockTest, ARefusedResizePutsTheBlockBackAndShowsTheWarning)
{
    // The next PATCH for this event is answered with status 500, so the failure arises on the
    // service's side after the block has already changed.
    server.failNext("PATCH", "t1", 500);
    auto store = block("t1");
    store.send(EF::OnBottomDrag{30});
    store.send(EF::PerformLengthUpdate{EF::EventEdge::bottom});
    EXPECT_EQ(store->event.endDate, utc(10, 10, 30)); // shown at once
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::warning()->has_value(); }));
    // Waiting for the warning first matters: until the refusal arrives, the block rightly shows
    // 10:30.
    EXPECT_EQ(store->event.endDate, utc(10, 10));
    EXPECT_EQ(store->eventHeight, 58);
    EXPECT_EQ(local("t1").endDate, utc(10, 10));
}

TEST_F(GoogleEventBlockTest, ADropMovesTheOccurrenceKeepingItsLength)
{
    auto d = deps();
    // Noon UTC is 13:00 in Berlin, so both zones agree that the column is the 12th.
    const Date day = utc(12, 12);
    arch::Store<PlannerDayEventsFeature> column(
        arch::withDependencies(d, [&] { return PlannerDayEventsFeature::State(day, QStringLiteral("col")); }), d);
    // A drop names the event by its full key, account included, just as the shared list does.
    const QString key = GoogleKeys::qualified(ada, QStringLiteral("s1_20260311T090000Z"));
    // On the 14:00 line.
    column.send(PlannerDayEventsFeature::PerformDrop{QPointF(20, PlannerGeometry::minuteY(14 * 60, 60) + 2),
                                                     QUrl(key, QUrl::TolerantMode), PlannerDropKind::event});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return patches().size() == 1; }));
    EXPECT_NE(patches()[0].path.find("s1_20260311T090000Z"), std::string::npos);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(patches()[0].body)).object();
    const auto start = EventUtils::serviceDate(body.value("start").toObject(), QTimeZone::utc());
    const auto end = EventUtils::serviceDate(body.value("end").toObject(), QTimeZone::utc());
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->toQDateTime(QTimeZone("Europe/Berlin")).toString("yyyy-MM-dd HH:mm").toStdString(),
              "2026-03-12 14:00");
    // The occurrence lasted 3600 seconds on the 11th and must still do so after moving to another
    // day and hour.
    EXPECT_EQ(end->timeIntervalSince(*start), 3600);
}
