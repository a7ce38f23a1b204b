/*
 * Common ground for the event editor tests: dates in one fixed zone, shortcuts to the shared
 * warning and calendar list, and a fixture over a calendar folder on disk. In SystemFixture,
 * write() or its two shortcuts put down an .ics file, entry() refreshes the shared events and
 * returns the app's copy, and editor() makes a store for that copy with the fixture's control
 * injected. After an edit, settled() waits for the queued writes, and stored() or entriesOf() show
 * the outcome.
 */
#pragma once

#include "Events/EventCalendarWrites.h"
#include "Events/EventEditorFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/TestStore.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Models/SharedKeys.h"
#include "SystemCalendar/CalendarFixtures.h"
#include "Support/TestEnvironment.h"
#include "Tasks/Editor/TaskSaveQueue.h"
#include "Utilities/AwaitTask.h"

#include <gtest/gtest.h>

#include <memory>

namespace EventTest {

using F = EventEditorFeature;
using Store = arch::TestStore<F>;

inline const QTimeZone& newYork()
{
    // Built on first use and shared by all files that include this header, so it depends on no
    // order of global initialisation.
    static const QTimeZone zone("America/New_York");
    return zone;
}

// 2026 in New York, the tests' calendar zone.
inline Date at(int month, int day, int hour, int minute = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(2026, month, day), QTime(hour, minute), newYork()));
}

// The reverse of at(): at(3, 20, 10) reads "2026-03-20 10:00".
inline QString text(Date date)
{
    return date.toQDateTime(newYork()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

inline std::optional<Warning> shownWarning()
{
    return SharedKey::warning().value();
}

// Gives the title's key, or an empty string when no warning is shown, so tests can compare it
// without a null check.
inline QString warningTitle()
{
    const std::optional<Warning> warning = shownWarning();
    return warning ? warning->title.key : QString();
}

// An empty title falls back to the id.
inline UserCalendar calendar(const QString& id, AccessRole role, CalendarSource source, const QString& title = {})
{
    return UserCalendar(role, QStringLiteral("#336699"), id, title.isEmpty() ? id : title, source);
}

// Replaces the whole list under one lock. Of two calendars with the same id the first one stays,
// because later ones are not appended.
inline void setCalendars(const QList<UserCalendar>& calendars)
{
    SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& all) {
        all = arch::IdentifiedArray<UserCalendar>();
        for (const UserCalendar& c : calendars)
            all.appendIfAbsent(c);
    });
}

// Lets the banners' three-second clearing run, so no sleeper outlives the test.
inline void clearWarnings()
{
    // The cast is unchecked, so the test environment must have installed a TestClock as the main
    // queue.
    std::static_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>())->run();
}

// Every write of the event has ended.
inline bool settled(const QString& entryID)
{
    // Polls for up to five seconds; false means that a write of this entry was still waiting.
    return TestSupport::waitUntil([&] { return EventCalendarWrites::queue().waiting(entryID) == 0; }, 5000);
}

// A vdir folder with two writable calendars ("home", "work") and a
// read-only one ("shared"), the control over it, and the calendar list.
class SystemFixture : public testing::Test {
protected:
    void SetUp() override
    {
        root = TestSupport::testRoot() + QStringLiteral("/calendars");
        home = CalendarFixtures::makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
        work = CalendarFixtures::makeCalendar(root, QStringLiteral("work"), QStringLiteral("Work"));
        store = std::make_shared<VdirCalendarStore>(root, newYork());
        // The callback is a coroutine that answers true at once, whatever string it gets.
        control = std::make_shared<CalendarControl>(store, newYork(), [](QString) -> QCoro::Task<bool> { co_return true; });
        // The online calendar exists in this list only and has no folder under `root`. Its id
        // joins the account, with the @ percent-encoded, and the calendar's own id by a slash.
        setCalendars({calendar(QStringLiteral("home"), AccessRole::owner, CalendarSource::appleCalendar(), "Home"),
                      calendar(QStringLiteral("work"), AccessRole::writer, CalendarSource::appleCalendar(), "Work"),
                      calendar(QStringLiteral("a%40x.org/primary"), AccessRole::owner,
                               CalendarSource::googleCalendar(QStringLiteral("a@x.org")), "Ada")});
    }

    void TearDown() override { clearWarnings(); }

    // The uid only names the file, such as m.ics; the UID property has to be in the body, where
    // the two shortcuts below put it with arg().
    void write(const QString& calendarPath, const QString& uid, const QString& body)
    {
        CalendarFixtures::writeFile(calendarPath + u'/' + uid + QStringLiteral(".ics"), CalendarFixtures::ics(body));
    }
    // One event in "home" on 20 March, 10:00 to 11:00 New York time.
    void writeMeeting(const QString& uid = QStringLiteral("m"))
    {
        write(home, uid,
              QStringLiteral("BEGIN:VEVENT\nUID:%1\nSUMMARY:Meeting\nDESCRIPTION:Agenda\nLOCATION:Room 1\n"
                             "DTSTART;TZID=America/New_York:20260320T100000\n"
                             "DTEND;TZID=America/New_York:20260320T110000\nEND:VEVENT")
                  .arg(uid));
    }
    // Weekly on Mondays at 09:00, five times from 2 March.
    void writeWeekly(const QString& uid = QStringLiteral("w"))
    {
        // The five occurrences fall on 2, 9, 16, 23 and 30 March. New York moves to summer time on
        // 8 March 2026, so the UTC time shifts after the first while the local start stays 09:00.
        write(home, uid,
              QStringLiteral("BEGIN:VEVENT\nUID:%1\nSUMMARY:Weekly\nDTSTART;TZID=America/New_York:20260302T090000\n"
                             "DTEND;TZID=America/New_York:20260302T093000\nRRULE:FREQ=WEEKLY;COUNT=5\nEND:VEVENT")
                  .arg(uid));
    }

    // The app's entry of the occurrence of `eventID` on the day of `day`, read into the shared array.
    Event entry(const QString& eventID, Date day)
    {
        // Without the refresh the shared array could still show the state before the last write.
        // Occurrences of a series share one eventID, so the New York date tells them apart.
        awaitTask(control->refreshEvents({day}));
        for (const Event& e : SharedKey::allEvents().value())
            if (e.eventID == eventID && e.startDate.toQDateTime(newYork()).date() == day.toQDateTime(newYork()).date())
                return e;
        // Records a failure and goes on with an empty event; the ASSERT macros cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << "no entry of " << eventID.toStdString();
        return {};
    }
    // Asks the control and not the shared array that entry() and entriesOf() read, so the two
    // sides can be compared.
    std::optional<SystemEvent> stored(const QString& eventID, Date day)
    {
        return awaitTask(control->occurrence(eventID, day));
    }
    // Does not refresh first: it shows the shared array just as the code under test left it.
    QList<Event> entriesOf(const QString& eventID) const
    {
        QList<Event> result;
        for (const Event& e : SharedKey::allEvents().value())
            if (e.eventID == eventID)
                result << e;
        return result;
    }

    std::unique_ptr<Store> editor(const Event& event)
    {
        // The lambda holds its own shared pointer, so it keeps the control alive without referring
        // to the fixture.
        auto c = control;
        auto made = std::make_unique<Store>(F::State(event), [c](arch::DependencyValues& d) {
            d.set<CalendarControlProvider>(c);
        });
        return made;
    }

    QString root, home, work;
    std::shared_ptr<VdirCalendarStore> store;
    std::shared_ptr<CalendarControl> control;
};

} // namespace EventTest
