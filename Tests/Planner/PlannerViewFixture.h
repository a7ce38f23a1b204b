/*
 * Builds the events and tasks of the planner view tests and holds the checks they share. The
 * fixture's SetUp stores the data first; a test may then change it through the shared keys and
 * calls open when the page should be made from it. The drop check reads both the shared list and
 * the database.
 */
#pragma once

#include "PlannerPageFixture.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Planner/AllDayEvents/AllDayEventsView.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Tasks/TaskView.h"
#include "Tasks/TaskDropDelegate.h"
#include <VelCore/DesignSystem/VelCoreAssets.h>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

using namespace PlannerTest;
using F = PlannerFeature;

namespace PlannerViewTests {

inline Event event(const QString& id, const QString& title, Date start, Date end, const QString& color,
            const QString& calendar = "home", bool allDay = false)
{
    Event e;
    e.id = id;
    e.eventID = id;
    e.title = title;
    e.startDate = start;
    e.endDate = end;
    e.color = color;
    e.calendarID = calendar;
    e.isAllDay = allDay;
    // Of an account: the system store's refreshes leave them alone.
    e.source = CalendarSource::googleCalendar("me@example.com");
    return e;
}

// Both ends are marked as timed. The interval is in seconds: 90 minutes from 10:30 add 5400 and
// end at 12:00.
inline TaskDo timedTask(const QString& id, const QString& title, Date start, int minutes = 60)
{
    TaskDo task = Build::task(id);
    task.title = title;
    task.startDate = start;
    task.startDateIncludesTime = true;
    task.endDate = start.addingTimeInterval(minutes * 60);
    task.endDateIncludesTime = true;
    return task;
}

class PlannerViewTest : public PlannerPageTest {
protected:
    // In PlannerViewFixture.cpp.
    void SetUp() override;
    struct Calendars {
        // Changes the calendar in place while the shared list is locked.
        void update(const QString& id, std::function<void(UserCalendar&)> fn)
        {
            SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& all) { all.update(id, fn); });
        }
    };
    static Calendars calendars() { return {}; }

    // A drop on Thursday at 21:00 scheduled the task there for an hour, in the store too.
    void expectScheduledOnThursdayAtNine(const QString& id)
    {
        // Waits for the task to gain a time, so the id must be of a task that had none; a timed
        // one would pass at once.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const auto task = SharedKey::allTasks()->byId(id);
            return task && task->startDateIncludesTime;
        }));
        // Read from the database, which shows that the drop was saved and not only displayed.
        const TaskDo stored = *storedTask(id);
        EXPECT_EQ(text(*stored.startDate), "2025-03-06 21:00");
        EXPECT_EQ(text(*stored.endDate), "2025-03-06 22:00");
    }

};

} // namespace PlannerViewTests
