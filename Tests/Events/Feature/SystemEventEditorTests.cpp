// The event editor on an event of the system calendar store (a vdir folder):
// each edit reaches the store's file, refused edits warn and keep the state.
#include "EventTestSupport.h"

#include <QFile>

using namespace EventTest;

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString meetingID = QStringLiteral("home/m");
const QString weeklyID = QStringLiteral("home/w");

class SystemEventEditorTest : public SystemFixture {
protected:
    std::shared_ptr<arch::TestClock> clock()
    {
        return std::static_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>());
    }
};

TEST_F(SystemEventEditorTest, EachSubmittedFieldIsWrittenToTheStore)
{
    writeMeeting();
    const Event event = entry(meetingID, at(3, 20, 12));
    auto store = editor(event);

    store->send(F::UpdateEventTitle{QStringLiteral("Planning")}, [](F::State& s) { s.event.title = "Planning"; });
    store->send(F::UpdateEventNotes{QStringLiteral("New agenda")}, [](F::State& s) { s.event.notes = "New agenda"; });
    store->send(F::UpdateEventTimes{at(3, 20, 14), at(3, 20, 15, 30)}, [](F::State& s) {
        s.event.startDate = at(3, 20, 14);
        s.event.endDate = at(3, 20, 15, 30);
    });
    store->finish();
    const std::optional<SystemEvent> saved = stored(meetingID, at(3, 20, 12));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, "Planning");
    EXPECT_EQ(saved->notes.value_or(QString()), "New agenda");
    EXPECT_EQ(text(saved->startDate), "2026-03-20 14:00");
    EXPECT_EQ(text(saved->endDate), "2026-03-20 15:30");
    EXPECT_EQ(saved->locationTitle.value_or(QString()), "Room 1");
    // The shared event file follows the store.
    ASSERT_EQ(entriesOf(meetingID).size(), 1);
    EXPECT_EQ(entriesOf(meetingID)[0].title, "Planning");
    EXPECT_EQ(entriesOf(meetingID)[0].id, event.id);
}

TEST_F(SystemEventEditorTest, APickedStartTimeMovesTheEventAndKeepsItsLengthAPickedEndTimeOnlyTheEnd)
{
    writeMeeting();
    auto store = editor(entry(meetingID, at(3, 20, 12)));
    store->send(F::SetFocusedField{EditorField::startTime}, [](F::State& s) { s.focusedField = EditorField::startTime; });
    store->send(F::TimeSelected{at(3, 20, 14, 15)}, [](F::State& s) {
        s.event.startDate = at(3, 20, 14, 15);
        s.event.endDate = at(3, 20, 15, 15);
        s.focusedField.reset();
    });
    store->receive(F::UpdateEventFields{});
    store->receive(F::UpdateLocationString{}, [](F::State& s) { s.locationString = "Room 1"; });
    store->receive(F::UpdateVideoCall{});
    store->send(F::SetFocusedField{EditorField::endTime}, [](F::State& s) { s.focusedField = EditorField::endTime; });
    // An end before the start is stored as picked.
    store->send(F::TimeSelected{at(3, 20, 13)}, [](F::State& s) {
        s.event.endDate = at(3, 20, 13);
        s.focusedField.reset();
    });
    store->receive(F::UpdateEventFields{});
    store->receive(F::UpdateLocationString{});
    store->receive(F::UpdateVideoCall{});
    store->finish();
    const std::optional<SystemEvent> saved = stored(meetingID, at(3, 20, 12));
    ASSERT_TRUE(saved);
    EXPECT_EQ(text(saved->startDate), "2026-03-20 14:15");
    // The store keeps an end no earlier than the start.
    EXPECT_EQ(text(saved->endDate), "2026-03-20 14:15");
}

TEST_F(SystemEventEditorTest, APickedDayIsTakenWholeAcrossMonthEnds)
{
    struct Case {
        Date picked;
        const char* start;
        const char* end;
    };
    // From 20 March: a day of another month moves the event into that month.
    const Case cases[] = {
        {at(3, 5, 0), "2026-03-05 10:00", "2026-03-05 11:00"},
        {at(2, 28, 18), "2026-02-28 10:00", "2026-02-28 11:00"},
        {at(4, 30, 7), "2026-04-30 10:00", "2026-04-30 11:00"},
        {at(5, 31, 23), "2026-05-31 10:00", "2026-05-31 11:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        writeMeeting();
        SharedKey::allEvents().set({});
        auto store = editor(entry(meetingID, at(3, 20, 12)));
        const QDateTime local = QDateTime::fromString(QString::fromLatin1(c.start), QStringLiteral("yyyy-MM-dd HH:mm"));
        const Date start = Date::fromQDateTime(QDateTime(local.date(), local.time(), newYork()));
        store->send(F::DatePickerAction{DatePickerFeature::DateSelected{c.picked}}, [&](F::State& s) {
            s.datePickerState.selectedDate = c.picked;
            s.event.startDate = start;
            s.event.endDate = start.addingTimeInterval(3600);
        });
        store->finish();
        const std::optional<SystemEvent> saved = stored(meetingID, start);
        ASSERT_TRUE(saved);
        EXPECT_EQ(text(saved->startDate), c.start);
        EXPECT_EQ(text(saved->endDate), c.end);
        EXPECT_FALSE(stored(meetingID, at(3, 20, 12)));
    }
}

TEST_F(SystemEventEditorTest, ADayPickAcrossADaylightSavingChangeKeepsTheTimesOfDay)
{
    writeMeeting();
    // 8 March 2026 is the spring-forward day in New York.
    const auto moved = F::movedToDay(entry(meetingID, at(3, 20, 12)), at(3, 7, 12), newYork());
    ASSERT_TRUE(moved);
    EXPECT_EQ(text(moved->first), "2026-03-07 10:00");
    EXPECT_EQ(text(moved->second), "2026-03-07 11:00");
}

TEST_F(SystemEventEditorTest, TypingInTheTitleIsWrittenOnceTypingPausesWithTheLastText)
{
    writeMeeting();
    auto store = editor(entry(meetingID, at(3, 20, 12)));
    store->send(F::SetFocusedField{EditorField::title}, [](F::State& s) { s.focusedField = EditorField::title; });
    for (const QString& typed : {QStringLiteral("P"), QStringLiteral("Pl"), QStringLiteral("Plan")})
        store->send(VEL_BINDING(F::State, event.title, typed), [typed](F::State& s) { s.event.title = typed; });
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(meetingID, at(3, 20, 12))->title, "Meeting"); // not per keystroke
    clock()->advance(F::typingPause);
    store->receive(F::SaveAppleCalendarEvent{});
    store->finish();
    EXPECT_EQ(stored(meetingID, at(3, 20, 12))->title, "Plan");
}

TEST_F(SystemEventEditorTest, TheLastTypedTitleIsWrittenEvenWhenTheEditorClosesBeforeThePause)
{
    writeMeeting();
    {
        auto store = editor(entry(meetingID, at(3, 20, 12)));
        store->send(F::SetFocusedField{EditorField::title}, [](F::State& s) { s.focusedField = EditorField::title; });
        store->send(VEL_BINDING(F::State, event.title, QStringLiteral("Gone")), [](F::State& s) { s.event.title = "Gone"; });
        store->skipInFlightEffects();
    }
    clock()->advance(F::typingPause);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored(meetingID, at(3, 20, 12))->title == "Gone"; }, 3000));
}

TEST_F(SystemEventEditorTest, SavesOfOneEventLandInTheOrderOfTheEdits)
{
    writeMeeting();
    auto store = editor(entry(meetingID, at(3, 20, 12)));
    store->setExhaustive(false);
    for (int i = 1; i <= 6; ++i) {
        const QString title = QStringLiteral("Title %1").arg(i);
        const QString notes = QStringLiteral("Notes %1").arg(i);
        store->send(F::UpdateEventTitle{title}, [&](F::State& s) { s.event.title = title; });
        store->send(F::UpdateEventNotes{notes}, [&](F::State& s) { s.event.notes = notes; });
    }
    // The later writes wait for the earlier ones.
    EXPECT_GT(EventCalendarWrites::queue().waiting(store->state().event.id), 0);
    store->finish();
    const std::optional<SystemEvent> saved = stored(meetingID, at(3, 20, 12));
    EXPECT_EQ(saved->title, "Title 6");
    EXPECT_EQ(saved->notes.value_or(QString()), "Notes 6");
}

TEST_F(SystemEventEditorTest, TheLinkIsWrittenAsTheEventsURLAndTextThatIsNoURLRemovesIt)
{
    writeMeeting();
    auto store = editor(entry(meetingID, at(3, 20, 12)));
    store->send(F::SetFocusedField{EditorField::link}, [](F::State& s) { s.focusedField = EditorField::link; });
    struct Case {
        QString typed;
        std::optional<QUrl> url;
        std::optional<QString> icon;
    };
    const QString link = QStringLiteral("https://us02web.zoom.us/j/123");
    for (const Case& c : {Case{link, QUrl(link), QStringLiteral("zoom.icon")}, Case{QStringLiteral("not a link"), {}, {}},
                          Case{link, QUrl(link), QStringLiteral("zoom.icon")}, Case{QString(), {}, {}}}) {
        SCOPED_TRACE(c.typed.toStdString());
        store->send(VEL_BINDING(F::State, urlString, c.typed), [&](F::State& s) {
            s.urlString = c.typed;
            s.event.url = c.url;
        });
        clock()->advance(F::typingPause);
        store->receive(F::SaveAppleCalendarEvent{});
        store->finish();
        EXPECT_EQ(stored(meetingID, at(3, 20, 12))->url, c.url);
        // Submitting shows the link that was written, with its platform.
        store->send(F::UpdateVideoCall{}, [&](F::State& s) {
            s.urlString = c.url ? c.url->toString() : QString();
            s.imageOnUrlField = c.icon;
        });
    }
}

TEST_F(SystemEventEditorTest, AChosenLocationIsWrittenBeforeTheEditorShowsItAndClearingRemovesIt)
{
    writeMeeting();
    auto store = editor(entry(meetingID, at(3, 20, 12)));
    store->send(F::SetFocusedField{EditorField::location}, [](F::State& s) {
        s.focusedField = EditorField::location;
        s.locationSuggestionListState = LocationSuggestionListFeature::State{};
    });
    const StructuredLocation place = StructuredLocation::withMapItem(MapItem{QStringLiteral("Town Hall"), {52.5, 13.4}});
    store->send(F::LocationSuggestionListAction{LocationSuggestionListFeature::LocationSelected{place}});
    store->receive(F::LocationWritten{place}, [](F::State& s) {
        s.event.location = "Town Hall";
        s.locationSuggestionListState.reset();
        s.focusedField.reset();
    });
    store->receive(F::SaveAppleCalendarEvent{});
    store->receive(F::UpdateLocationString{}, [](F::State& s) { s.locationString = "Town Hall"; });
    store->finish();
    EXPECT_EQ(stored(meetingID, at(3, 20, 12))->locationTitle.value_or(QString()), "Town Hall");

    store->send(F::ClearLocationButtonTapped{});
    store->receive(F::LocationWritten{std::nullopt}, [](F::State& s) {
        s.event.location.reset();
        s.locationString.clear();
    });
    store->receive(F::SaveAppleCalendarEvent{});
    store->finish();
    EXPECT_FALSE(stored(meetingID, at(3, 20, 12))->locationTitle.has_value());
}

TEST_F(SystemEventEditorTest, ARefusedLocationLeavesTheEditorAsItWas)
{
    writeMeeting();
    auto store = editor(entry(meetingID, at(3, 20, 12)));
    CalendarFixtures::writeFile(home + QStringLiteral("/readonly"), "");
    store->send(F::LocationSuggestionListAction{
        LocationSuggestionListFeature::LocationSelected{StructuredLocation::withTitle(QStringLiteral("Elsewhere"))}});
    store->finish();
    EXPECT_EQ(store->state().event.location, QStringLiteral("Room 1"));
    EXPECT_EQ(stored(meetingID, at(3, 20, 12))->locationTitle.value_or(QString()), "Room 1");
}

TEST_F(SystemEventEditorTest, TheCalendarChangesWithinTheSystemStoreAndIsRefusedAcrossSources)
{
    writeMeeting();
    const Event event = entry(meetingID, at(3, 20, 12));
    auto store = editor(event);
    store->send(F::CalendarSelected{QStringLiteral("work")});
    store->receive(F::CalendarMoved{QStringLiteral("work"), QStringLiteral("work/m")}, [](F::State& s) {
        s.event.calendarID = "work";
        s.event.eventID = "work/m";
    });
    store->finish();
    EXPECT_FALSE(stored(meetingID, at(3, 20, 12)));
    ASSERT_TRUE(stored(QStringLiteral("work/m"), at(3, 20, 12)));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/m.ics")));
    ASSERT_EQ(entriesOf(QStringLiteral("work/m")).size(), 1);
    EXPECT_EQ(entriesOf(QStringLiteral("work/m"))[0].id, event.id);
    EXPECT_TRUE(entriesOf(meetingID).isEmpty());

    // Later edits find the event in its new calendar.
    store->send(F::UpdateEventTitle{QStringLiteral("Moved")}, [](F::State& s) { s.event.title = "Moved"; });
    store->finish();
    EXPECT_EQ(stored(QStringLiteral("work/m"), at(3, 20, 12))->title, "Moved");

    // An online calendar: a warning, and the event stays where it is.
    store->send(F::CalendarSelected{QStringLiteral("a%40x.org/primary")}, [](F::State&) {
        SharedKey::warning().withLock([](std::optional<Warning>& w) {
            w = Warning{std::nullopt, LocalizedText("Error updating event calendar."), WarningType::error};
        });
    });
    store->finish();
    EXPECT_TRUE(stored(QStringLiteral("work/m"), at(3, 20, 12)));
}

TEST_F(SystemEventEditorTest, ACalendarTheStoreDoesNotHoldWarnsAndKeepsTheEvent)
{
    writeMeeting();
    auto store = editor(entry(meetingID, at(3, 20, 12)));
    store->send(F::CalendarSelected{QStringLiteral("gone")});
    store->finish();
    EXPECT_EQ(warningTitle(), "Error updating event calendar.");
    EXPECT_EQ(store->state().event.calendarID, "home");
    EXPECT_TRUE(stored(meetingID, at(3, 20, 12)));
}

TEST_F(SystemEventEditorTest, AReplyToASystemInvitationIsRefusedWithAWarning)
{
    writeMeeting();
    Event event = entry(meetingID, at(3, 20, 12));
    Participant me;
    me.email = QStringLiteral("mailto:me@x.org");
    me.isSelf = true;
    me.status = ResponseStatus::needsAction;
    event.attendees = {me};
    auto store = editor(event);
    store->send(F::UpdateResponseStatus{ResponseStatus::accepted}, [](F::State&) {
        SharedKey::warning().withLock([](std::optional<Warning>& w) {
            w = Warning{std::nullopt, LocalizedText("Error updating response status."), WarningType::error};
        });
    });
    store->finish();
    EXPECT_EQ(store->state().event.attendees[0].status, ResponseStatus::needsAction);
}

struct DeletionCase {
    const char* name;
    std::optional<RecurringDeletionOption> option;
    int deletedOccurrence; // 1-based, the one open in the editor
    QList<int> remaining;  // days of March (and April) left
};

class SeriesDeletionTest : public SystemEventEditorTest, public testing::WithParamInterface<DeletionCase> {};

TEST_P(SeriesDeletionTest, RemovesExactlyTheChosenOccurrencesFromTheStoreAndTheSharedFile)
{
    const DeletionCase c = GetParam();
    writeWeekly();
    const QList<Date> days = {at(3, 2, 12), at(3, 9, 12), at(3, 16, 12), at(3, 23, 12), at(3, 30, 12)};
    awaitTask(control->refreshEvents(days));
    ASSERT_EQ(entriesOf(weeklyID).size(), 5);
    const Event open = entry(weeklyID, days[c.deletedOccurrence - 1]);
    SharedKey::selectedEvents().set({open.id});
    auto store = editor(open);
    if (c.option)
        store->send(F::DeleteRecurringButtonTapped{*c.option});
    else
        store->send(F::DeleteButtonTapped{});
    store->receive(F::EventDeleted{}, [](F::State& s) { s.selectedEvents.set({}); });
    store->finish();

    QList<int> inStore, inFile;
    for (const Date& day : days)
        if (stored(weeklyID, day))
            inStore << day.toQDateTime(newYork()).date().day();
    for (const Event& e : SharedKey::allEvents().value())
        inFile << e.startDate.toQDateTime(newYork()).date().day();
    std::sort(inFile.begin(), inFile.end());
    EXPECT_EQ(inStore, c.remaining);
    EXPECT_EQ(inFile, c.remaining);
    // Reading the days again gives the same entries.
    awaitTask(control->refreshEvents(days));
    QList<int> reread;
    for (const Event& e : SharedKey::allEvents().value())
        reread << e.startDate.toQDateTime(newYork()).date().day();
    std::sort(reread.begin(), reread.end());
    EXPECT_EQ(reread, c.remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, SeriesDeletionTest,
    testing::Values(DeletionCase{"thisEvent", RecurringDeletionOption::thisEvent, 3, {2, 9, 23, 30}},
                    DeletionCase{"thisAndFollowing", RecurringDeletionOption::thisAndFollowing, 3, {2, 9}},
                    DeletionCase{"allEvents", RecurringDeletionOption::allEvents, 3, {}},
                    DeletionCase{"allEventsFromTheFirst", RecurringDeletionOption::allEvents, 1, {}},
                    DeletionCase{"plainDelete", std::nullopt, 2, {2, 16, 23, 30}}),
    [](const testing::TestParamInfo<DeletionCase>& info) { return std::string(info.param.name); });

TEST_F(SystemEventEditorTest, ARefusedDeleteWarnsAndKeepsTheEditorOpen)
{
    struct Case {
        std::optional<RecurringDeletionOption> option;
        const char* banner;
    };
    for (const Case& c : {Case{std::nullopt, "Error deleting event."},
                          Case{RecurringDeletionOption::allEvents, "Error deleting recurring event."}}) {
        SCOPED_TRACE(c.banner);
        writeWeekly();
        CalendarFixtures::writeFile(home + QStringLiteral("/readonly"), "");
        const Event open = entry(weeklyID, at(3, 9, 12));
        SharedKey::selectedEvents().set({open.id});
        auto store = editor(open);
        if (c.option)
            store->send(F::DeleteRecurringButtonTapped{*c.option});
        else
            store->send(F::DeleteButtonTapped{});
        store->finish();
        EXPECT_EQ(warningTitle(), c.banner);
        EXPECT_EQ(SharedKey::selectedEvents().value(), QStringList{open.id});
        EXPECT_TRUE(stored(weeklyID, at(3, 9, 12)));
        QFile::remove(home + QStringLiteral("/readonly"));
        SharedKey::warning().set(std::nullopt);
    }
}

TEST_F(SystemEventEditorTest, DeletingAnEventTheStoreNoLongerHoldsStillClosesTheEditor)
{
    writeMeeting();
    const Event open = entry(meetingID, at(3, 20, 12));
    QFile::remove(home + QStringLiteral("/m.ics"));
    SharedKey::selectedEvents().set({open.id});
    auto store = editor(open);
    store->send(F::DeleteButtonTapped{});
    store->receive(F::EventDeleted{}, [](F::State& s) { s.selectedEvents.set({}); });
    store->finish();
}

} // namespace
