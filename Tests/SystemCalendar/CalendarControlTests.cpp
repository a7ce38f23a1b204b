// The calendar control over a real vdir folder: days read into the shared
// event array, the store's change notification, and single-event changes
// mirrored in the array.
#include "CalendarFixtures.h"

#include "Data/Calendar/System/CalendarControl.h"
#include "Support/TestEnvironment.h"
#include "Platform/Settings/TypedSettings.h"
#include "Utilities/AwaitTask.h"

#include <QColor>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace CalendarFixtures;

namespace {

// Used for the store, the control and the helper dates alike. In March 2026 New York is at UTC-5
// until the 8th and at UTC-4 from then on, so 20260302T150000Z is 10:00 local time.
const QTimeZone newYork("America/New_York");

QByteArray single(const char* uid, const char* start, const char* end, const char* title = "Meeting")
{
    // The four values are substituted in one arg call, so a percent sign inside a title is not
    // taken for another placeholder. Times are inserted as given: a trailing Z makes them UTC.
    return ics(QStringLiteral("BEGIN:VEVENT\nUID:%1\nSUMMARY:%4\nDTSTART:%2\nDTEND:%3\nEND:VEVENT")
                   .arg(QString::fromLatin1(uid), QString::fromLatin1(start), QString::fromLatin1(end),
                        QString::fromLatin1(title)));
}

// Daily at 10:00 New York time, 2-4 March 2026.
const QByteArray dailySeries = ics(
    "BEGIN:VEVENT\nUID:daily\nSUMMARY:Daily\nDTSTART;TZID=America/New_York:20260302T100000\n"
    "DTEND;TZID=America/New_York:20260302T103000\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT");

Date day(int d, int hour = 12)
{
    // The default of noon keeps the instant well away from both midnights, so it names the same
    // date even if a zone offset shifts by an hour. For example, day(2) is 17:00 UTC on 2 March.
    return Date::fromQDateTime(QDateTime(QDate(2026, 3, d), QTime(hour, 0), newYork));
}

class CalendarControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = TestSupport::testRoot() + QStringLiteral("/calendars");
        calendar = makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
        store = std::make_shared<VdirCalendarStore>(root, newYork);
        // The prompt reads answer when it is called, not when it is created, so a test can still
        // change the answer after SetUp. The counter shows whether a later request asked again.
        control = std::make_shared<CalendarControl>(store, newYork, [this](QString) -> QCoro::Task<bool> {
            ++prompts;
            co_return answer;
        });
    }

    // Returns a copy of the array at this moment; a list taken before a change is therefore
    // unaffected by it and can be compared with a later one.
    QList<Event> cached() const { return SharedKey::allEvents().value().toList(); }
    QList<Event> cachedOf(const QString& eventID) const
    {
        QList<Event> result;
        for (const Event& e : cached())
            if (e.eventID == eventID)
                result << e;
        return result;
    }
    void refresh(QList<Date> days) { awaitTask(control->refreshEvents(days)); }

    QString root, calendar;
    std::shared_ptr<VdirCalendarStore> store;
    std::shared_ptr<CalendarControl> control;
    int prompts = 0;
    bool answer = true;
};

TEST_F(CalendarControlTest, ARefreshReadsTheDayAndLeavesOtherSourcesAlone)
{
    writeFile(calendar + QStringLiteral("/m.ics"), single("m", "20260302T150000Z", "20260302T160000Z"));
    Event google;
    google.id = QStringLiteral("g1");
    google.eventID = QStringLiteral("g1");
    google.source = CalendarSource::googleCalendar(QStringLiteral("a@example.com"));
    google.startDate = day(2);
    google.endDate = day(2, 13);
    // Placed in the array before the refresh and on the same day as the file's event, so a refresh
    // that cleared the whole day would remove it and fail the count of two.
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& a) { a.appendIfAbsent(google); });

    refresh({day(2)});
    ASSERT_EQ(cached().size(), 2);
    const QList<Event> mine = cachedOf(QStringLiteral("home/m"));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].title, QStringLiteral("Meeting"));
    EXPECT_TRUE(mine[0].source.isAppleCalendar());
    EXPECT_EQ(mine[0].calendarID, QStringLiteral("home"));
    const QString id = mine[0].id;

    // Again without changes: the same entries with the same ids.
    refresh({day(2)});
    EXPECT_EQ(cached().size(), 2);
    EXPECT_EQ(cachedOf(QStringLiteral("home/m")).first().id, id);

    // Gone from the store: gone from the array; the other source stays.
    QFile::remove(calendar + QStringLiteral("/m.ics"));
    // With the file gone, the refresh has to take out the entry it added earlier. Matching on the
    // source is what spares the other entry of the same day.
    refresh({day(2)});
    ASSERT_EQ(cached().size(), 1);
    EXPECT_EQ(cached().first().id, QStringLiteral("g1"));
}

TEST_F(CalendarControlTest, TheCalendarListFollowsTheFolderAndKeepsTheChoicesMadeOnIt)
{
    const UserCalendar google(AccessRole::owner, QStringLiteral("#000000"), QStringLiteral("a%40x.org/primary"),
                              QStringLiteral("Ada"), CalendarSource::googleCalendar(QStringLiteral("a@x.org")));
    // Replaces the list, so it starts with this one calendar; the ids checked after the refresh
    // show that the folder's calendars are added after it, not put in its place.
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>{google});
    makeCalendar(root, QStringLiteral("work"), QStringLiteral("Work"));
    refresh({day(2)});
    auto calendars = SharedKey::allCalendars().value();
    EXPECT_EQ(calendars.ids(), (QStringList{google.id, QStringLiteral("home"), QStringLiteral("work")}));
    const UserCalendar* home = calendars.byId(QStringLiteral("home"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->title, QStringLiteral("Home"));
    EXPECT_EQ(home->accessRole, AccessRole::writer); // events can be made and edited in it
    EXPECT_TRUE(home->calendarSource.isAppleCalendar());
    EXPECT_TRUE(home->isVisible);

    // A calendar hidden in the list stays hidden.
    SharedKey::allCalendars().withLock([](arch::IdentifiedArray<UserCalendar>& all) {
        // Visibility is a choice kept in the shared list. The refresh must merge the folder's data
        // into the existing entry, since replacing the entry would turn the calendar visible
        // again.
        all.update(QStringLiteral("home"), [](UserCalendar& c) { c.isVisible = false; });
    });
    refresh({day(2)});
    calendars = SharedKey::allCalendars().value();
    EXPECT_EQ(calendars.size(), 3);
    EXPECT_FALSE(calendars.byId(QStringLiteral("home"))->isVisible);

    // A calendar renamed in the folder is renamed in the list and stays hidden;
    // one removed from the folder leaves it; the other sources' stay.
    writeFile(calendar + QStringLiteral("/displayname"), "House");
    // Removing the folder and renaming the other calendar are picked up by a single refresh, which
    // has to drop one entry and update the title of another without resetting its visibility.
    QDir(root + QStringLiteral("/work")).removeRecursively();
    refresh({day(2)});
    calendars = SharedKey::allCalendars().value();
    EXPECT_EQ(calendars.ids(), (QStringList{google.id, QStringLiteral("home")}));
    EXPECT_EQ(calendars.byId(QStringLiteral("home"))->title, QStringLiteral("House"));
    EXPECT_FALSE(calendars.byId(QStringLiteral("home"))->isVisible);
}

TEST_F(CalendarControlTest, AnEventMovedWithinItsDayLeavesNoOldEntry)
{
    writeFile(calendar + QStringLiteral("/m.ics"), single("m", "20260302T150000Z", "20260302T160000Z"));
    refresh({day(2)});
    // The start moves from 10:00 to 11:00 New York time on the same date. If entries were matched
    // by start time alone, the 10:00 one would be left beside the new one.
    writeFile(calendar + QStringLiteral("/m.ics"), single("m", "20260302T160000Z", "20260302T170000Z"));
    refresh({day(2)});
    const QList<Event> entries = cachedOf(QStringLiteral("home/m"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].startDate, utc("2026-03-02T16:00:00Z"));
}

TEST_F(CalendarControlTest, EachOccurrenceIsItsOwnEntry)
{
    writeFile(calendar + QStringLiteral("/daily.ics"), dailySeries);
    // COUNT=3 gives one occurrence on each of the three days. All share the event id home/daily,
    // so the entry ids are what must tell them apart.
    refresh({day(2), day(3), day(4)});
    const QList<Event> entries = cachedOf(QStringLiteral("home/daily"));
    ASSERT_EQ(entries.size(), 3);
    QSet<QString> ids;
    for (const Event& e : entries)
        ids.insert(e.id);
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(entries[0].isRecurring());
}

TEST_F(CalendarControlTest, TheDisplayedDaysIncludeASingleDayAndTheDayOfTheEnd)
{
    struct Case {
        Date start;
        Date end;
        int days;
    };
    // Days are counted by calendar date with both ends included, and an end before the start gives
    // one day. From 1 to 31 March is 719 hours because of the clock change; dividing by 24 and
    // adding one would give 30 rather than 31.
    const Case cases[] = {
        {day(2, 9), day(2, 17), 1},
        {day(2, 0), day(8, 0), 7}, // a week as the planner gives it: to 00:00 of its seventh day
        {day(2, 0), day(9, 0), 8},
        {day(2, 10), day(4, 10), 3},
        {day(4, 10), day(2, 10), 1},
        {day(1, 0), day(31, 0), 31}, // across the change to summer time
    };
    for (const Case& c : cases) {
        const QList<Date> days = control->displayedDays(c.start, c.end);
        EXPECT_EQ(days.size(), c.days) << isoUtc(c.start).toStdString() << " " << isoUtc(c.end).toStdString();
    }
}

TEST_F(CalendarControlTest, AFileWrittenByAnotherProgramIsReloadedForADisplayedDay)
{
    // A store change is handled for the displayed range, so the range has to cover 2 March before
    // the file arrives; no refresh is called in this test.
    SharedKey::displayStartDate().withLock([](Date& d) { d = day(2, 9); });
    SharedKey::displayEndDate().withLock([](Date& d) { d = day(2, 17); });
    // Written in the root, outside the calendar's own folder, so that the calendar sees just the
    // finished file when it is moved in.
    writeFile(root + QStringLiteral("/incoming.ics"), single("ext", "20260302T150000Z", "20260302T160000Z", "From outside"));
    // Connected before the move, since a spy does not record signals sent before it exists.
    QSignalSpy handled(control.get(), &CalendarControl::storeChangeHandled);
    // Written elsewhere and moved in, as vdir writers do.
    const int status = QProcess::execute(QStringLiteral("/bin/mv"), {root + QStringLiteral("/incoming.ics"),
                                                                     calendar + QStringLiteral("/ext.ics")});
    ASSERT_EQ(status, 0);
    // Waits for the entry itself instead of the first signal, as one move may lead to more than
    // one notice.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !cachedOf(QStringLiteral("home/ext")).isEmpty(); }, 10000));
    EXPECT_EQ(cachedOf(QStringLiteral("home/ext")).first().title, QStringLiteral("From outside"));
    EXPECT_GE(handled.count(), 1);
}

// The planner's week runs from 00:00 of its first day to 00:00 of its
// seventh; a file written from outside for any of its days shows.
TEST_F(CalendarControlTest, EveryDayOfTheShownWeekFollowsFilesWrittenFromOutside)
{
    SharedKey::displayStartDate().withLock([](Date& d) { d = day(2, 0); }); // Monday
    SharedKey::displayEndDate().withLock([](Date& d) { d = day(8, 0); });   // Sunday 00:00
    // The last case is dated 9 March in UTC but falls on Sunday the 8th in New York, which is at
    // UTC-4 since that morning. It is found only if the shown range reaches to the end of its last
    // day and is measured in local time.
    const struct {
        const char* uid;
        const char* start;
        const char* end;
    } cases[] = {
        {"monday", "20260302T150000Z", "20260302T160000Z"},
        {"saturday", "20260307T150000Z", "20260307T160000Z"},
        {"sunday", "20260308T150000Z", "20260308T160000Z"},
        {"sunday-late", "20260309T033000Z", "20260309T040000Z"}, // 23:30 on Sunday in New York
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.uid) + QStringLiteral(".ics");
        writeFile(root + u'/' + name, single(c.uid, c.start, c.end, c.uid));
        // Written elsewhere and moved in, as vdir writers do.
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/mv"), {root + u'/' + name, calendar + u'/' + name}), 0);
        // Each file stays in place for the following cases, so the wait looks for this case's own
        // event id and not for a change in the number of entries.
        const QString id = QStringLiteral("home/") + QString::fromLatin1(c.uid);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !cachedOf(id).isEmpty(); }, 10000)) << c.uid;
    }
}

TEST_F(CalendarControlTest, SavingANewEventReportsSuccessAndMirrorsIt)
{
    // No calendar or id is set on the event. The store has to choose the calendar, here home, and
    // the checks below expect an id with that prefix and exactly one file on disk.
    SystemEvent event;
    event.title = QStringLiteral("New");
    event.startDate = utc("2026-03-02T15:00:00Z");
    event.endDate = utc("2026-03-02T16:00:00Z");
    EXPECT_TRUE(awaitTask(control->saveEvent(event, SystemEventSpan::thisEvent)));
    ASSERT_EQ(cached().size(), 1);
    EXPECT_EQ(cached().first().title, QStringLiteral("New"));
    EXPECT_TRUE(cached().first().eventID.startsWith(QStringLiteral("home/")));
    EXPECT_EQ(QDir(calendar).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 1);
}

TEST_F(CalendarControlTest, SavingAMovedEventKeepsItsEntry)
{
    writeFile(calendar + QStringLiteral("/m.ics"), single("m", "20260302T150000Z", "20260302T160000Z"));
    refresh({day(2)});
    const QString id = cached().first().id;
    // The lookup gives an optional, and it is dereferenced unchecked because the file was written
    // and refreshed just above. The copy can be edited freely; nothing is stored until saveEvent.
    SystemEvent event = *awaitTask(control->systemEvent(QStringLiteral("home/m")));
    event.startDate = utc("2026-03-02T18:00:00Z");
    event.endDate = utc("2026-03-02T19:00:00Z");
    EXPECT_TRUE(awaitTask(control->saveEvent(event, SystemEventSpan::thisEvent)));
    ASSERT_EQ(cached().size(), 1);
    // The entry keeps its id although its start moved from 15:00 to 18:00 UTC, so whatever refers
    // to the entry by id still finds it.
    EXPECT_EQ(cached().first().id, id);
    EXPECT_EQ(cached().first().startDate, utc("2026-03-02T18:00:00Z"));
}

TEST_F(CalendarControlTest, SavingAnOccurrenceReplacesTheEntryOfItsOwnDay)
{
    writeFile(calendar + QStringLiteral("/daily.ics"), dailySeries);
    refresh({day(2), day(3), day(4)});
    const QList<Event> before = cachedOf(QStringLiteral("home/daily"));
    ASSERT_EQ(before.size(), 3);
    // The day picks the occurrence, not the exact time: noon on the 4th finds the one that starts
    // at 10:00 New York time, which is 15:00 UTC.
    SystemEvent third = *awaitTask(control->occurrence(QStringLiteral("home/daily"), day(4)));
    EXPECT_EQ(third.startDate, utc("2026-03-04T15:00:00Z"));
    // Start and end both move by 3600 seconds, which keeps the half-hour length. Moving just one
    // of them would also change the duration.
    third.startDate = third.startDate.addingTimeInterval(3600);
    third.endDate = third.endDate.addingTimeInterval(3600);
    EXPECT_TRUE(awaitTask(control->saveEvent(third, SystemEventSpan::thisEvent)));

    const QList<Event> after = cachedOf(QStringLiteral("home/daily"));
    ASSERT_EQ(after.size(), 3);
    // Looks entries up by id, so the checks do not depend on where a replaced entry ends up in the
    // array. An id that is gone gives a default Event.
    auto entry = [&](const QString& id) {
        for (const Event& e : after)
            if (e.id == id)
                return e;
        return Event{};
    };
    EXPECT_EQ(entry(before[0].id).startDate, before[0].startDate);
    EXPECT_EQ(entry(before[1].id).startDate, before[1].startDate);
    EXPECT_EQ(entry(before[2].id).startDate, utc("2026-03-04T16:00:00Z"));
}

TEST_F(CalendarControlTest, DeletingOneOccurrenceRemovesOnlyItsEntry)
{
    writeFile(calendar + QStringLiteral("/daily.ics"), dailySeries);
    refresh({day(2), day(3), day(4)});
    const QList<Event> before = cachedOf(QStringLiteral("home/daily"));
    const SystemEvent second = *awaitTask(control->occurrence(QStringLiteral("home/daily"), day(3)));
    // The occurrence tells the store what to delete, while the last argument names the array entry
    // to remove. Both must mean the same day, here 3 March.
    awaitTask(control->deleteEvent(second, SystemEventSpan::thisEvent, before[1].id));
    const QList<Event> after = cachedOf(QStringLiteral("home/daily"));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[1].id, before[2].id);
    // The array alone could look right while the store kept the occurrence, so the store is asked
    // as well: the series no longer has one on that day.
    EXPECT_FALSE(awaitTask(control->occurrence(QStringLiteral("home/daily"), day(3))).has_value());
}

TEST_F(CalendarControlTest, DeletingThisAndTheFollowingKeepsEarlierEntries)
{
    writeFile(calendar + QStringLiteral("/daily.ics"), dailySeries);
    refresh({day(2), day(3), day(4)});
    const QList<Event> before = cachedOf(QStringLiteral("home/daily"));
    const SystemEvent second = *awaitTask(control->occurrence(QStringLiteral("home/daily"), day(3)));
    // Deleting from 3 March onward takes the entries of the 3rd and the 4th, though just the id of
    // the 3rd is passed. The control has to find the later one itself.
    awaitTask(control->deleteEvent(second, SystemEventSpan::futureEvents, before[1].id));
    const QList<Event> after = cachedOf(QStringLiteral("home/daily"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].id, before[0].id);
    // The store agrees: the first stays, the others are gone.
    refresh({day(2), day(3), day(4)});
    ASSERT_EQ(cachedOf(QStringLiteral("home/daily")).size(), 1);
    EXPECT_EQ(cachedOf(QStringLiteral("home/daily")).first().id, before[0].id);
}

TEST_F(CalendarControlTest, CreatingAnEventWritesOnlyTitleAndTimes)
{
    Event event;
    event.id = QStringLiteral("caller-id");
    event.title = QStringLiteral("Planned");
    event.notes = QStringLiteral("private notes");
    event.location = QStringLiteral("Somewhere");
    event.startDate = utc("2026-03-02T15:00:00Z");
    event.endDate = utc("2026-03-02T16:00:00Z");
    // The returned id is that of the new array entry. It differs from the id the caller set and
    // also from the entry's eventID, which is the key for looking the event up in the store.
    const QString id = awaitTask(control->createEvent(event));
    ASSERT_EQ(cached().size(), 1);
    EXPECT_EQ(cached().last().id, id);
    EXPECT_NE(id, QStringLiteral("caller-id"));
    EXPECT_NE(cached().last().eventID, id);
    // Read back from the store rather than the array, because the point is what was written: the
    // notes and the location of the caller's event must not be in it.
    const SystemEvent stored = *awaitTask(control->systemEvent(cached().last().eventID));
    EXPECT_EQ(stored.title, QStringLiteral("Planned"));
    EXPECT_FALSE(stored.notes.has_value());
    EXPECT_FALSE(stored.locationTitle.has_value());
    EXPECT_EQ(stored.startDate, event.startDate);
}

TEST_F(CalendarControlTest, CreatingWithoutAWritableCalendarThrowsAndChangesNothing)
{
    // An empty file named readonly is enough to make the calendar refuse new events. As home is
    // the only calendar in the root, none is left to take the event.
    writeFile(calendar + QStringLiteral("/readonly"), "");
    Event event;
    event.startDate = event.endDate = utc("2026-03-02T15:00:00Z");
    // The error raised in the control's task comes out of awaitTask. The array is checked
    // afterwards because an entry added before the failed write would show an event that does not
    // exist.
    EXPECT_THROW(awaitTask(control->createEvent(event)), CalendarError);
    EXPECT_TRUE(cached().isEmpty());
}

TEST_F(CalendarControlTest, ALookUpOfAMissingEventGivesNothing)
{
    EXPECT_FALSE(awaitTask(control->event(QStringLiteral("home/none"))).has_value());
    // An id without a slash names no calendar. It has to give an empty result like an unknown
    // event, not an error.
    EXPECT_FALSE(awaitTask(control->event(QStringLiteral("no-calendar-part"))).has_value());
}

TEST_F(CalendarControlTest, AccessIsAskedOnceAndKept)
{
    EXPECT_TRUE(awaitTask(control->requestAccess()));
    // The second call is answered from the saved setting, so the prompt count stays at one.
    EXPECT_TRUE(awaitTask(control->requestAccess()));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(TypedSettings::instance().value(CalendarControl::accessSettingKey()), QVariant(true));
}

TEST_F(CalendarControlTest, ARefusalIsKeptToo)
{
    answer = false;
    EXPECT_FALSE(awaitTask(control->requestAccess()));
    // A saved refusal has to be told apart from no answer yet; treating both as false would prompt
    // again here and raise the count to two.
    EXPECT_FALSE(awaitTask(control->requestAccess()));
    EXPECT_EQ(prompts, 1);
}

// A folder with no calendar that takes events gets "Personal" once access is
// allowed: a vdir collection the store then offers for new events.
TEST(CalendarAccess, AllowedOnAFolderWithoutAWritableCalendarMakesPersonal)
{
    struct Case {
        const char* name;
        bool allow;
        std::function<void(const QString& root)> before; // what the folder holds
        QStringList titlesAfter;
    };
    // Creates a calendar that exists but takes no events. It shows that Personal is made when no
    // writable calendar is found, not just when the folder is empty.
    const auto readOnly = [](const QString& root) {
        writeFile(makeCalendar(root, QStringLiteral("holidays"), QStringLiteral("Holidays")) + QStringLiteral("/readonly"),
                  "");
    };
    const Case cases[] = {
        {"empty, allowed", true, [](const QString&) {}, {QStringLiteral("Personal")}},
        {"only a read-only calendar, allowed", true, readOnly, {QStringLiteral("Holidays"), QStringLiteral("Personal")}},
        {"a writable calendar, allowed", true,
         [](const QString& root) { makeCalendar(root, QStringLiteral("work"), QStringLiteral("Work")); },
         {QStringLiteral("Work")}},
        {"empty, refused", false, [](const QString&) {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The saved answer and the calendar list are shared by the whole process. Without this
        // reset, the answer of the first case would decide the later ones with no prompt, and the
        // refused case would come out as allowed.
        TypedSettings::instance().remove(CalendarControl::accessSettingKey());
        SharedKey::allCalendars().set({});
        // Every case gets its own numbered folder, so a Personal calendar made by one case cannot
        // be found by the next.
        const QString root = TestSupport::testRoot() + QStringLiteral("/calendars-%1").arg(++n);
        QDir().mkpath(root);
        c.before(root);
        auto store = std::make_shared<VdirCalendarStore>(root, newYork);
        const bool allow = c.allow;
        CalendarControl control(store, newYork, [allow](QString) -> QCoro::Task<bool> { co_return allow; });
        EXPECT_EQ(awaitTask(control.requestAccess()), c.allow);
        QStringList titles;
        for (const SystemCalendar& calendar : store->folder()->calendars())
            titles << calendar.title;
        EXPECT_EQ(joined(titles), joined(c.titlesAfter));
        // The remaining checks are about the new calendar, so cases that should not create one end
        // here.
        if (!c.titlesAfter.contains(QStringLiteral("Personal")))
            continue;
        // The vdir form: a sub-folder with its name and colour files.
        QFile name(root + QStringLiteral("/personal/displayname"));
        QFile color(root + QStringLiteral("/personal/color"));
        ASSERT_TRUE(name.open(QIODevice::ReadOnly) && color.open(QIODevice::ReadOnly));
        EXPECT_EQ(name.readAll(), "Personal");
        EXPECT_EQ(color.readAll(), "#3E95FF");
        const std::optional<SystemCalendar> target = store->folder()->defaultCalendarForNewEvents();
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->title, QStringLiteral("Personal"));
        // The colour components are fractions from 0 to 1, and three are needed for red, green and
        // blue. The file's 3E is 62, or about 0.243 of 255; turning the fractions back has to give
        // the same hex value, which QColor writes in lower case.
        ASSERT_GE(target->color.components.size(), 3);
        EXPECT_EQ(QColor::fromRgbF(target->color.components[0], target->color.components[1],
                                   target->color.components[2])
                      .name(),
                  QStringLiteral("#3e95ff"));
        // Listed for the planner and the event editor at once.
        bool listed = false;
        // No refresh is called between granting access and this check, so requestAccess itself
        // must have put the new calendar into the shared list.
        for (const UserCalendar& calendar : SharedKey::allCalendars().value())
            listed = listed || calendar.title == QStringLiteral("Personal");
        EXPECT_TRUE(listed);
        // A new event lands in it.
        Event event;
        event.title = QStringLiteral("Lunch");
        event.startDate = utc("2026-03-02T17:00:00Z");
        event.endDate = utc("2026-03-02T18:00:00Z");
        awaitTask(control.createEvent(event));
        EXPECT_EQ(QDir(root + QStringLiteral("/personal")).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 1);
    }
}

// ---- a change seen through the watch, against reading the folder afresh ----

// The store's entries as text, in a fixed order: what a screen shows of them.
QStringList described(const QList<Event>& events)
{
    QStringList result;
    for (const Event& e : events)
        if (e.source.isAppleCalendar())
            result << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(e.eventID, isoUtc(e.startDate), isoUtc(e.endDate), e.title, e.calendarID);
    // Each line begins with the event id and then the start, so sorting groups an event's entries
    // and two arrays can be compared whatever order they were filled in.
    result.sort();
    return result;
}

// Switches to UTC-4 on the second Sunday of March and back to UTC-5 on the first Sunday of
// November. It ends with a line break, so a VEVENT can be appended directly.
const char* const newYorkZone = "BEGIN:VTIMEZONE\nTZID:America/New_York\nBEGIN:DAYLIGHT\nTZOFFSETFROM:-0500\n"
                                "TZOFFSETTO:-0400\nTZNAME:EDT\nDTSTART:19700308T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\n"
                                "END:DAYLIGHT\nBEGIN:STANDARD\nTZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nTZNAME:EST\n"
                                "DTSTART:19701101T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\nEND:STANDARD\nEND:VTIMEZONE\n";

// A daily series with one moved occurrence; `title` names the series.
QByteArray seriesWithOverride(const QString& title, const char* movedTo)
{
    // The rule gives 09:00 on 2 to 6 March. The second VEVENT has the same UID and names the 09:00
    // start of 4 March in its RECURRENCE-ID, so it replaces that occurrence instead of adding a
    // sixth. The arg call applies to the event text alone, not to the zone text before it.
    return ics(QString::fromLatin1(newYorkZone)
               + QStringLiteral("BEGIN:VEVENT\nUID:series\nSUMMARY:%1\nDTSTART;TZID=America/New_York:20260302T090000\n"
                                "DTEND;TZID=America/New_York:20260302T093000\nRRULE:FREQ=DAILY;COUNT=5\nEND:VEVENT\n"
                                "BEGIN:VEVENT\nUID:series\nSUMMARY:%1 moved\nRECURRENCE-ID;TZID=America/New_York:20260304T090000\n"
                                "DTSTART;TZID=America/New_York:%2\nDTEND;TZID=America/New_York:%3\nEND:VEVENT")
                     .arg(title, QString::fromLatin1(movedTo),
                          QString::fromLatin1(movedTo).replace(QStringLiteral("00000"), QStringLiteral("30000"))));
}

// Writes `bytes` over the file in place and gives it back its time stamps:
// same inode, same size, same modification time, as some editors leave a file.
void rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    struct stat before {};
    // A failed ASSERT leaves just this helper, not the test that called it; the failure is still
    // recorded.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)); // no truncation: the inode and the size stay
    // Callers must pass text of exactly the old length. As the file is not truncated, shorter text
    // would leave the end of the old content behind it.
    ASSERT_EQ(QFileInfo(path).size(), bytes.size());
    f.write(bytes);
    // Closed before the times are set back, because data flushed later would give the file a new
    // modification time.
    f.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    // Restores the access and modification times. The inode's status change time cannot be set
    // this way and moves on, so size and modification time alone do not reveal the edit.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(CalendarWatch, AChangedAddedOrRemovedFileIsSeenAsAFreshReadSeesIt)
{
    struct Case {
        const char* name;
        std::function<void(const QString& calendar)> act;
        qint64 reread;             // files read again by the change
        const char* logged;        // a line of the store's log, if any
        // Counts how many of a, b, c and series look the same afterwards. It is 3 when one of them
        // changes and 4 for an added file, which is a fifth event.
        int untouched = 3;         // of the four events
    };
    const QList<Case> cases{
        {"ASeriesRewrittenByAnotherProgram",
         [](const QString& calendar) {
             // The temporary name does not end in .ics, and it lies in the same folder so that the
             // move is a plain rename. The new text changes the title of the whole series and
             // moves its override from 11:00 to 14:00.
             writeFile(calendar + QStringLiteral("/.incoming"), seriesWithOverride(QStringLiteral("Stand-up"), "20260304T140000"));
             ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/mv"), {calendar + QStringLiteral("/.incoming"),
                                                                     calendar + QStringLiteral("/series.ics")}),
                       0);
         },
         1, nullptr},
        {"AFileAdded",
         [](const QString& calendar) {
             writeFile(calendar + QStringLiteral("/added.ics"), single("added", "20260305T150000Z", "20260305T160000Z", "Added"));
         },
         1, nullptr, 4},
        {"AFileRemoved", [](const QString& calendar) { ASSERT_TRUE(QFile::remove(calendar + QStringLiteral("/b.ics"))); },
         0, nullptr},
        {"AFileRewrittenInPlaceWithItsSizeAndTime",
         [](const QString& calendar) {
             // The day, the hours and one letter of the title change, yet every replaced value has
             // as many characters as before, as rewriteInPlace requires.
             rewriteInPlace(calendar + QStringLiteral("/a.ics"), single("a", "20260303T170000Z", "20260303T180000Z", "Meating"));
         },
         1, nullptr},
        {"AFileBrokenByAnotherProgram",
         [](const QString& calendar) { writeFile(calendar + QStringLiteral("/c.ics"), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n"); },
         1, "c.ics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::testRoot() + QStringLiteral("/watched-") + QString::fromLatin1(c.name);
        const QString calendar = makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
        writeFile(calendar + QStringLiteral("/a.ics"), single("a", "20260302T150000Z", "20260302T160000Z", "Meeting"));
        writeFile(calendar + QStringLiteral("/b.ics"), single("b", "20260303T150000Z", "20260303T160000Z", "Lunch"));
        writeFile(calendar + QStringLiteral("/c.ics"), single("c", "20260306T150000Z", "20260306T160000Z", "Review"));
        writeFile(calendar + QStringLiteral("/series.ics"), seriesWithOverride(QStringLiteral("Daily"), "20260304T110000"));
        // The array and the displayed range are shared by the whole process, so entries left by
        // the case before have to be cleared first.
        SharedKey::allEvents().set({});
        SharedKey::displayStartDate().set(day(2, 0));
        SharedKey::displayEndDate().set(day(8, 0)); // as the planner sets it: 00:00 of the last shown day
        // Noon of each day from the 2nd to the 8th: the same seven days as the displayed range, so
        // the first load and the reload after a change cover the same entries.
        QList<Date> days;
        for (int d = 2; d <= 8; ++d)
            days << day(d);

        StoreLog log;
        auto store = std::make_shared<VdirCalendarStore>(root, newYork);
        // The prompt is empty because this test never requests access.
        auto control = std::make_shared<CalendarControl>(store, newYork, CalendarControl::ConsentPrompt());
        awaitTask(control->refreshEvents(days));
        const QList<Event> before = SharedKey::allEvents().value().toList();
        // Three single events and five occurrences of the series, the moved one included, make
        // eight.
        ASSERT_EQ(described(before).size(), 8);
        // Taken after the first load, so the later difference counts only the files read because
        // of the change.
        const qint64 parsed = store->folder()->parsedFileCount();

        QSignalSpy handled(control.get(), &CalendarControl::storeChangeHandled);
        c.act(calendar);
        // Runs the event loop until the control reports a handled change, or fails after ten
        // seconds. The spy was made before the change, so the report cannot be missed for want of
        // a connection.
        ASSERT_TRUE(handled.wait(10000));
        const QList<Event> seen = SharedKey::allEvents().value().toList();
        EXPECT_EQ(store->folder()->parsedFileCount() - parsed, c.reread);
        if (c.logged) {
            // A file that cannot be read is skipped with a log line naming it, and does not stop
            // the other files from being shown.
            const QString lines = log.lines().join(u'\n');
            EXPECT_TRUE(lines.contains(QStringLiteral("Skipping")) && lines.contains(QString::fromLatin1(c.logged)))
                << lines.toStdString();
        }
        // Entries of events the change did not touch stay as they were, ids and all.
        auto entriesOf = [](const QList<Event>& events, const QString& eventID) {
            QList<Event> result;
            for (const Event& e : events)
                if (e.eventID == eventID)
                    result << e;
            return result;
        };
        int untouched = 0;
        for (const QString& eventID : {QStringLiteral("home/a"), QStringLiteral("home/b"), QStringLiteral("home/c"),
                                       QStringLiteral("home/series")}) {
            const QList<Event> was = entriesOf(before, eventID), is = entriesOf(seen, eventID);
            // Text equality decides whether an event counts as untouched. Its entries are then
            // compared in full, so an entry removed and added again with a new id fails even
            // though it looks the same on screen.
            if (described(was) == described(is)) {
                ++untouched;
                EXPECT_EQ(was, is) << eventID.toStdString();
            }
        }
        EXPECT_EQ(untouched, c.untouched);

        // The same folder read afresh by a new store into an empty array.
        SharedKey::allEvents().set({});
        auto freshStore = std::make_shared<VdirCalendarStore>(root, newYork);
        CalendarControl fresh(freshStore, newYork, {});
        awaitTask(fresh.refreshEvents(days));
        EXPECT_EQ(joined(described(seen)), joined(described(SharedKey::allEvents().value().toList())));
        // Guards against an empty success: if the change had no visible effect, the comparison
        // with the fresh read would pass without testing anything.
        EXPECT_NE(joined(described(seen)), joined(described(before)));
    }
}

// One event in New York time with its VTIMEZONE, as calendar programs write
// them; `extra` adds lines to the VEVENT (a rule, notes).
QByteArray zoned(const char* uid, const char* start, const char* end, const char* title, const char* extra = "")
{
    // The extra text stands directly before END:VEVENT, so each line in it has to end with its own
    // line break. Without one, the last property and the END would run together.
    return ics(QString::fromLatin1(newYorkZone)
               + QStringLiteral("BEGIN:VEVENT\nUID:%1\nSUMMARY:%4\nDTSTART;TZID=America/New_York:%2\n"
                                "DTEND;TZID=America/New_York:%3\n%5END:VEVENT")
                     .arg(QString::fromLatin1(uid), QString::fromLatin1(start), QString::fromLatin1(end),
                          QString::fromLatin1(title), QString::fromLatin1(extra)));
}

// What a screen shows of the store's entries, every field but the entry's
// id, in a fixed order.
QList<Event> shown(const QList<Event>& events)
{
    QList<Event> result;
    // Takes each event by value because the id is cleared below; the caller's list keeps its ids.
    // Fresh reads create entries with other ids, so they have to be left out for the lists to
    // compare equal.
    for (Event e : events) {
        if (!e.source.isAppleCalendar())
            continue;
        e.id.clear();
        result << e;
    }
    // Occurrences of a series share their event id, so the start is needed as a second key to fix
    // their order.
    std::sort(result.begin(), result.end(), [](const Event& a, const Event& b) {
        return std::pair(a.eventID, a.startDate) < std::pair(b.eventID, b.startDate);
    });
    return result;
}

// Another program writes the file elsewhere and moves it in, as vdir writers do.
void moveIn(const QString& calendar, const QString& name, const QByteArray& bytes)
{
    // The content, folder and name reach the shell as $1, $2 and $3, with sh filling $0, so their
    // characters are never parsed as script. Using printf with %s adds no line break of its own.
    const QString script = QStringLiteral("printf '%s' \"$1\" > \"$2/.incoming\" && mv \"$2/.incoming\" \"$2/$3\"");
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                                            QString::fromUtf8(bytes), calendar, name}),
              0);
}

TEST(CalendarWatch, ChangesOneAfterAnotherLeaveTheArrayAsAFreshReadAndTouchOnlyTheirEvents)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/watched-in-turn");
    const QString calendar = makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
    writeFile(calendar + QStringLiteral("/a.ics"), zoned("a", "20260302T100000", "20260302T110000", "Meeting"));
    writeFile(calendar + QStringLiteral("/b.ics"), zoned("b", "20260303T120000", "20260303T130000", "Lunch"));
    writeFile(calendar + QStringLiteral("/c.ics"),
              zoned("c", "20260306T080000", "20260306T090000", "Review", "DESCRIPTION:Bring notes\nLOCATION:Room 4\n"));
    writeFile(calendar + QStringLiteral("/series.ics"), seriesWithOverride(QStringLiteral("Daily"), "20260304T110000"));
    SharedKey::allEvents().set({});
    SharedKey::displayStartDate().set(day(2, 0));
    SharedKey::displayEndDate().set(day(8, 0)); // as the planner sets it: 00:00 of the last shown day
    QList<Date> days;
    for (int d = 2; d <= 8; ++d)
        days << day(d);
    // Two more names than fewFiles, so the number of files in the last step lies above that limit
    // and takes the path for larger changes.
    const QStringList batch = [] {
        QStringList names;
        for (int i = 0; i < VdirCalendarFolder::fewFiles + 2; ++i)
            names << QStringLiteral("batch%1").arg(i);
        return names;
    }();

    // Steps run in order on one folder, and each starts from what the one before left: b is
    // removed before it is added again, and c is broken before it is repaired. Reordering them
    // would change the expected entries and counts.
    struct Step {
        const char* name;
        std::function<void(const QString& calendar)> act;
        QStringList touched; // events whose entries may change
        qint64 reread;       // files read again
        QStringList present = {}; // events to wait for
    };
    const QList<Step> steps{
        {"ATitleEditedInPlace",
         [](const QString& calendar) {
             // Meating has as many letters as Meeting, so the size stays equal and rewriteInPlace
             // accepts it.
             rewriteInPlace(calendar + QStringLiteral("/a.ics"), zoned("a", "20260302T100000", "20260302T110000", "Meating"));
         },
         {QStringLiteral("home/a")}, 1},
        {"AnEventMovedToAnotherDay",
         [](const QString& calendar) {
             // The event goes from 2 to 5 March. Its old entry lies on another day than its new
             // one, so updating just the new day would leave it behind.
             moveIn(calendar, QStringLiteral("a.ics"), zoned("a", "20260305T160000", "20260305T170000", "Meating"));
         },
         {QStringLiteral("home/a")}, 1},
        {"ARecurrenceAdded",
         [](const QString& calendar) {
             // Three daily occurrences from 5 March fall on the 5th, 6th and 7th, all inside the
             // shown week, so one entry has to become three.
             moveIn(calendar, QStringLiteral("a.ics"),
                    zoned("a", "20260305T160000", "20260305T170000", "Meating", "RRULE:FREQ=DAILY;COUNT=3\n"));
         },
         {QStringLiteral("home/a")}, 1},
        {"ASeriesOccurrenceMoved",
         [](const QString& calendar) {
             // Only the override moves, from 11:00 to 15:00 on 4 March; the rule and the titles
             // stay the same.
             moveIn(calendar, QStringLiteral("series.ics"), seriesWithOverride(QStringLiteral("Daily"), "20260304T150000"));
         },
         {QStringLiteral("home/series")}, 1},
        {"TheRecurrenceRemoved",
         [](const QString& calendar) {
             // Three entries shrink to one on 6 March, a day that already showed an occurrence.
             // The entries of the 5th and the 7th must go.
             moveIn(calendar, QStringLiteral("a.ics"), zoned("a", "20260306T160000", "20260306T170000", "Meating"));
         },
         {QStringLiteral("home/a")}, 1},
        {"AFileRemoved", [](const QString& calendar) { ASSERT_TRUE(QFile::remove(calendar + QStringLiteral("/b.ics"))); },
         {QStringLiteral("home/b")}, 0},
        {"AFileAdded",
         [](const QString& calendar) {
             // The event returns under the file name and UID it had before its removal, with
             // another day and title, so nothing remembered of the old file may show.
             moveIn(calendar, QStringLiteral("b.ics"), zoned("b", "20260307T120000", "20260307T130000", "Lunch again"));
         },
         {QStringLiteral("home/b")}, 1},
        {"ABodyBroken",
         [](const QString& calendar) { moveIn(calendar, QStringLiteral("c.ics"), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n"); },
         {QStringLiteral("home/c")}, 1},
        {"TheBodyRepaired",
         [](const QString& calendar) {
             // Besides being readable again, the event now ends at 09:30 instead of 09:00 and has
             // no location, so restoring the entry remembered from before the damage would fail.
             moveIn(calendar, QStringLiteral("c.ics"),
                    zoned("c", "20260306T080000", "20260306T093000", "Review", "DESCRIPTION:Bring notes\n"));
         },
         {QStringLiteral("home/c")}, 1},
        {"MoreFilesAtOnceThanAreReadWithoutTheStoresThread",
         [batch](const QString& calendar) {
             // Written straight into the folder one after another, so the watch may report them in
             // several notices. All lie on 8 March, the last shown day.
             for (const QString& name : batch)
                 writeFile(calendar + u'/' + name + QStringLiteral(".ics"),
                           zoned(name.toLatin1().constData(), "20260308T090000", "20260308T100000", "Batch"));
         },
         [batch] {
             QStringList ids;
             for (const QString& name : batch)
                 ids << QStringLiteral("home/") + name;
             return ids;
         }(),
         qint64(batch.size()),
         [batch] {
             QStringList ids;
             for (const QString& name : batch)
                 ids << QStringLiteral("home/") + name;
             return ids;
         }()},
    };

    StoreLog log;
    auto store = std::make_shared<VdirCalendarStore>(root, newYork);
    auto control = std::make_shared<CalendarControl>(store, newYork, CalendarControl::ConsentPrompt());
    awaitTask(control->refreshEvents(days));
    // As in the test above: three single events and five occurrences.
    ASSERT_EQ(shown(SharedKey::allEvents().value().toList()).size(), 8);
    // Another source's entry, which no change of the store touches.
    Event google;
    google.id = google.eventID = QStringLiteral("g1");
    google.source = CalendarSource::googleCalendar(QStringLiteral("a@example.com"));
    google.startDate = day(3);
    google.endDate = day(3, 13);
    // Appended after the first load, so it stands behind the eight entries. It also lies on 3
    // March, a day whose other entries change during the steps.
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& a) { a.appendIfAbsent(google); });

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Holds the array in its present order, ids included, so that both can be checked after
        // the step.
        const arch::IdentifiedArray<Event> before = SharedKey::allEvents().value();
        const qint64 parsed = store->folder()->parsedFileCount();
        QSignalSpy handled(control.get(), &CalendarControl::storeChangeHandled);
        step.act(calendar);
        ASSERT_TRUE(handled.wait(10000));
        // Files written in a burst may be told of in more than one notice.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            // The array is read anew on each try. Steps that name no events to wait for pass at
            // once, since all_of over an empty list is true.
            const arch::IdentifiedArray<Event> now = SharedKey::allEvents().value();
            return std::all_of(step.present.begin(), step.present.end(), [&](const QString& eventID) {
                return std::any_of(now.begin(), now.end(), [&](const Event& e) { return e.eventID == eventID; });
            });
        }));
        // For the batch this is one read per file, however many notices told of them; a file read
        // again for a second notice would make the count too high.
        EXPECT_EQ(store->folder()->parsedFileCount() - parsed, step.reread);
        const arch::IdentifiedArray<Event> seen = SharedKey::allEvents().value();

        // Every other entry stays as it was, id, place and all.
        QList<Event> keptBefore, keptSeen;
        for (const Event& e : before)
            if (!step.touched.contains(e.eventID))
                keptBefore << e;
        for (const Event& e : seen)
            if (!step.touched.contains(e.eventID))
                keptSeen << e;
        // Comparing the lists compares ids, fields and order together, so an untouched entry that
        // was removed and appended again fails here, as does a change to the other source's entry.
        EXPECT_EQ(keptSeen, keptBefore);
        // Makes sure that the step had a visible effect, so a missed change cannot pass.
        EXPECT_NE(shown(seen.toList()), shown(before.toList()));

        // The same folder read afresh by a new store into an empty array.
        {
            // The block ends the life of the fresh store and control before the watched array is
            // put back, so they cannot act on it during the next step.
            SharedKey::allEvents().set({});
            auto freshStore = std::make_shared<VdirCalendarStore>(root, newYork);
            CalendarControl fresh(freshStore, newYork, {});
            awaitTask(fresh.refreshEvents(days));
            EXPECT_EQ(shown(seen.toList()), shown(SharedKey::allEvents().value().toList()));
        }
        // Back to what the watched control left, so that its next change is merged as one.
        SharedKey::allEvents().set(seen);
    }
    // The broken body from the earlier step must have been logged under its file name, even though
    // the file was repaired later.
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("c.ics")));
}

// ---- the store's own notification and cache ----

TEST_F(CalendarControlTest, TheStoreTellsOfAChangeAndReReadsOnlyTheChangedFile)
{
    // Twenty files with one event each, all on 2 March, make the number of parsed files equal to
    // the number of events after the first read.
    for (int i = 0; i < 20; ++i)
        writeFile(calendar + QStringLiteral("/e%1.ics").arg(i),
                  single(QByteArray("e" + QByteArray::number(i)).constData(), "20260302T150000Z", "20260302T160000Z"));
    // A reference into the store's folder, so the count below is taken from the same cache that
    // the watch updates.
    VdirCalendarFolder& folder = *store->folder();
    EXPECT_EQ(folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-05T00:00:00Z")).size(), 20);
    const qint64 parsed = folder.parsedFileCount();
    EXPECT_EQ(parsed, 20);

    // Listens to the store directly; the control plays no part in this test's checks.
    QSignalSpy changed(store.get(), &VdirCalendarStore::changed);
    // Here $2 is the full path of the target. The temporary file adds .tmp to it, so it does not
    // end in .ics while it is being written.
    const QString script = QStringLiteral("printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"");
    const QByteArray rewritten = single("e7", "20260303T150000Z", "20260303T160000Z", "Rewritten");
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                                            QString::fromUtf8(rewritten), calendar + QStringLiteral("/e7.ics")}),
              0);
    ASSERT_TRUE(changed.wait(10000));
    const QList<SystemEvent> events = folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-05T00:00:00Z"));
    // One more than the first 20: the other 19 events of the second query come from what was
    // already parsed.
    EXPECT_EQ(folder.parsedFileCount(), parsed + 1);
    ASSERT_EQ(events.size(), 20);
    // The rewritten event moved to 3 March while the other 19 stay on the 2nd, so it is expected
    // last in order of start.
    EXPECT_EQ(events.last().title, QStringLiteral("Rewritten"));
}

} // namespace
