#pragma once

#include "Arch/Store.h"
#include "Planner/Event/EventFeature.h"
#include "Planner/PlannerDayEvents/DayColumnBlocks.h"
#include "Planner/PlannerTask/PlannerTaskFeature.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QMimeData;

// The day column's event and task blocks: laid out side by side where they
// share a start and indented where they overlap an earlier one, each in a
// store of its own. The column paints and hit-tests them; a press on a
// block's top or bottom 4 points resizes it, a drag of an event's body hands
// the system a drag of the event's id (the project's own type), a drag of a
// task's body moves the task, and a click selects.
class TimedDayBlocks : public DayColumnBlocks {
public:
    // `surface` is repainted when a block changes and carries the resize cursor.
    explicit TimedDayBlocks(QWidget* surface);
    ~TimedDayBlocks() override;

    void layout(const Layout& layout) override;
    void paint(QPainter& painter, const QRectF& exposed) const override;
    QList<Item> items() const override;
    bool activate(const Item& item) override;
    bool mousePress(QMouseEvent* event, QPointF point) override;
    bool mouseMove(QMouseEvent* event, QPointF point) override;
    bool mouseRelease(QMouseEvent* event, QPointF point) override;
    void hover(std::optional<QPointF> point) override;

    struct EventBlock {
        arch::Store<EventFeature> store;
        arch::Subscription subscription;
    };
    struct TaskBlock {
        arch::Store<PlannerTaskFeature> store;
        arch::Subscription subscription;
    };
    const std::vector<EventBlock>& eventBlocks() const { return m_events; }
    const std::vector<TaskBlock>& taskBlocks() const { return m_tasks; }
    // The block rectangles in column coordinates.
    QRectF eventRect(const EventFeature::State& state) const;
    QRectF taskRect(const PlannerTaskFeature::State& state) const;

    // Starts the system drag of an event (tests replace it; the data is theirs then).
    using DragStarter = std::function<void(QWidget* source, QMimeData* data)>;
    static void setDragStarter(DragStarter starter);

private:
    enum class Zone { body, top, bottom, checkbox };
    struct Press {
        Kind kind = Kind::event;
        int index = -1;
        Zone zone = Zone::body;
        QPointF origin;
        bool dragging = false;
    };
    std::optional<Press> hit(QPointF point) const;
    void apply(const Layout& layout);
    void finishPress();

    QPointer<QWidget> m_surface;
    Layout m_layout;
    std::function<Date()> m_now;
    std::vector<EventBlock> m_events;
    std::vector<TaskBlock> m_tasks;
    std::optional<Press> m_press;
    std::optional<Layout> m_pendingLayout;
    std::optional<std::pair<Kind, QString>> m_hovered;
};
