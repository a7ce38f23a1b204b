#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Models/SharedKeys.h"
#include "VelCore/Date.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QImage;
class QMouseEvent;
class QPainter;

// Copies the `source` pixels of `image` onto the painter's device with their
// top left at device pixel `at`, one image pixel to one device pixel, whatever
// the painter's transform (the blocks' and the grid's cached pictures).
void blitToDevice(QPainter& painter, QPointF at, const QImage& image, const QRectF& source);

// The timed items of one day column as the column paints and hit-tests
// them. The day grid owns one per column and calls it in the column's own
// coordinates (x from the column's leading edge, y in the grid's content:
// hour k's line at PlannerGeometry::hourLineY(k)). The event and task blocks
// of the planner implement it; `PlainDayBlocks` is the simple rendering
// used until then and a reference for the contract.
class DayColumnBlocks {
public:
    enum class Kind { event, task };
    struct Item {
        Kind kind = Kind::event;
        QString id;    // the event's key in the shared event file, or the task's id
        QString title; // plain text
        Date start;
        Date end;
        QRectF rect; // in column coordinates, after `layout`
        // Not drawn for want of room: counted in a marker, whose rectangle `rect` is then.
        bool hidden = false;
        bool operator==(const Item&) const = default;
    };
    struct Layout {
        Date day;
        double width = 0;
        double hourHeight = 60;
        double labelHeight = 13;
        arch::CalendarValue calendar;
    };

    virtual ~DayColumnBlocks() = default;

    // Places the day's items for a column of `layout.width`; called when the
    // column is made or resized and when the shared events, calendars or
    // tasks change.
    virtual void layout(const Layout& layout) = 0;
    // Paints the items that meet `exposed` (column coordinates).
    virtual void paint(QPainter& painter, const QRectF& exposed) const = 0;
    // The items, for hit tests and for the accessible children of the grid.
    virtual QList<Item> items() const = 0;
    // The drawn item under the point.
    std::optional<Item> itemAt(QPointF point) const;
    // Whether a click at the point is the blocks' (an item, or what stands for hidden ones).
    virtual bool covers(QPointF point) const { return itemAt(point).has_value(); }
    // A click on an item (or an accessible press). Returns false to let the
    // column take the click as one on its background.
    virtual bool activate(const Item& item) = 0;
    // Pointer events over the column before the column handles them (moving
    // and resizing blocks); true when taken.
    virtual bool mousePress(QMouseEvent*, QPointF) { return false; }
    virtual bool mouseMove(QMouseEvent*, QPointF) { return false; }
    virtual bool mouseRelease(QMouseEvent*, QPointF) { return false; }
    // The pointer moves over the column with no button down (none: it left).
    virtual void hover(std::optional<QPointF>) {}
};

// The day's timed events (of shown calendars) and timed tasks as plain
// rounded blocks, overlapping ones side by side; a click selects the item.
class PlainDayBlocks : public DayColumnBlocks {
public:
    void layout(const Layout& layout) override;
    void paint(QPainter& painter, const QRectF& exposed) const override;
    QList<Item> items() const override { return m_items; }
    bool activate(const Item& item) override;

    // The day's timed items in start order, before placement.
    static QList<Item> itemsOfDay(Date day, const arch::IdentifiedArray<Event>& events,
                                  const arch::IdentifiedArray<UserCalendar>& calendars,
                                  const arch::IdentifiedArray<TaskDo>& tasks, const arch::CalendarValue& calendar);

private:
    QList<Item> m_items;
    QHash<QString, QColor> m_colors;
};
