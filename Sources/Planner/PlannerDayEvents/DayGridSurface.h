#pragma once

#include "Arch/Store.h"
#include "Planner/PlannerDayEvents/DayColumnBlocks.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"

#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// The day grid as one painted surface: the hour labels and lines, one or
// more day columns with their timed items (through `DayColumnBlocks`), the
// current-time line and, while something is dragged over a column, the slot
// it would take. Clicks, double clicks and drops on a column's background
// reach that column's store of `PlannerDayEventsFeature`; positions handed
// to it are in the column's own coordinates. Nothing here is a widget per
// hour or per item, so scrolling repaints only what comes into view.
class DayGridSurface : public QWidget {
    Q_OBJECT
public:
    enum class TimeLine {
        todayColumn,  // one column: the line with its time, only on today
        acrossColumns // the week board: a plain line over every column
    };
    struct Column {
        Date day;
        arch::Store<PlannerDayEventsFeature> store;
        std::unique_ptr<DayColumnBlocks> blocks;
        std::unique_ptr<PlannerDayEventsDropDelegate> delegate;
    };

    DayGridSurface(double hourHeight, TimeLine timeLine, QWidget* parent = nullptr);
    ~DayGridSurface() override;

    // Replaces the columns; each gets the event and task blocks unless `blocks` makes others.
    using BlocksFactory = std::function<std::unique_ptr<DayColumnBlocks>()>;
    void setColumns(QList<std::pair<Date, arch::Store<PlannerDayEventsFeature>>> columns, BlocksFactory blocks = {});
    int columnCount() const { return int(m_columns.size()); }
    const Column& column(int index) const { return m_columns[size_t(index)]; }
    // The column's area in this widget's coordinates.
    QRectF columnRect(int index) const;
    int columnAt(QPointF point) const;
    // A point of this widget in column `index`'s coordinates and back.
    QPointF toColumn(int index, QPointF point) const { return point - QPointF(columnRect(index).left(), 0); }

    // Presses an item as a click does (assistive tools use it).
    bool activateItem(int column, const DayColumnBlocks::Item& item);
    // Delete and Backspace on the key item: deleted as its editor's delete row does.
    void deleteItem(int column, const DayColumnBlocks::Item& item);
    // The item the keyboard is on (the arrows move it, Return presses it); none
    // before the grid first takes the focus or once its item is gone.
    struct KeyItem {
        int column = -1;
        QString id;
        bool operator==(const KeyItem&) const = default;
    };
    std::optional<KeyItem> keyItem() const;

    double hourHeight() const { return m_hourHeight; }
    double labelHeight() const;
    // The y of the current hour's row, to scroll it into the middle.
    double currentHourY() const;

    // Now, for the current-time line (tests fix it).
    void setClock(std::function<Date()> now);
    Date now() const { return m_now(); }

    // The slot a drag over the grid would take: the column, its start (minutes) and length.
    struct DropSlot {
        int column = -1;
        int minute = 0;
        int duration = 60;
        QString title;
        bool operator==(const DropSlot&) const = default;
    };
    std::optional<DropSlot> dropSlot() const { return m_slot; }

    // The stretches of time held, before or after, by the tasks a column may draw (those with a
    // time of day) that differ between `before` and `after`; none when too much changed to tell.
    using Span = std::pair<Date, Date>;
    static std::optional<QList<Span>> changedTimedSpans(const arch::IdentifiedArray<TaskDo>& before,
                                                       const arch::IdentifiedArray<TaskDo>& after);

    QSize sizeHint() const override;
    // Lays every column's items out again (shared data changed).
    void relayout();
    // Lays out again, and paints again, only the columns whose day meets one of `spans`.
    void relayout(const QList<Span>& spans);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Lays out again the columns whose day (its start and end) `chosen` picks, and marks them to paint.
    void layOutColumns(const std::function<bool(Date dayStart, Date dayEnd)>& chosen);
    friend class DayGridAccessible;
    double gridLeft() const;
    static bool acceptsDrop(const QDropEvent* event);
    void paintHours(QPainter& painter, const QRectF& exposed) const;
    // The background, the weekend tints, the hour labels and lines and the dividers.
    void paintGround(QPainter& painter, const QRectF& exposed) const;
    bool drawGround(QPainter& painter, const QRectF& exposed) const;
    void paintTimeLine(QPainter& painter) const;
    void paintSlot(QPainter& painter) const;
    QRectF timeLineRect() const;
    QRectF slotRect(const DropSlot& slot) const;
    void track(const class QMimeData* data, QPointF position);
    void leaveColumn();
    void scheduleMinuteTick();
    // The keyboard's item: its place in `items` order, kept to one that exists.
    std::optional<std::pair<int, DayColumnBlocks::Item>> keyEntry() const;
    // A column's items in the order the arrows take them.
    QList<DayColumnBlocks::Item> keyOrder(int column) const;
    void moveKeyItem(int key);
    void setKeyItem(int column, const DayColumnBlocks::Item& item);
    // The keyboard follows a block chosen elsewhere (a click, an editor, a list).
    void followSelection();
    // Another item takes the place of a key item that is gone.
    void keepKeyItem();
    void scrollToKeyItem();
    static bool movesKeyItem(const class QKeyEvent* event);

    double m_hourHeight;
    TimeLine m_timeLine;
    std::vector<Column> m_columns;
    arch::DependencyValues m_dependencies; // of the view's maker, for the columns' items
    arch::CalendarValue m_calendar;
    std::function<Date()> m_now;
    QTimer m_minuteTimer;
    std::optional<DropSlot> m_slot;
    int m_dragColumn = -1;
    std::optional<KeyItem> m_keyItem;
    int m_keyPlace = 0; // the key item's place in its column's key order
    int m_pressColumn = -1;
    bool m_pressOnItem = false;
    QPointF m_pressPoint;
    QMetaObject::Connection m_eventsChanged;
    // The ground as last painted, with everything it was painted from.
    struct Ground {
        struct Key {
            QSize size;
            double scale = 1;
            QPointF phase; // the surface's offset within its first device pixel
            int dpi = 0;
            QColor background, gray, border, lightGray;
            QFont font;
            double labelHeight = 0;
            QList<bool> weekends;
            bool operator==(const Key&) const = default;
        };
        Key key;
        QImage image;
    };
    mutable Ground m_ground;
    arch::IdentifiedArray<TaskDo> m_seenTasks; // the tasks the columns were last told of
};
