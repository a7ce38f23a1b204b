// The event editor on an event of an online account, against the loopback
// fake of the calendar service.
#include "EventTestSupport.h"

#include "GoogleCalendar/GoogleTestSupport.h"

#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleKeys.h"

#include <QJsonDocument>

using namespace EventTest;

namespace {

const QString ada = QStringLiteral("ada@x.org");

// Runs the editor on events of the account `ada`, with a GoogleCalendarControl that reaches the
// fixture's fake server. The tests look at three places: the requests the server received, the
// event it holds afterwards, and the app's own copy in the shared events.
class GoogleEventEditorTest : public GoogleTest::GoogleFixture {
protected:
    void SetUp() override
    {
        GoogleFixture::SetUp();
        manager = makeManager();
        connect(*manager, ada, QStringLiteral("tok-a"));
        // One hour long, 09:00 to 10:00 in UTC; the start time test counts on that length.
        QJsonObject timed = GoogleTest::timedEvent(QStringLiteral("t1"), QStringLiteral("2026-03-10T10:00:00+01:00"),
                                                   QStringLiteral("2026-03-10T11:00:00+01:00"));
        timed.insert(QStringLiteral("location"), QStringLiteral("Room 1"));
        // The user's own entry is the second one and marked as self. Tests find it by index, so
        // the order of the two must stay.
        timed.insert(QStringLiteral("attendees"),
                     QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("other@x.org")},
                                            {QStringLiteral("responseStatus"), QStringLiteral("accepted")}},
                                QJsonObject{{QStringLiteral("email"), ada}, {QStringLiteral("self"), true},
                                            {QStringLiteral("responseStatus"), QStringLiteral("needsAction")}}});
        server.addEvent(ada, QStringLiteral("primary"), timed);
        server.addCalendar(ada, GoogleTest::calendarEntry(QStringLiteral("primary"), QStringLiteral("Mine")));
        // Fills the shared events that local() reads, so the event and its calendar must be on the
        // server by now.
        publishMonth(*manager, ada);
        // The control gets the fixture's `tasks`, which is how TearDown can wait for the work it
        // leaves running.
        control = std::make_shared<GoogleCalendarControl>(manager, tasks);
    }
    void TearDown() override
    {
        // The refetch after an update runs on; it must end before the fake goes.
        EXPECT_TRUE(tasks->drain(10000));
        clearWarnings();
        GoogleFixture::TearDown();
    }

    Event local(const QString& id = QStringLiteral("t1")) const
    {
        // The shared events use an id made of account and service id. The result is dereferenced
        // at once, so the event must have been published before.
        return *SharedKey::allEvents().value().byId(GoogleKeys::qualified(ada, id));
    }
    std::unique_ptr<Store> editor(const Event& event)
    {
        auto c = control;
        return std::make_unique<Store>(F::State(event),
                                       [c](arch::DependencyValues& d) { d.set<GoogleCalendarControlProvider>(c); });
    }
    // Bodies of the PATCH requests since the start of the test, in the order of the server's
    // record: a second edit is at index 1.
    QList<QJsonObject> patches() const
    {
        QList<QJsonObject> result;
        for (const auto& request : server.requests())
            if (request.method == "PATCH")
                result << QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        return result;
    }
    std::optional<FakeGoogleCalendarServer::Request> lastDelete() const
    {
        // Kept in a local variable so that both iterators belong to the same list.
        const auto requests = server.requests();
        // Goes from the newest request back, so a refused delete earlier in the test does not hide
        // the latest one.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == "DELETE")
                return *it;
        return std::nullopt;
    }

    // Time on this clock passes only when a test moves it, so a typing pause ends exactly at
    // advance().
    std::shared_ptr<arch::TestClock> clock()
    {
        return std::static_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>());
    }

    std::shared_ptr<GoogleAccountManager> manager;
    std::shared_ptr<arch::BackgroundTasks> tasks = std::make_shared<arch::BackgroundTasks>();
    std::shared_ptr<GoogleCalendarControl> control;
};

TEST_F(GoogleEventEditorTest, ARenameSendsOnlyTheSummaryAndNotesOnlyTheDescription)
{
    auto store = editor(local());
    store->send(F::UpdateEventTitle{QStringLiteral("Planning")}, [](F::State& s) { s.event.title = "Planning"; });
    // Lets the first write end before the second starts, which fixes the order of the two requests
    // checked below.
    store->finish();
    store->send(F::UpdateEventNotes{QStringLiteral("Bring slides")}, [](F::State& s) { s.event.notes = "Bring slides"; });
    store->finish();
    const QList<QJsonObject> sent = patches();
    ASSERT_EQ(sent.size(), 2);
    // Comparing the complete key list proves that no untouched field is sent along.
    EXPECT_EQ(sent[0].keys(), QStringList{"summary"});
    EXPECT_EQ(sent[0].value("summary").toString(), "Planning");
    EXPECT_EQ(sent[1].keys(), QStringList{"description"});
    EXPECT_EQ(server.event(ada, "primary", "t1").value("summary").toString(), "Planning");
    EXPECT_EQ(server.event(ada, "primary", "t1").value("description").toString(), "Bring slides");
    EXPECT_EQ(local().title, "Planning");
}

TEST_F(GoogleEventEditorTest, TypedTitleAndNotesAreWrittenOnceTypingPausesWithTheLastText)
{
    auto store = editor(local());
    store->send(F::SetFocusedField{EditorField::title}, [](F::State& s) { s.focusedField = EditorField::title; });
    for (const QString& typed : {QStringLiteral("P"), QStringLiteral("Pla"), QStringLiteral("Planning")})
        store->send(VEL_BINDING(F::State, event.title, typed), [typed](F::State& s) { s.event.title = typed; });
    // Gives work that is already queued the chance to run, so a write made too early would show up
    // in the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(patches().isEmpty()) << "not per keystroke";
    // The three inputs came without a pause between them, so this one pause must yield a single
    // request with "Planning", not one each for "P" and "Pla".
    clock()->advance(F::typingPause);
    store->finish();
    ASSERT_EQ(patches().size(), 1);
    EXPECT_EQ(patches()[0].keys(), QStringList{"summary"});
    EXPECT_EQ(patches()[0].value("summary").toString(), "Planning");

    store->send(F::SetFocusedField{EditorField::notes}, [](F::State& s) { s.focusedField = EditorField::notes; });
    store->send(VEL_BINDING(F::State, event.notes, QStringLiteral("Bring slides")),
                [](F::State& s) { s.event.notes = "Bring slides"; });
    clock()->advance(F::typingPause);
    store->finish();
    ASSERT_EQ(patches().size(), 2);
    // The title was written before and must not travel again with the notes.
    EXPECT_EQ(patches()[1].keys(), QStringList{"description"});
    EXPECT_EQ(server.event(ada, "primary", "t1").value("summary").toString(), "Planning");
    EXPECT_EQ(server.event(ada, "primary", "t1").value("description").toString(), "Bring slides");
}

TEST_F(GoogleEventEditorTest, TheLastTypedTitleIsWrittenEvenWhenTheEditorClosesBeforeThePause)
{
    {
        // The inner scope destroys the store while the typing pause is still running, as happens
        // when the editor is closed.
        auto store = editor(local());
        store->send(F::SetFocusedField{EditorField::title}, [](F::State& s) { s.focusedField = EditorField::title; });
        store->send(VEL_BINDING(F::State, event.title, QStringLiteral("Gone")), [](F::State& s) { s.event.title = "Gone"; });
        // The pending write is left open on purpose; without this call the store would report it
        // as an unfinished effect.
        store->skipInFlightEffects();
    }
    // The pause ends only after the store is gone, so the write must not depend on the store being
    // alive.
    clock()->advance(F::typingPause);
    // There is no store left to call finish() on, so the server's record is polled.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return patches().size() == 1; }, 5000));
    EXPECT_EQ(patches()[0].value("summary").toString(), "Gone");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.event(ada, "primary", "t1").value("summary").toString() == "Gone"; }, 5000));
    // The client takes the answer and starts its refetch, which the fixture's end waits for;
    // ending before the answer would leave the refetch to run on after the fake.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return local().title == "Gone"; }, 5000));
}

TEST_F(GoogleEventEditorTest, APickedStartTimeSendsBothDatesKeepingTheLength)
{
    const Event event = local();
    auto store = editor(event);
    // The pick sets off further actions that this test does not list, so the store must not insist
    // on each of them.
    store->setExhaustive(false);
    store->send(F::SetFocusedField{EditorField::startTime}, [](F::State& s) { s.focusedField = EditorField::startTime; });
    // Two and a half hours later: a start of 10:00 at +01:00 becomes 12:30, and the end moves from
    // 11:00 to 13:30.
    const Date picked = event.startDate.addingTimeInterval(2 * 3600 + 1800);
    store->send(F::TimeSelected{picked}, [&](F::State& s) {
        s.event.startDate = picked;
        s.event.endDate = picked.addingTimeInterval(3600);
        s.focusedField.reset();
    });
    // Drops the follow-up actions; finish() then waits for the write itself.
    store->skipReceivedActions();
    store->finish();
    ASSERT_EQ(patches().size(), 1);
    const QJsonObject patch = patches()[0];
    // Parsed back into a Date and compared as a point in time, so the offset used in the text does
    // not matter.
    EXPECT_EQ(EventUtils::serviceDate(patch.value("start").toObject(), QTimeZone::utc()), picked);
    EXPECT_EQ(EventUtils::serviceDate(patch.value("end").toObject(), QTimeZone::utc()), picked.addingTimeInterval(3600));
    EXPECT_EQ(local().startDate, picked);
}

TEST_F(GoogleEventEditorTest, RepliesReachTheAccountsOwnAttendeeEntry)
{
    for (const auto& [status, text] : {std::pair{ResponseStatus::accepted, "accepted"},
                                       std::pair{ResponseStatus::declined, "declined"},
                                       std::pair{ResponseStatus::tentative, "tentative"}}) {
        SCOPED_TRACE(text);
        // Each round starts a new store from the app's copy, read again after the reply before it.
        auto store = editor(local());
        // A plain variable for the lambda to capture, as compilers differ on capturing structured
        // bindings.
        const ResponseStatus reply = status;
        store->send(F::UpdateResponseStatus{status}, [&](F::State& s) { s.event.attendees[1].status = reply; });
        store->finish();
        const QJsonArray attendees = server.event(ada, "primary", "t1").value("attendees").toArray();
        EXPECT_EQ(attendees[1].toObject().value("responseStatus").toString(), text);
        // The other attendee's answer has to stay as it was in each round, although it sits in the
        // same array.
        EXPECT_EQ(attendees[0].toObject().value("responseStatus").toString(), "accepted");
    }
}

TEST_F(GoogleEventEditorTest, AReplyIsSentEvenWhenTheCopyLacksTheUsersEntry)
{
    Event event = local();
    // With no attendee marked as self there is no entry the editor could change, so the reply
    // below is sent without a change lambda. It must still reach the user's entry on the server.
    for (Participant& attendee : event.attendees)
        attendee.isSelf = false;
    auto store = editor(event);
    store->send(F::UpdateResponseStatus{ResponseStatus::tentative});
    store->finish();
    EXPECT_EQ(server.event(ada, "primary", "t1").value("attendees").toArray()[1].toObject().value("responseStatus").toString(),
              "tentative");
}

TEST_F(GoogleEventEditorTest, ARefusedTitleIsLoggedAndShownWhileTheEditorKeepsTheNewTitle)
{
    // Makes the next PATCH of t1 fail with status 500; the editor's write below is the one that
    // meets it.
    server.failNext("PATCH", "/events/t1", 500, "down");
    auto store = editor(local());
    // The title enters the state as soon as it is sent and is not rolled back: the editor keeps
    // "Lost" while the server still has "Meeting".
    store->send(F::UpdateEventTitle{QStringLiteral("Lost")}, [](F::State& s) { s.event.title = "Lost"; });
    store->finish();
    EXPECT_EQ(warningTitle(), "Error updating event title.");
    EXPECT_EQ(server.event(ada, "primary", "t1").value("summary").toString(), "Meeting");
}

TEST_F(GoogleEventEditorTest, AChosenLocationIsWrittenToTheAccountAndClearingRemovesIt)
{
    auto store = editor(local());
    store->send(F::SetFocusedField{EditorField::location}, [](F::State& s) {
        s.focusedField = EditorField::location;
        s.locationSuggestionListState = LocationSuggestionListFeature::State{};
    });
    // Choosing a place changes no state yet; the event, the list and the focus change with
    // LocationWritten, received next.
    store->send(F::LocationSuggestionListAction{
        LocationSuggestionListFeature::LocationSelected{StructuredLocation::withTitle(QStringLiteral("Elsewhere"))}});
    store->receive(F::LocationWritten{StructuredLocation::withTitle(QStringLiteral("Elsewhere"))}, [](F::State& s) {
        s.event.location = "Elsewhere";
        s.locationSuggestionListState.reset();
        s.focusedField.reset();
    });
    // This action arrives for an online event too but adds no request: the count below is still
    // one.
    store->receive(F::SaveAppleCalendarEvent{});
    store->receive(F::UpdateLocationString{}, [](F::State& s) { s.locationString = "Elsewhere"; });
    store->finish();
    ASSERT_EQ(patches().size(), 1);
    EXPECT_EQ(patches()[0].keys(), QStringList{"location"});
    EXPECT_EQ(server.event(ada, "primary", "t1").value("location").toString(), "Elsewhere");

    store->send(F::ClearLocationButtonTapped{});
    // Clearing empties the event's location and the field's text in one step, so no
    // UpdateLocationString follows as it did after the choice.
    store->receive(F::LocationWritten{std::nullopt}, [](F::State& s) {
        s.event.location.reset();
        s.locationString.clear();
    });
    store->receive(F::SaveAppleCalendarEvent{});
    store->finish();
    ASSERT_EQ(patches().size(), 2);
    // toString() gives an empty string for a missing key as well, so the check accepts both a
    // removed and an emptied location.
    EXPECT_EQ(server.event(ada, "primary", "t1").value("location").toString(), "");
}

TEST_F(GoogleEventEditorTest, ARefusedLocationWarnsAndLeavesTheEventAsItWas)
{
    server.failNext("PATCH", "/events/t1", 500, "down");
    auto store = editor(local());
    // Unlike a title, a location reaches the state only after the write. On a refusal no
    // LocationWritten arrives, so both the editor and the server keep "Room 1".
    store->send(F::LocationSuggestionListAction{
        LocationSuggestionListFeature::LocationSelected{StructuredLocation::withTitle(QStringLiteral("Elsewhere"))}});
    store->finish();
    EXPECT_EQ(warningTitle(), "Error updating event location.");
    EXPECT_EQ(store->state().event.location, "Room 1");
    EXPECT_EQ(server.event(ada, "primary", "t1").value("location").toString(), "Room 1");
}

TEST_F(GoogleEventEditorTest, ACalendarChangeSendsNothing)
{
    auto store = editor(local());
    // The banner lives in shared state, so the expected change is made through SharedKey and not
    // on the State argument, which stays untouched.
    store->send(F::CalendarSelected{QStringLiteral("home")}, [](F::State&) {
        SharedKey::warning().withLock([](std::optional<Warning>& w) {
            w = Warning{std::nullopt, LocalizedText("Error updating event calendar."), WarningType::error};
        });
    });
    store->finish();
    EXPECT_TRUE(patches().isEmpty());
    // The event keeps its calendar, since the choice of "home" was turned down with the warning
    // above.
    EXPECT_EQ(store->state().event.calendarID, local().calendarID);
}

TEST_F(GoogleEventEditorTest, DeletingSendsNoNoticesAndClosesTheEditorOnlyOnceTheServiceTookIt)
{
    const Event event = local();
    // The event is selected first so that closing can be seen: EventDeleted empties this list.
    SharedKey::selectedEvents().set({event.id});
    {
        // The first attempt is refused. No EventDeleted is expected, so the selection stays and
        // the event is still on the server.
        server.failNext("DELETE", "/events/t1", 500, "down");
        auto store = editor(event);
        store->send(F::DeleteButtonTapped{});
        store->finish();
        EXPECT_EQ(warningTitle(), "Error deleting event.");
        EXPECT_EQ(SharedKey::selectedEvents().value(), QStringList{event.id});
        EXPECT_TRUE(server.hasEvent(ada, "primary", "t1"));
    }
    auto store = editor(event);
    store->send(F::DeleteButtonTapped{});
    store->receive(F::EventDeleted{}, [](F::State& s) { s.selectedEvents.set({}); });
    store->finish();
    const auto request = lastDelete();
    ASSERT_TRUE(request);
    EXPECT_NE(request->path.find("/events/t1"), std::string::npos);
    // Exactly one such parameter, which also makes sure that find() on the next line has an entry
    // to point at.
    ASSERT_EQ(request->params.count("sendUpdates"), 1u);
    EXPECT_EQ(request->params.find("sendUpdates")->second, "none");
    EXPECT_FALSE(server.hasEvent(ada, "primary", "t1"));
    // The event must leave the app's shared list too, not just the server.
    EXPECT_FALSE(SharedKey::allEvents().value().byId(event.id));
}

TEST_F(GoogleEventEditorTest, DeletingOneOccurrenceUsesTheInstanceAndNoNotices)
{
    // A single occurrence has an id of its own, s1_20260311, and names its series in
    // recurringEventId.
    QJsonObject instance = GoogleTest::timedEvent(QStringLiteral("s1_20260311"), QStringLiteral("2026-03-11T09:00:00+01:00"),
                                                  QStringLiteral("2026-03-11T09:30:00+01:00"), QStringLiteral("Standup"));
    instance.insert(QStringLiteral("recurringEventId"), QStringLiteral("s1"));
    server.addEvent(ada, QStringLiteral("primary"), instance);
    // The month was published in SetUp before this instance existed, so it is published again for
    // local() to find it.
    publishMonth(*manager, ada);
    const Event occurrence = local(QStringLiteral("s1_20260311"));
    SharedKey::selectedEvents().set({occurrence.id});
    auto store = editor(occurrence);
    store->send(F::DeleteRecurringButtonTapped{RecurringDeletionOption::thisEvent});
    store->receive(F::EventDeleted{}, [](F::State& s) { s.selectedEvents.set({}); });
    store->finish();
    const auto request = lastDelete();
    ASSERT_TRUE(request);
    // The path must carry the instance's id; with s1 alone the request would be aimed at the whole
    // series.
    EXPECT_NE(request->path.find("/events/s1_20260311"), std::string::npos);
    EXPECT_EQ(request->params.find("sendUpdates")->second, "none");
    // An event outside the series has to survive the deletion.
    EXPECT_TRUE(server.hasEvent(ada, "primary", "t1"));
}

} // namespace
