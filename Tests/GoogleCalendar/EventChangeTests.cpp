/*
 * Checks what updating, patching and deleting a Google event does in three places: the request
 * that goes out, the fake server's copy and the local copy in SharedKey::allEvents(). SetUp
 * connects one account, gives the server a timed event t1 and an all-day event d1, and then
 * fetches the month so that both exist locally too. The tests call the manager directly and
 * compare the latest PATCH, the server's event and the local event. The fetch has to come after
 * the events and the calendar are on the server, because local() dereferences what it finds.
 */
#include "GoogleTestSupport.h"

#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleKeys.h"

#include "Models/SharedKeys.h"

#include <QJsonDocument>

using namespace GoogleTest;

namespace {

const QString ada = QStringLiteral("ada@x.org");

class EventChangeTest : public GoogleFixture {
protected:
    void SetUp() override
    {
        // The base SetUp puts the fake server's addresses in the settings, so it runs before the
        // manager is made and sends its first request.
        GoogleFixture::SetUp();
        manager = makeManager();
        connect(*manager, ada, QStringLiteral("tok-a"));
        QJsonObject timed = timedEvent(QStringLiteral("t1"), QStringLiteral("2026-03-10T10:00:00+01:00"),
                                       QStringLiteral("2026-03-10T11:00:00+01:00"));
        // The order counts: the tests read index 0 as the other guest, who has accepted, and index
        // 1 as the account's own entry, marked self and still at needsAction.
        timed.insert(QStringLiteral("attendees"),
                     QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("other@x.org")},
                                            {QStringLiteral("responseStatus"), QStringLiteral("accepted")}},
                                QJsonObject{{QStringLiteral("email"), ada}, {QStringLiteral("self"), true},
                                            {QStringLiteral("responseStatus"), QStringLiteral("needsAction")}}});
        server.addEvent(ada, QStringLiteral("primary"), timed);
        // An all-day event has a date without a time, and its end date is exclusive: 12 to 13
        // March covers the single day 12 March.
        server.addEvent(ada, QStringLiteral("primary"),
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")},
                                    {QStringLiteral("summary"), QStringLiteral("Holiday")},
                                    {QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-12")}}},
                                    {QStringLiteral("end"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-13")}}}});
        server.addCalendar(ada, calendarEntry(QStringLiteral("primary"), QStringLiteral("Mine")));
        // The local copies, as a fetch leaves them.
        publishMonth(*manager, ada);
    }

    // Returns a copy, so a value taken before a change can be compared with one taken after it.
    // The event must be in the shared list, since the result of byId is dereferenced.
    Event local(const QString& id) const { return *SharedKey::allEvents().value().byId(GoogleKeys::qualified(ada, id)); }
    // Searches from the newest request backwards, so the latest PATCH wins. Without a PATCH the
    // result is an empty object, in which no key is found.
    QJsonObject lastPatch() const
    {
        // One local list supplies both rbegin and rend, which must belong to the same container.
        const auto requests = server.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == "PATCH")
                return QJsonDocument::fromJson(QByteArray::fromStdString(it->body)).object();
        return {};
    }
    std::string lastIfMatch() const
    {
        const auto requests = server.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == "PATCH")
                return it->ifMatch;
        return {};
    }

    std::shared_ptr<GoogleAccountManager> manager;
};

TEST_F(EventChangeTest, anUpdateCarriesTheETagAndKeepsTheTimeZoneThenChangesTheLocalCopy)
{
    // Read before the update, so that the If-Match header is compared with the version the update
    // started from.
    const std::string etag = server.event(ada, QStringLiteral("primary"), QStringLiteral("t1")).value("etag").toString().toStdString();
    // Half an hour later: 10:00 in Berlin (09:00 UTC) becomes 10:30 (09:30 UTC).
    const Date newStart = local(QStringLiteral("t1")).startDate.addingTimeInterval(1800);
    await(manager->updateCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"),
                                       {GoogleCalendarEventField::summary(QStringLiteral("Planning")),
                                        GoogleCalendarEventField::startDate(newStart),
                                        GoogleCalendarEventField::attendeeResponseStatus(ResponseStatus::accepted)}));
    EXPECT_EQ(lastIfMatch(), etag);
    const QJsonObject patch = lastPatch();
    EXPECT_EQ(patch.value("summary").toString(), "Planning");
    EXPECT_EQ(patch.value("start").toObject().value("timeZone").toString(), "Europe/Berlin");
    // Compared as a point in time, not as text, so the offset in which the patch writes the start
    // does not matter.
    EXPECT_EQ(EventUtils::serviceDate(patch.value("start").toObject(), QTimeZone::utc()), newStart);
    const QJsonArray attendees = patch.value("attendees").toArray();
    // A patch replaces an array as a whole, so the other guest's entry has to travel along with
    // the changed one. The size is asserted because the next lines index the array.
    ASSERT_EQ(attendees.size(), 2);
    EXPECT_EQ(attendees[0].toObject().value("responseStatus").toString(), "accepted");
    EXPECT_EQ(attendees[1].toObject().value("responseStatus").toString(), "accepted");

    // No fetch runs after the update, so these values show that updateCalendarEvent itself brought
    // the shared list up to date.
    const Event changed = local(QStringLiteral("t1"));
    EXPECT_EQ(changed.title, "Planning");
    EXPECT_EQ(changed.startDate, newStart);
    EXPECT_EQ(changed.attendees[1].status, ResponseStatus::accepted);
}

TEST_F(EventChangeTest, anAllDayEventStaysAllDayWhenMoved)
{
    // Berlin has no clock change between 12 and 14 March 2026, so 86400 seconds is exactly one
    // calendar day.
    const Date start = local(QStringLiteral("d1")).startDate.addingTimeInterval(86400);
    const Date end = local(QStringLiteral("d1")).endDate.addingTimeInterval(86400);
    await(manager->updateCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("d1"),
                                       {GoogleCalendarEventField::startDate(start), GoogleCalendarEventField::endDate(end)}));
    const QJsonObject patch = lastPatch();
    // The whole object is compared, so a dateTime or timeZone next to the date would fail the test
    // too.
    EXPECT_EQ(patch.value("start").toObject(), (QJsonObject{{"date", "2026-03-13"}}));
    EXPECT_EQ(patch.value("end").toObject(), (QJsonObject{{"date", "2026-03-14"}}));
    EXPECT_EQ(local(QStringLiteral("d1")).startDate, start);
}

TEST_F(EventChangeTest, aReplyOfNoneIsNeverSent)
{
    await(manager->updateCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"),
                                       {GoogleCalendarEventField::attendeeResponseStatus(ResponseStatus::none)}));
    // Holds for a PATCH without attendees as well as for no PATCH at all; the two checks below
    // make sure that the reply is unchanged at the server and locally.
    EXPECT_FALSE(lastPatch().contains("attendees"));
    EXPECT_EQ(server.event(ada, QStringLiteral("primary"), QStringLiteral("t1")).value("attendees").toArray()[1].toObject().value("responseStatus").toString(),
              "needsAction");
    EXPECT_EQ(local(QStringLiteral("t1")).attendees[1].status, ResponseStatus::needsAction);
}

TEST_F(EventChangeTest, aRefusedUpdateLeavesTheLocalCopyAsItWas)
{
    const Event before = local(QStringLiteral("t1"));
    // One failure is armed per pass. All passes compare with the same copy taken before the loop,
    // so a change left behind by one refusal would also show in the next pass.
    for (const int status : {412, 500, 403}) {
        SCOPED_TRACE(status);
        server.failNext("PATCH", "/events/t1", status, "refused");
        EXPECT_THROW(await(manager->updateCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"),
                                                        {GoogleCalendarEventField::summary(QStringLiteral("Lost"))})),
                     GoogleCalendarError);
        EXPECT_EQ(local(QStringLiteral("t1")), before);
    }
    EXPECT_EQ(server.event(ada, QStringLiteral("primary"), QStringLiteral("t1")).value("summary").toString(), "Meeting");

    // A version changed elsewhere since it was read: its old ETag is refused.
    const auto stale = errorOf<GoogleCalendarError>(manager->patchCalendarEvent(
        ada, QStringLiteral("primary"), QStringLiteral("t1"), QJsonObject{{"summary", "Lost"}}, QStringLiteral("\"etag-0\"")));
    // Stops here when errorOf returned nothing, because the next line dereferences the optional.
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->httpStatus(), 412);
    EXPECT_EQ(server.event(ada, QStringLiteral("primary"), QStringLiteral("t1")).value("summary").toString(), "Meeting");
}

TEST_F(EventChangeTest, aDeleteRemovesTheLocalCopyOnlyOnceTheServiceConfirmed)
{
    server.failNext("DELETE", "/events/t1", 500, "backendError");
    EXPECT_THROW(await(manager->deleteCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"), QStringLiteral("none"))),
                 GoogleCalendarError);
    EXPECT_TRUE(SharedKey::allEvents().value().contains(GoogleKeys::qualified(ada, QStringLiteral("t1"))));

    // A 404 counts as a failure and keeps the local copy, unlike the 410 further down, which
    // counts as deleted.
    server.failNext("DELETE", "/events/t1", 404, "notFound");
    EXPECT_THROW(await(manager->deleteCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"), QStringLiteral("none"))),
                 GoogleCalendarError);
    EXPECT_TRUE(SharedKey::allEvents().value().contains(GoogleKeys::qualified(ada, QStringLiteral("t1"))));

    await(manager->deleteCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"), QStringLiteral("none")));
    EXPECT_FALSE(SharedKey::allEvents().value().contains(GoogleKeys::qualified(ada, QStringLiteral("t1"))));
    EXPECT_FALSE(server.hasEvent(ada, QStringLiteral("primary"), QStringLiteral("t1")));
    // The last argument of the delete call reaches the service as the sendUpdates parameter.
    EXPECT_EQ(server.requests().last().params.find("sendUpdates")->second, "none");

    // Gone at the service already (410): that is what was asked for.
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) { events.set(Event{.id = GoogleKeys::qualified(ada, "t1")}); });
    // No failure is armed here: the delete above already took t1 off the server, and only the
    // local copy was put back.
    await(manager->deleteCalendarEvent(ada, QStringLiteral("primary"), QStringLiteral("t1"), QStringLiteral("none")));
    EXPECT_FALSE(SharedKey::allEvents().value().contains(GoogleKeys::qualified(ada, QStringLiteral("t1"))));

    // This address was never connected. The manager reports that as a GoogleAccountError, not as
    // the GoogleCalendarError of a refused request.
    const auto unknown = errorOf<GoogleAccountError>(
        manager->deleteCalendarEvent(QStringLiteral("zed@x.org"), QStringLiteral("primary"), QStringLiteral("d1"), QStringLiteral("none")));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->errorCase(), GoogleAccountError::Case::accountNotFound);
}

} // namespace
