/*
 * Builds events and reads the planner's grid for the tests of timed blocks and all-day chips.
 * SetUp fills the shared state; a test then opens a layout and waits for its columns before it
 * uses the helpers, which look into the open view. In the week layout column 0 is Sunday, so
 * Wednesday is 3.
 */
#pragma once

#include "BlockTestSupport.h"
#include "PlannerPageFixture.h"
#include "Planner/AllDayEvents/AllDayEventView.h"
#include "Planner/AllDayEvents/AllDayEventsView.h"
#include "Planner/CalendarSelection/CalendarSelectionView.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"
#include "Planner/PlannerDayEvents/TimedDayBlocks.h"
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

// Shares its address with the account in googleEvent; the status decides whether an event counts
// as a pending invitation.
inline Participant self(ResponseStatus status)
{
    Participant p;
    p.email = "me@example.com";
    p.isSelf = true;
    p.status = status;
    return p;
}

class TimedBlocksViewTest : public PlannerPageTest {
protected:
    // One "format=bytes" entry for each format of a drag, then "urls" or "no urls".
    QList<QByteArray> draggedData;

    // In TimedBlocksFixture.cpp.
    void SetUp() override;
    void TearDown() override;
    // Null when the column holds another kind of blocks.
    TimedDayBlocks* blocks(int column) const
    {
        return dynamic_cast<TimedDayBlocks*>(const_cast<DayColumnBlocks*>(grid()->column(column).blocks.get()));
    }
    // A block's rectangle in the grid's coordinates.
    QRectF rectOf(int column, const QString& id) const
    {
        // Item rectangles start at their column's left edge, so only x is shifted.
        for (const auto& item : grid()->column(column).blocks->items())
            if (item.id == id)
                return item.rect.translated(grid()->columnRect(column).left(), 0);
        // The test is marked failed but runs on with an empty rectangle.
        ADD_FAILURE() << "no block " << id.toStdString();
        return {};
    }
    // Scrolls the week board only; with none open it just processes events.
    void scrollTo(double y)
    {
        QScrollArea* scroll = view->weekBoard() ? view->weekBoard()->scrollArea() : nullptr;
        if (scroll)
            scroll->verticalScrollBar()->setValue(int(y));
        QApplication::processEvents();
    }
};

} // namespace TimedBlocksViewTests
