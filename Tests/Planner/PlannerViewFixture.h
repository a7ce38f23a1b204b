#pragma once

#include "PlannerTestSupport.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Planner/AllDayEvents/AllDayEventsView.h"
#include "Planner/PlannerDay/DayPageController.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Planner/PlannerView.h"
#include "Planner/PlannerWeek/PlannerWeekView.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskView.h"
#include "Tasks/TaskDropDelegate.h"
#include <VelCore/DesignSystem/VelCoreAssets.h>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

using namespace PlannerTest;
using F = PlannerFeature;

namespace PlannerViewTests {

// Light and dark pictures of the widget in build/screenshots.
inline void screenshots(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELBIN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    auto save = [&](const QString& suffix) {
        QApplication::processEvents();
        QPixmap pm(widget->size());
        pm.fill(Theme::customBackground());
        widget->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
        pm.save(dir + u'/' + name + suffix + QStringLiteral(".png"));
    };
    save(QString());
    VelCoreResources::setAppearance(Appearance::dark);
    QPalette dark = QApplication::style()->standardPalette();
    dark.setColor(QPalette::Window, Theme::customBackground());
    dark.setColor(QPalette::Base, Theme::customSecondaryBackground());
    dark.setColor(QPalette::Button, Theme::customSecondaryBackground());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    widget->setPalette(dark);
    save(QStringLiteral("-dark"));
    VelCoreResources::setAppearance(std::nullopt);
    widget->setPalette(QPalette());
    QApplication::processEvents();
}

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

class PlannerViewTest : public PlannerFixture {
protected:
    // Wednesday 5 March 2025 at 13:45 in New York.
    Date now = at(2025, 3, 5, 13, 45);
    std::optional<arch::Store<F>> store;
    std::unique_ptr<PlannerView> view;

    void SetUp() override
    {
        SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(
            {UserCalendar(AccessRole::owner, "3E95FF", "home", "Home", CalendarSource::appleCalendar()),
             UserCalendar(AccessRole::owner, "FE3131", "work", "Work", CalendarSource::googleCalendar("me@example.com")),
             UserCalendar(AccessRole::owner, "888888", "hidden", "Hidden",
                          CalendarSource::googleCalendar("me@example.com"))}));
        calendars().update("hidden", [](UserCalendar& c) { c.isVisible = false; });
        QList<Event> events{
            event("e1", "Stand-up", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 30), "#3E95FF"),
            event("e2", "Design review", at(2025, 3, 5, 10), at(2025, 3, 5, 11, 30), "#FE3131", "work"),
            event("e3", "Lunch with Ana", at(2025, 3, 5, 12), at(2025, 3, 5, 13), "#34C759"),
            event("e4", "Planning", at(2025, 3, 3, 14), at(2025, 3, 3, 15, 30), "#AF52DE", "work"),
            event("e5", "Dentist", at(2025, 3, 6, 8, 30), at(2025, 3, 6, 9, 15), "#FF9500"),
            event("e6", "Workshop", at(2025, 3, 7, 13), at(2025, 3, 7, 17), "#3E95FF"),
            event("e7", "Hidden thing", at(2025, 3, 5, 15), at(2025, 3, 5, 16), "#888888", "hidden"),
            event("a1", "Conference", at(2025, 3, 4), at(2025, 3, 6), "#5AC8FA", "home", true),
            event("a2", "Mum's birthday", at(2025, 3, 5), at(2025, 3, 6), "#FF2D55", "home", true),
        };
        SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
        TaskDo untimed = Build::task("t3");
        untimed.title = "Call the plumber";
        untimed.startDate = at(2025, 3, 5);
        storeTasks({timedTask("t1", "Write the report", at(2025, 3, 5, 10, 30), 90),
                    timedTask("t2", "Pay invoices", at(2025, 3, 4, 16)), untimed});
        SharedKey::selectedDate().set(now);
    }
    struct Calendars {
        void update(const QString& id, std::function<void(UserCalendar&)> fn)
        {
            SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& all) { all.update(id, fn); });
        }
    };
    static Calendars calendars() { return {}; }

    void open(PlannerLayout layout)
    {
        SharedKey::plannerLayout().set(layout);
        auto deps = dependencies(1, now);
        arch::withDependencies(deps, [&] {
            store.emplace(F::State(std::nullopt, 60), deps);
            view = std::make_unique<PlannerView>(*store);
        });
        view->resize(1280, 820);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
    }
    DayGridSurface* grid() const
    {
        if (view->weekBoard())
            return view->weekBoard()->grid();
        return view->dayPager()->page()->grid();
    }
};

} // namespace PlannerViewTests
