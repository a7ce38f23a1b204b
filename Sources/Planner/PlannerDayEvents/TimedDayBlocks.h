#pragma once

#include "Arch/Store.h"
#include "Planner/Event/EventFeature.h"
#include "Planner/PlannerDayEvents/DayColumnBlocks.h"
#include "Planner/PlannerDayEvents/DayColumnLayout.h"
#include "Planner/PlannerTask/PlannerTaskFeature.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;

// The day column's event and task blocks: laid out side by side where they
// share a start and indented where they overlap an earlier one, each in a
// store of its own. The column paints and hit-tests them; a press on a
// block's top or bottom 4 points resizes it, a drag of an event's body hands
// the system a drag of the event's id (the project's own type), a drag of a
// task's body moves the task, and a click selects. Where the column is too
// narrow for every overlapping block to show its start time, the blocks that do
// not fit are counted in a "+N" marker, whose click lists them.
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
    bool covers(QPointF point) const override;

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

    // The markers counting blocks not drawn, their rectangles in column coordinates, and the
    // list of a marker's blocks while it is open.
    const DayColumnLayout::Markers& markers() const { return m_markers; }
    QRectF markerRect(int marker) const;
    static QString markerText(int count);
    QWidget* hiddenList() const { return m_list && m_list->isVisible() ? m_list.data() : nullptr; }
    // The least width of a block, that of its start time with its padding; narrower than
    // `narrowWidth`, a block leads with its start time.
    static double leastWidth();
    static double narrowWidth();

    // Starts the system drag of an event (tests replace it; the data is theirs then).
    using DragStarter = std::function<void(QWidget* source, QMimeData* data)>;
    static void setDragStarter(DragStarter starter);

    // Where a block's title goes and in what font. A block too short for a line
    // of `font` inside its padding (`content`) gets one line, centred in the block,
    // in a font that fits it.
    struct TitleLine {
        QFont font;
        QRectF rect;
        bool shortened = false; // one line only, no time below
    };
    static TitleLine titleLine(const QRectF& block, const QRectF& content, const QFont& font);

private:
    enum class Zone { body, top, bottom, checkbox };
    struct Press {
        Kind kind = Kind::event;
        int index = -1;
        Zone zone = Zone::body;
        QPointF origin;
        bool dragging = false;
        int marker = -1; // a press on a marker, not a block
    };
    // Everything a block's picture depends on; a block whose look is unchanged is not painted again.
    struct EventLook {
        QSizeF size;
        QColor fill, base, text;
        bool invitation = false, declined = false, untitled = false;
        QString icon, title, time;
        int lines = 1;
        QFont titleFont, timeFont;
        bool narrow = false; // the start time first, then the title
        bool operator==(const EventLook&) const = default;
    };
    struct TaskLook {
        QSizeF size;
        QColor fill, base, text, accent, checkmark;
        bool done = false;
        QString title;
        QFont font;
        QString time; // a narrow block's start time, shown in place of its checkbox
        QFont timeFont;
        bool operator==(const TaskLook&) const = default;
    };
    template <class Look>
    struct Sprite {
        Look look;
        QPointF phase; // the block's offset within its first device pixel
        double scale = 1;
        int dpi = 0;
        QImage image;
    };
    static void paintEventBlock(QPainter& painter, const QRectF& r, const EventLook& look);
    static void paintTaskBlock(QPainter& painter, const QRectF& r, const TaskLook& look);
    template <class Look>
    static void drawBlock(QPainter& painter, const QRectF& r, double opacity, const Look& look, Sprite<Look>& sprite,
                          void (*paintBlock)(QPainter&, const QRectF&, const Look&));

    std::optional<Press> hit(QPointF point) const;
    void apply(const Layout& layout);
    void finishPress();
    bool hidden(const QString& id) const { return m_placed.value(id).marker >= 0; }
    void paintMarkers(QPainter& painter, const QRectF& exposed) const;
    // Opens the list of the marker's blocks beside it; `origin` is the column's in the surface.
    void showHidden(int marker, QPointF origin);

    QPointer<QWidget> m_surface;
    Layout m_layout;
    std::function<Date()> m_now;
    std::vector<EventBlock> m_events;
    std::vector<TaskBlock> m_tasks;
    std::optional<Press> m_press;
    std::optional<Layout> m_pendingLayout;
    std::optional<std::pair<Kind, QString>> m_hovered;
    DayColumnLayout::Placements m_placed;
    DayColumnLayout::Markers m_markers;
    std::optional<int> m_hoveredMarker;
    double m_narrowWidth = 0; // narrowWidth() for the fonts of the last layout
    QPointer<QWidget> m_list;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // the list's rows act while it lives
    // The blocks' pictures by id, made on first paint.
    mutable QHash<QString, Sprite<EventLook>> m_eventSprites;
    mutable QHash<QString, Sprite<TaskLook>> m_taskSprites;
};
