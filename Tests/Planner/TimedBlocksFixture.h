#pragma once

#include "BlockTestSupport.h"
#include "Planner/AllDayEvents/AllDayEventView.h"
#include "Planner/AllDayEvents/AllDayEventsView.h"
#include "Planner/CalendarSelection/CalendarSelectionView.h"
#include "Planner/PlannerDay/DayPageController.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"
#include "Planner/PlannerDayEvents/TimedDayBlocks.h"
#include "Planner/PlannerView.h"
#include "Planner/PlannerWeek/PlannerWeekView.h"
#include "Style/Theme/Theme.h"
#include <VelCore/DesignSystem/VelCoreAssets.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QDrag>
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

using namespace PlannerTest;
using F = PlannerFeature;

namespace TimedBlocksViewTests {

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

inline Event googleEvent(const QString& id, const QString& title, Date start, Date end, const QString& color,
                  const QString& calendar = "home", bool allDay = false)
{
    Event e = BlockTest::event(id, start, end, calendar, title);
    e.color = color;
    e.isAllDay = allDay;
    // Of an account: the system store's refreshes leave them alone.
    e.source = CalendarSource::googleCalendar("me@example.com");
    return e;
}

inline Participant self(ResponseStatus status)
{
    Participant p;
    p.email = "me@example.com";
    p.isSelf = true;
    p.status = status;
    return p;
}

class TimedBlocksViewTest : public PlannerFixture {
protected:
    Date now = at(2025, 3, 5, 13, 45);
    std::optional<arch::Store<F>> store;
    std::unique_ptr<PlannerView> view;
    QList<QByteArray> draggedData;

    void SetUp() override
    {
        SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(
            {UserCalendar(AccessRole::owner, "3E95FF", "home", "Home", CalendarSource::appleCalendar()),
             UserCalendar(AccessRole::owner, "FE3131", "work", "Work", CalendarSource::googleCalendar("me@example.com")),
             UserCalendar(AccessRole::owner, "34C759", "Team", "Team", CalendarSource::googleCalendar("Me@example.com"))}));
        Event invitation = googleEvent("inv", "Offsite invitation", at(2025, 3, 5, 14), at(2025, 3, 5, 15, 30), "#AF52DE", "work");
        invitation.attendees = {self(ResponseStatus::needsAction)};
        Event declined = googleEvent("dec", "Declined sync", at(2025, 3, 6, 11), at(2025, 3, 6, 12), "#FF9500", "work");
        declined.attendees = {self(ResponseStatus::declined)};
        Event focus = googleEvent("foc", "Focus", at(2025, 3, 6, 13), at(2025, 3, 6, 15), "#5856D6", "work");
        focus.type = EventType::focusTime;
        Event allDayInvite = googleEvent("ai", "Retreat", at(2025, 3, 6), at(2025, 3, 8), "#FF2D55", "work", true);
        allDayInvite.attendees = {self(ResponseStatus::needsAction)};
        SharedKey::allEvents().set(arch::IdentifiedArray<Event>(QList<Event>{
            googleEvent("e1", "Stand-up", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 30), "#3E95FF"),
            googleEvent("e2", "Design review", at(2025, 3, 5, 10), at(2025, 3, 5, 11, 30), "#FE3131", "work"),
            googleEvent("e3", "Interviews", at(2025, 3, 5, 10), at(2025, 3, 5, 12), "#34C759", "Team"),
            googleEvent("e4", "Nested call", at(2025, 3, 5, 11), at(2025, 3, 5, 12), "#FF9500"),
            invitation, declined, focus,
            googleEvent("late", "Night train", at(2025, 3, 4, 22), at(2025, 3, 5, 1), "#5AC8FA"),
            googleEvent("a1", "Conference", at(2025, 3, 4), at(2025, 3, 6), "#5AC8FA", "home", true),
            googleEvent("a2", "Mum's birthday", at(2025, 3, 5), at(2025, 3, 6), "#FF2D55", "home", true),
            allDayInvite,
        }));
        storeTasks({BlockTest::task("t1", at(2025, 3, 5, 10), at(2025, 3, 5, 11)),
                    BlockTest::task("t2", at(2025, 3, 6, 16), at(2025, 3, 6, 17))});
        SharedKey::allTasks().withLock([](arch::IdentifiedArray<TaskDo>& all) {
            all.update("t1", [](TaskDo& t) { t.title = "Write the report"; });
            all.update("t2", [](TaskDo& t) { t.title = "Pay invoices"; });
        });
        SharedKey::selectedDate().set(now);
        SharedKey::selectedEvents().set({});
        SharedKey::selectedTasks().set({});
        TimedDayBlocks::setDragStarter([this](QWidget*, QMimeData* data) {
            for (const QString& format : data->formats())
                draggedData << format.toUtf8() + "=" + data->data(format);
            draggedData << (data->hasUrls() ? "urls" : "no urls");
            delete data;
        });
    }
    void TearDown() override
    {
        TimedDayBlocks::setDragStarter([](QWidget* source, QMimeData* data) {
            auto* drag = new QDrag(source);
            drag->setMimeData(data);
            drag->exec(Qt::MoveAction);
        });
        PlannerFixture::TearDown();
    }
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
    TimedDayBlocks* blocks(int column) const
    {
        return dynamic_cast<TimedDayBlocks*>(const_cast<DayColumnBlocks*>(grid()->column(column).blocks.get()));
    }
    // A block's rectangle in the grid's coordinates.
    QRectF rectOf(int column, const QString& id) const
    {
        for (const auto& item : grid()->column(column).blocks->items())
            if (item.id == id)
                return item.rect.translated(grid()->columnRect(column).left(), 0);
        ADD_FAILURE() << "no block " << id.toStdString();
        return {};
    }
    void scrollTo(double y)
    {
        QScrollArea* scroll = view->weekBoard() ? view->weekBoard()->scrollArea() : nullptr;
        if (scroll)
            scroll->verticalScrollBar()->setValue(int(y));
        QApplication::processEvents();
    }
};

} // namespace TimedBlocksViewTests
