/*
 * Draws the day columns of the planner on one widget and turns pointer, keyboard, drag and
 * accessibility input into calls on each column's blocks, store and drop delegate. Changes in the
 * shared arrays lay columns out again, and painting, hit tests and the accessible children then
 * read the items the blocks hold. The current item of the keyboard is kept as a column and an id
 * and looked up anew at each use, so it survives layouts. Rectangles of items are in column
 * coordinates and are shifted by the column's left edge wherever the surface needs them.
 */
#include "Planner/PlannerDayEvents/DayGridSurface.h"

#include "Arch/BuiltinDependencies.h"
#include "Events/EventEditorView.h"
#include "Planner/PlannerDayEvents/TimedDayBlocks.h"
#include "Planner/PlannerGeometry.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/EditTaskView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {
// Sent along with both background taps, the single and the double one.
const arch::Animation kPlannerSpring = arch::Animation::spring(150);

} // namespace

// One accessible child per painted item, so assistive tools and scenario
// tests find blocks by name and press them.
class DayGridItemAccessible : public QAccessibleInterface {
public:
    DayGridItemAccessible(DayGridSurface* grid, int column, DayColumnBlocks::Item item)
        : m_grid(grid), m_column(column), m_item(std::move(item))
    {
    }
    // The pointer turns null when the grid is destroyed, so a client still holding this child sees
    // it as invalid.
    bool isValid() const override { return m_grid; }
    // Items are painted, not widgets, so there is no object to return; clients reach the child
    // through its parent.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
        {
            if (!m_item.title.isEmpty())
                return m_item.title;
            // An untitled event is named as it is drawn.
            return m_item.kind == DayColumnBlocks::Kind::event ? QObject::tr("New Event") : QObject::tr("Untitled");
        }
        if (t == QAccessible::Description) {
            const auto calendar = arch::CalendarValue{QTimeZone::systemTimeZone(), QLocale(), 1};
            return m_item.start.toQDateTime(calendar.timeZone).toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ")
                   + m_item.end.toQDateTime(calendar.timeZone).toString(QStringLiteral("HH:mm"));
        }
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // The item's rectangle starts at its column's edge, so it is moved to the surface first
        // and then mapped to the screen.
        if (!m_grid)
            return {};
        const QRectF local = m_item.rect.translated(m_grid->columnRect(m_column).left(), 0);
        return QRect(m_grid->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        // Asks the grid for its current item instead of storing a flag, so the state follows the
        // keyboard without this child being told.
        s.focused = m_grid && m_grid->hasFocus()
                    && m_grid->keyItem() == DayGridSurface::KeyItem{m_column, m_item.id};
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The returned interface is a member of this object and lives as long as it does; the
        // caller must not delete it.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(&m_actions) : nullptr;
    }
    const DayColumnBlocks::Item& item() const { return m_item; }
    int column() const { return m_column; }

private:
    class Actions : public QAccessibleActionInterface {
    public:
        explicit Actions(DayGridItemAccessible* owner) : m_owner(owner) {}
        QStringList actionNames() const override { return {pressAction()}; }
        void doAction(const QString& name) override
        {
            // Takes the same way as Return in the grid. The blocks' activate answers the press,
            // and where it changes the selection to this item, followSelection makes it the
            // keyboard's current one.
            if (name == pressAction() && m_owner->m_grid)
                m_owner->m_grid->activateItem(m_owner->m_column, m_owner->m_item);
        }
        QStringList keyBindingsForAction(const QString&) const override { return {}; }

    private:
        DayGridItemAccessible* m_owner;
    };

    QPointer<DayGridSurface> m_grid;
    int m_column;
    // A copy from when the child was made. DayGridAccessible::child compares it with the present
    // item and makes a new child when they differ.
    DayColumnBlocks::Item m_item;
    Actions m_actions{this};
};

// Presents the items as one flat list: the columns from left to right and, within a column, the
// order of the blocks' items. DayGridSurface::setKeyItem counts positions in this same order, so
// the two must change together.
class DayGridAccessible : public QAccessibleWidget {
public:
    explicit DayGridAccessible(DayGridSurface* grid) : QAccessibleWidget(grid, QAccessible::Grouping) {}
    ~DayGridAccessible() override
    {
        // The children were registered with QAccessible, which owns them from then on, so they are
        // deleted through their ids and not by pointer.
        for (QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(entries().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto all = entries();
        if (index < 0 || index >= all.size())
            return nullptr;
        const auto& [column, item] = all[index];
        // The column is part of the key because an event across midnight has the same id in two
        // columns, and each needs its own child.
        const QString key = QString::number(column) + u'/' + item.id;
        if (auto it = m_ids.constFind(key); it != m_ids.constEnd()) {
            auto* existing = static_cast<DayGridItemAccessible*>(QAccessible::accessibleInterface(*it));
            // The same child is handed out while its item is unchanged, so clients can compare
            // pointers. Any difference, a new title, time or rectangle, replaces it under the same
            // key.
            if (existing && existing->item() == item)
                return existing;
            QAccessible::deleteAccessibleInterface(*it);
        }
        auto* made = new DayGridItemAccessible(grid(), column, item);
        m_ids.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Walks the list through child(), which makes the children it passes where none exist yet; the
    // comparison works because child() returns the registered instance.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto all = entries();
        for (int i = 0; i < all.size(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }

private:
    DayGridSurface* grid() const { return static_cast<DayGridSurface*>(widget()); }
    QList<std::pair<int, DayColumnBlocks::Item>> entries() const
    {
        QList<std::pair<int, DayColumnBlocks::Item>> out;
        for (int c = 0; c < grid()->columnCount(); ++c)
            for (const auto& item : grid()->column(c).blocks->items())
                out.append({c, item});
        return out;
    }
    mutable QHash<QString, QAccessible::Id> m_ids;
};

namespace {
QAccessibleInterface* gridAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks the factories with the class name of the object and then of its base classes, so a
    // subclass of the grid gets this interface too, and the cast holds for it.
    if (className == QLatin1String("DayGridSurface") && object && object->isWidgetType())
        return new DayGridAccessible(static_cast<DayGridSurface*>(object));
    return nullptr;
}
} // namespace

// The calendar and the clock are read from the dependencies once, here. The observers registered
// below carry the later changes of the shared data; setClock replaces the clock.
DayGridSurface::DayGridSurface(double hourHeight, TimeLine timeLine, QWidget* parent)
    : QWidget(parent), m_hourHeight(hourHeight), m_timeLine(timeLine), m_dependencies(arch::derivedDependencies({})),
      m_calendar(arch::dependency<arch::CalendarProvider>()), m_now(arch::dependency<arch::DateProvider>())
{
    // The factory serves all grids of the program, so the static makes sure it is installed with
    // the first one only.
    static const bool factoryInstalled = (QAccessible::installFactory(gridAccessibleFactory), true);
    (void)factoryInstalled;
    setAcceptDrops(true);
    // Qt does not clear the background before a paint event with this set, so the ground must
    // cover the exposed area fully; paintGround does so with its first fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus); // a Tab stop: the arrows move between its items
    setMouseTracking(true); // the blocks' hover look and resize cursor
    setAccessibleName(tr("Day grid"));
    setMinimumHeight(int(std::ceil(PlannerGeometry::contentHeight(m_hourHeight, labelHeight()))));
    // Single shot, because the wait differs from tick to tick and is computed again after each
    // one.
    m_minuteTimer.setSingleShot(true);
    connect(&m_minuteTimer, &QTimer::timeout, this, [this] {
        // The line has moved since it was last painted, and an hour's height of margin above and
        // below takes in its old place as well.
        update(timeLineRect().toAlignedRect().adjusted(0, -m_hourHeight, 0, m_hourHeight));
        scheduleMinuteTick();
    });
    scheduleMinuteTick();
    // The items follow the shared arrays they are drawn from.
    SharedKey::allEvents().observe(this, [this](const auto&) { relayout(); });
    SharedKey::allCalendars().observe(this, [this](const auto&) { relayout(); });
    // Tasks without a time of day are no items of a column: editing one lays nothing out again,
    // and a timed one only the columns of the days it leaves and reaches.
    m_seenTasks = SharedKey::allTasks().value();
    SharedKey::allTasks().observe(this, [this](const arch::IdentifiedArray<TaskDo>& tasks) {
        // No value means the difference could not be told, so all columns are laid out; an empty
        // list means no timed task was touched, so none is. The seen array is replaced before any
        // layout, so the next change is compared with this one.
        const std::optional<QList<Span>> spans = changedTimedSpans(m_seenTasks, tasks);
        m_seenTasks = tasks;
        if (!spans)
            relayout();
        else if (!spans->isEmpty())
            relayout(*spans);
    });
    SharedKey::selectedEvents().observe(this, [this](const auto&) { followSelection(); });
    SharedKey::selectedTasks().observe(this, [this](const auto&) { followSelection(); });
    // The label height follows the font factor and enters both the content height and the place of
    // the items, so the two are renewed together.
    connect(&FontManager::shared(), &FontManager::changed, this, [this] {
        setMinimumHeight(int(std::ceil(PlannerGeometry::contentHeight(m_hourHeight, labelHeight()))));
        relayout();
    });
}

DayGridSurface::~DayGridSurface() = default;

std::optional<QList<DayGridSurface::Span>> DayGridSurface::changedTimedSpans(const arch::IdentifiedArray<TaskDo>& before,
                                                                            const arch::IdentifiedArray<TaskDo>& after)
{
    // Columns draw only tasks with a start at a time of day.
    auto timed = [](const TaskDo* task) { return task && task->startDateIncludesTime && task->startDate.has_value(); };
    const auto difference = after.differenceFrom(before, 32);
    if (!difference)
        return std::nullopt;
    QList<Span> spans;
    auto add = [&](const TaskDo* task) {
        if (!timed(task))
            return;
        // As a column draws it: an hour where the end is missing or not after the start.
        const Date start = *task->startDate;
        const Date hour = start.addingTimeInterval(3600);
        // The span may be longer than the block: a task from 23:30 to 23:45 counts until 00:30 and
        // has the next day's column laid out too, which costs time but changes nothing there.
        const Date end = task->endDate && *task->endDate > hour ? *task->endDate : hour;
        spans.append({start, end});
    };
    // Each id is looked up in both arrays. A task moved from Monday to Wednesday thus gives a span
    // on each day, so its old block goes and the new one appears. An added task is missing from
    // the first array and a removed one from the second, which the null test in timed passes over.
    for (const auto* ids : {&difference->changed, &difference->added, &difference->moved, &difference->removed})
        for (const QString& id : *ids) {
            add(before.byId(id));
            add(after.byId(id));
        }
    return spans;
}

bool DayGridSurface::activateItem(int index, const DayColumnBlocks::Item& item)
{
    // An accessible child can outlive a change of the columns and still carry its old index, so
    // the range is checked here.
    if (index < 0 || index >= columnCount())
        return false;
    return m_columns[size_t(index)].blocks->activate(item);
}

void DayGridSurface::deleteItem(int index, const DayColumnBlocks::Item& item)
{
    // The block opens in its editor, as on Return, and the editor deletes it as its own
    // delete row does (a repeating event asks which of its days first).
    if (!activateItem(index, item))
        return;
    if (item.kind == DayColumnBlocks::Kind::task) {
        // This relies on the editor being in the window by the time activateItem returns. If none
        // with this id is found, the item stays activated and nothing is deleted.
        for (EditTaskView* editor : window()->findChildren<EditTaskView*>())
            if (editor->taskID() == item.id) {
                editor->requestDelete();
                return;
            }
    } else {
        for (EventEditorView* editor : window()->findChildren<EventEditorView*>())
            if (editor->eventID() == item.id) {
                editor->requestDelete();
                return;
            }
    }
}

void DayGridSurface::setClock(std::function<Date()> now)
{
    // Moves the current-time line and its label; the minute timer goes on by the system clock.
    m_now = std::move(now);
    update();
}

void DayGridSurface::scheduleMinuteTick()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Waits for the rest of the current minute: at 20.5 seconds past, 60000 − 20000 − 500 = 39500
    // ms. The floor of one second keeps a tick just before the turn of a minute from starting a
    // burst of very short ones.
    m_minuteTimer.start(std::max(1000, 60000 - now.time().second() * 1000 - now.time().msec()));
}

double DayGridSurface::labelHeight() const { return PlannerGeometry::kLabelHeight * FontManager::shared().fontFactor(); }

// The extra pixel is the divider that paintHours draws after the hour labels.
double DayGridSurface::gridLeft() const { return PlannerGeometry::kHourLabelsWidth + 1; }

QSize DayGridSurface::sizeHint() const
{
    return QSize(400, int(std::ceil(PlannerGeometry::contentHeight(m_hourHeight, labelHeight()))));
}

void DayGridSurface::setColumns(QList<std::pair<Date, arch::Store<PlannerDayEventsFeature>>> columns,
                                BlocksFactory blocks)
{
    // The old blocks and delegates go with their columns. The slot and the drag column hold
    // indexes into the old list and are dropped too, while the keyboard's item is kept: the layout
    // below looks for its id in the new columns.
    m_columns.clear();
    m_slot.reset();
    m_dragColumn = -1;
    for (auto& [day, store] : columns) {
        Column column{day, store, blocks ? blocks() : std::make_unique<TimedDayBlocks>(this),
                      std::make_unique<PlannerDayEventsDropDelegate>(store)};
        m_columns.push_back(std::move(column));
    }
    relayout();
}

QRectF DayGridSurface::columnRect(int index) const
{
    // The columns share what the hour labels leave. On a surface 761 wide with gridLeft at 61,
    // seven columns get 100 each, and column 2 reaches from 261 to 361. Without columns the width
    // is 0 and there is no division.
    const double left = gridLeft();
    const double width = m_columns.empty() ? 0 : (this->width() - left) / double(m_columns.size());
    return QRectF(left + index * width, 0, width, height());
}

// The right edge is exclusive, so a point on the border of two columns belongs to the right one.
// Over the hour labels the answer is −1, which callers must test before using it as an index.
int DayGridSurface::columnAt(QPointF point) const
{
    for (int i = 0; i < columnCount(); ++i) {
        const QRectF r = columnRect(i);
        if (point.x() >= r.left() && point.x() < r.right())
            return i;
    }
    return -1;
}

double DayGridSurface::currentHourY() const
{
    const QTime time = now().toQDateTime(m_calendar.timeZone).time();
    // The cut to a whole hour followed by half an hour's height gives the middle of the running
    // hour: 14:05 and 14:55 both yield the height of 14:30.
    const int hour = int(float(time.minute()) / 60.0f + float(time.hour()));
    return PlannerGeometry::hourLineY(hour, m_hourHeight, labelHeight()) + m_hourHeight / 2;
}

void DayGridSurface::relayout()
{
    layOutColumns([](Date, Date) { return true; });
    update();
}

void DayGridSurface::relayout(const QList<Span>& spans)
{
    const std::optional<KeyItem> key = m_keyItem;
    layOutColumns([&](Date dayStart, Date dayEnd) {
        // Both bounds count, so a span ending exactly at midnight also chooses the day that begins
        // there. A layout too many does no harm, whereas one too few would leave an old block
        // standing.
        return std::any_of(spans.cbegin(), spans.cend(),
                           [&](const Span& span) { return span.first <= dayEnd && span.second >= dayStart; });
    });
    // The keyboard's ring went to a column not laid out again.
    if (m_keyItem != key)
        update();
}

void DayGridSurface::layOutColumns(const std::function<bool(Date dayStart, Date dayEnd)>& chosen)
{
    // The blocks' layout runs under the grid's own dependencies, whoever triggered it, whether a
    // resize, an observer or the font manager.
    const arch::DependencyScope scope(m_dependencies);
    const auto calendar = m_calendar;
    for (int i = 0; i < columnCount(); ++i) {
        auto& column = m_columns[size_t(i)];
        if (!chosen(PlannerGeometry::startOfDay(column.day, calendar),
                    PlannerGeometry::timeOnDay(column.day, PlannerGeometry::kMinutesPerDay, calendar)))
            continue;
        column.blocks->layout({column.day, columnRect(i).width(), m_hourHeight, labelHeight(), calendar});
        update(columnRect(i).toAlignedRect());
    }
    // Has to follow the loop, since it searches the items the new layouts have just produced.
    keepKeyItem();
}

void DayGridSurface::followSelection()
{
    const QStringList events = SharedKey::selectedEvents().value();
    const QStringList tasks = SharedKey::selectedTasks().value();
    // With several items selected, or none, there is no single item to follow, and the keyboard
    // stays where it was.
    if (events.size() + tasks.size() != 1)
        return;
    const QString id = events.isEmpty() ? tasks.first() : events.first();
    const auto kind = events.isEmpty() ? DayColumnBlocks::Kind::task : DayColumnBlocks::Kind::event;
    // An event across midnight stands in two columns: the one already current or pressed wins.
    QList<int> order;
    if (m_keyItem)
        order << m_keyItem->column;
    order << m_pressColumn;
    for (int c = 0; c < columnCount(); ++c)
        order << c;
    for (int c : std::as_const(order)) {
        if (c < 0 || c >= columnCount())
            continue;
        for (const auto& item : column(c).blocks->items())
            if (item.kind == kind && item.id == id) {
                // An item already current is left alone, as setting it again would scroll the view
                // back to it.
                if (m_keyItem != KeyItem{c, id})
                    setKeyItem(c, item);
                return;
            }
    }
}

void DayGridSurface::keepKeyItem()
{
    if (!m_keyItem || keyEntry())
        return;
    // Moved to another day: it stays current there.
    for (int c = 0; c < columnCount(); ++c)
        for (const auto& item : column(c).blocks->items())
            if (item.id == m_keyItem->id) {
                m_keyItem = KeyItem{c, item.id};
                return;
            }
    // Gone (deleted): the block after it in its column, else the nearest column's.
    const int from = std::clamp(m_keyItem->column, 0, std::max(0, columnCount() - 1));
    m_keyItem.reset();
    for (int distance = 0; distance < columnCount(); ++distance)
        for (int c : {from + distance, from - distance}) {
            if (c < 0 || c >= columnCount())
                continue;
            const auto items = keyOrder(c);
            if (items.isEmpty())
                continue;
            // The remembered place now holds the item that followed the deleted one. With four
            // items, deleting the one at place 1 leaves the former third at place 1, and deleting
            // the last, at place 3, falls back to place 2. In another column the first item is
            // taken.
            const auto& next = items[std::min<qsizetype>(distance == 0 ? m_keyPlace : 0, items.size() - 1)];
            m_keyItem = KeyItem{c, next.id};
            m_keyPlace = int(std::min<qsizetype>(distance == 0 ? m_keyPlace : 0, items.size() - 1));
            // The scroll waits for the event loop instead of running inside the layout that led
            // here, and it is left out without focus, so a deletion elsewhere does not move the
            // view.
            if (hasFocus())
                QTimer::singleShot(0, this, [this] { scrollToKeyItem(); });
            return;
        }
}

void DayGridSurface::scrollToKeyItem()
{
    const auto entry = keyEntry();
    if (!entry)
        return;
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            if (!area->widget())
                return;
            const QRectF r = entry->second.rect.translated(columnRect(entry->first).left(), 0);
            const QPoint centre = mapTo(area->widget(), r.center().toPoint());
            const int viewport = area->viewport()->height();
            // A block taller than the view shows its top.
            const int ymargin = std::min(int(r.height() / 2) + 8, viewport / 2);
            const QPoint anchor = r.height() / 2 + 8 > viewport / 2
                                      ? mapTo(area->widget(), QPoint(int(r.center().x()), int(r.top()) + ymargin - 8))
                                      : centre;
            area->ensureVisible(anchor.x(), anchor.y(), int(r.width() / 2), ymargin);
            return;
        }
}

void DayGridSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The columns' widths come from the surface's, so the items' rectangles are stale after a
    // change of size.
    relayout();
}

void DayGridSurface::changeEvent(QEvent* event)
{
    // Colours are read while painting and are part of the ground's key, so a repaint is enough and
    // no layout is needed.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

// The order is the stacking: ground, blocks, the slot of a drag, the current-time line, and the
// keyboard's ring above them all.
void DayGridSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF exposed = event->rect();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!drawGround(painter, exposed))
        paintGround(painter, exposed);
    for (int i = 0; i < columnCount(); ++i) {
        const QRectF r = columnRect(i);
        if (!r.intersects(exposed))
            continue;
        painter.save();
        // A whole-pixel clip keeps the copies of the blocks' pictures on the fast path.
        painter.setClipRect(r.toRect());
        painter.translate(r.left(), 0);
        // The blocks get the exposed area in their column's coordinates, to match the translated
        // painter.
        m_columns[size_t(i)].blocks->paint(painter, exposed.translated(-r.left(), 0));
        painter.restore();
    }
    paintSlot(painter);
    if (timeLineRect().intersects(exposed))
        paintTimeLine(painter);
    if (const auto entry = keyEntry(); entry && hasFocus()) {
        const QRectF ring = entry->second.rect.translated(columnRect(entry->first).left(), 0).adjusted(-1, -1, 1, 1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::customAccent(), 2));
        painter.drawRoundedRect(ring, 5, 5);
    }
}

// Returns the current item only while its column still holds it, unlike the stored m_keyItem,
// which may name an item that is gone.
std::optional<DayGridSurface::KeyItem> DayGridSurface::keyItem() const
{
    if (const auto entry = keyEntry())
        return KeyItem{entry->first, entry->second.id};
    return std::nullopt;
}

std::optional<std::pair<int, DayColumnBlocks::Item>> DayGridSurface::keyEntry() const
{
    if (!m_keyItem || m_keyItem->column < 0 || m_keyItem->column >= columnCount())
        return std::nullopt;
    // Looked up in the blocks each time, so the caller gets the present rectangle and times and
    // not those of when the item became current.
    for (const auto& item : column(m_keyItem->column).blocks->items())
        if (item.id == m_keyItem->id)
            return std::make_pair(m_keyItem->column, item);
    return std::nullopt;
}

void DayGridSurface::setKeyItem(int index, const DayColumnBlocks::Item& item)
{
    m_keyItem = KeyItem{index, item.id};
    const auto order = keyOrder(index);
    // The place in key order is remembered for keepKeyItem, which needs it once the item itself is
    // no longer there.
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i].id == item.id)
            m_keyPlace = int(i);
    scrollToKeyItem();
    update();
    // Assistive tools follow the keyboard from item to item.
    if (QAccessible::isActive()) {
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(this);
        // The child's index counts the items of the columns before and then those ahead of it in
        // its own. It uses the order of items(), as DayGridAccessible does, and not keyOrder:
        // after columns of 3 and 2 items, the second of the third column is child 3 + 2 + 1 = 6.
        int position = 0;
        for (int c = 0; c < index; ++c)
            position += int(column(c).blocks->items().size());
        const auto items = column(index).blocks->items();
        for (const auto& other : items) {
            if (other.id == item.id)
                break;
            ++position;
        }
        if (QAccessibleInterface* child = grid ? grid->child(position) : nullptr) {
            QAccessibleEvent focus(child, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

bool DayGridSurface::movesKeyItem(const QKeyEvent* event)
{
    // The keypad modifier is not in the list, so Enter and the arrows of the number pad work like
    // the others.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Delete:
    case Qt::Key_Backspace: return true;
    default: return false;
    }
}

QList<DayColumnBlocks::Item> DayGridSurface::keyOrder(int index) const
{
    // By their start, then left to right.
    QList<DayColumnBlocks::Item> items = column(index).blocks->items();
    // The blocks may return their items in an order of their own; this one is used for moving with
    // the keys and for m_keyPlace, and never for child indexes.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.rect.left() < b.rect.left();
    });
    return items;
}

void DayGridSurface::moveKeyItem(int key)
{
    const auto entry = keyEntry();
    if (!entry)
        return;
    const auto [index, current] = *entry;
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const auto items = keyOrder(index);
        qsizetype at = 0;
        while (at < items.size() && items[at].id != current.id)
            ++at;
        const qsizetype next = at + (key == Qt::Key_Down ? 1 : -1);
        // At the first or last item the key does nothing; it does not pass on to the neighbouring
        // day.
        if (next >= 0 && next < items.size())
            setKeyItem(index, items[next]);
        return;
    }
    // Left and Right: the nearest item in time of the next column that has any.
    const int step = key == Qt::Key_Right ? 1 : -1;
    for (int c = index + step; c >= 0 && c < columnCount(); c += step) {
        const auto items = keyOrder(c);
        if (items.isEmpty())
            continue;
        const auto minutesOfDay = [this](Date date) {
            const QTime time = date.toQDateTime(m_calendar.timeZone).time();
            return time.hour() * 60 + time.minute();
        };
        const int from = minutesOfDay(current.start);
        // Of two equally near items the first in key order wins: from 9:00, with items at 8:00 and
        // 10:00, the one at 8:00 is taken. Columns without items have been skipped above.
        const auto nearest = std::min_element(items.begin(), items.end(), [&](const auto& a, const auto& b) {
            return std::abs(minutesOfDay(a.start) - from) < std::abs(minutesOfDay(b.start) - from);
        });
        setKeyItem(c, *nearest);
        return;
    }
}

bool DayGridSurface::event(QEvent* event)
{
    // With an item to move to, the arrows are the grid's, not the window's (the week arrows).
    if (event->type() == QEvent::ShortcutOverride && movesKeyItem(static_cast<QKeyEvent*>(event)) && keyEntry()) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent then handles, instead of firing a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void DayGridSurface::keyPressEvent(QKeyEvent* event)
{
    const auto entry = keyEntry();
    // The base class ignores the event, so keys the grid has no use for go on to its parents, such
    // as a scroll area that scrolls with the arrows.
    if (!entry || !movesKeyItem(event))
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: activateItem(entry->first, entry->second); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: deleteItem(entry->first, entry->second); break;
    default: moveKeyItem(event->key()); break;
    }
}

void DayGridSurface::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The first focus, or one after the item has gone, starts at the first item of the first
    // column that has any. The reset is needed for the loop, which runs only while no item is set.
    if (!keyEntry()) {
        m_keyItem.reset();
        for (int c = 0; c < columnCount() && !m_keyItem; ++c)
            if (const auto items = keyOrder(c); !items.isEmpty())
                m_keyItem = KeyItem{c, items.first().id};
    }
    // A click picks its own item: the grid does not scroll away from under the pointer first.
    if (const auto entry = keyEntry(); entry && event->reason() != Qt::MouseFocusReason)
        setKeyItem(entry->first, entry->second);
    update();
}

void DayGridSurface::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The ring is painted only with focus, so it must be cleared now.
    update();
}

void DayGridSurface::paintGround(QPainter& painter, const QRectF& exposed) const
{
    // Fills the whole exposed area before anything else, which the opaque paint attribute
    // requires.
    painter.fillRect(exposed, Theme::customBackground());
    // Saturdays and Sundays carry a faint tint.
    for (int i = 0; i < columnCount(); ++i) {
        const int weekday = m_columns[size_t(i)].day.toQDateTime(m_calendar.timeZone).date().dayOfWeek();
        if (weekday == Qt::Saturday || weekday == Qt::Sunday)
            painter.fillRect(columnRect(i).intersected(exposed), Theme::withOpacity(Theme::customGray(), 0.075));
    }
    paintHours(painter, exposed);
}

bool DayGridSurface::drawGround(QPainter& painter, const QRectF& exposed) const
{
    // The ground is painted once for the whole surface, on the same fraction
    // of a device pixel as the surface, and copied pixel for pixel; a painter
    // that rotates or stretches unevenly paints it on each frame.
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    // An unscaled or evenly scaled painter goes on. Otherwise the false return makes paintEvent
    // draw the ground directly.
    if (device.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, device.m22()))
        return false;
    // The surface's origin on the device is split into a whole pixel and a fraction: (100.5, 20)
    // gives the corner (100, 20) and the phase (0.5, 0). The phase belongs to the key, since lines
    // fall on other pixels when it changes.
    const QPointF zero = device.map(QPointF(0, 0));
    const QPointF corner(std::floor(zero.x()), std::floor(zero.y()));
    // Whatever changes the look of the ground has to be in this key; a value read by paintGround
    // or paintHours and left out here would leave an old picture on screen.
    Ground::Key key{size(),
                    scale,
                    zero - corner,
                    painter.device() ? painter.device()->logicalDpiX() : 96,
                    Theme::customBackground(),
                    Theme::customGray(),
                    Theme::customBorder(),
                    Theme::customLightGray(),
                    customFont(TextStyle::Caption2),
                    labelHeight(),
                    {}};
    for (const Column& column : m_columns) {
        const int weekday = column.day.toQDateTime(m_calendar.timeZone).date().dayOfWeek();
        // One entry for each column, so the list also tells pictures with different numbers of
        // columns apart.
        key.weekends.append(weekday == Qt::Saturday || weekday == Qt::Sunday);
    }
    if (m_ground.image.isNull() || !(m_ground.key == key)) {
        m_ground.key = key;
        const bool opaque = key.background.alpha() == 255;
        // The phase adds to the size: at scale 1 a width of 300 with a phase of 0.5 needs 301
        // pixels.
        const QSize pixels(int(std::ceil(key.phase.x() + width() * scale)),
                           int(std::ceil(key.phase.y() + height() * scale)));
        m_ground.image = QImage(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        // Gives the picture the device's resolution, so that text set in points comes out at the
        // same size: 96 dpi is 96 / 0.0254, about 3780 dots per metre.
        m_ground.image.setDotsPerMeterX(qRound(key.dpi / 0.0254));
        m_ground.image.setDotsPerMeterY(qRound(key.dpi / 0.0254));
        // Pixels the surface covers only in part take the background, not black.
        m_ground.image.fill(opaque ? key.background : QColor(Qt::transparent));
        QPainter p(&m_ground.image);
        p.setRenderHints(painter.renderHints());
        p.translate(key.phase);
        p.scale(scale, scale);
        // Painted in full, not just what is exposed now, so later frames can copy any part of it.
        paintGround(p, QRectF(rect()));
    }
    // Whole device pixels; the painter's clip keeps the copy within what is exposed.
    const QRect onDevice = device.mapRect(exposed).toAlignedRect();
    // The picture's pixel (0, 0) stands at the corner. With the corner at (100, 20), an exposed
    // area starting at device pixel (150, 60) is copied from (50, 40).
    blitToDevice(painter, onDevice.topLeft(), m_ground.image, QRectF(onDevice.translated(-corner.toPoint())));
    return true;
}

void DayGridSurface::paintHours(QPainter& painter, const QRectF& exposed) const
{
    const double h = labelHeight();
    const QColor line = Theme::withOpacity(Theme::customBorder(), 0.5);
    QFont font = customFont(TextStyle::Caption2);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Only the hours near the exposed strip are drawn. The label's height is taken off at the top
    // so that a label reaching into the strip from above is included, and the range is held to 0
    // through 24, the last being the line that closes the day.
    const int first = std::max(0, int(std::floor((exposed.top() - PlannerGeometry::kTopInset - h) / m_hourHeight)));
    const int last = std::min(24, int(std::ceil((exposed.bottom() - PlannerGeometry::kTopInset) / m_hourHeight)));
    for (int k = first; k <= last; ++k) {
        const double y = PlannerGeometry::hourLineY(k, m_hourHeight, h);
        const QString label = QStringLiteral("%1:00").arg(k);
        const double textWidth = metrics.horizontalAdvance(label);
        painter.setPen(Theme::hintText());
        painter.drawText(QRectF(8, y - h / 2, textWidth + 1, h), Qt::AlignLeft | Qt::AlignVCenter, label);
        // The line starts 4 after its label, so its left end shifts with the label's width, and it
        // runs on under all columns.
        painter.fillRect(QRectF(8 + textWidth + 4, y - 0.5, width() - (8 + textWidth + 4), 1), line);
    }
    // The divider before the columns and between them.
    const QColor divider = Theme::customBorder();
    painter.fillRect(QRectF(PlannerGeometry::kHourLabelsWidth, exposed.top(), 1, exposed.height()), divider);
    for (int i = 1; i < columnCount(); ++i)
        painter.fillRect(QRectF(columnRect(i).left(), exposed.top(), 1, exposed.height()),
                         Theme::withOpacity(divider, 0.5));
}

// Serves the minute tick, the test for exposure and the painting. Across columns there is a line
// whatever days are shown; otherwise one of the columns must be today, or the rectangle is empty
// and nothing is painted. It is then 20 high to make room for the badge: 14:30 is minute 870, and
// the rectangle reaches 10 to either side of it.
QRectF DayGridSurface::timeLineRect() const
{
    const auto& calendar = m_calendar;
    const Date at = now();
    const QTime time = at.toQDateTime(calendar.timeZone).time();
    const double t = double(float(time.minute()) / 60.0f + float(time.hour()));
    const double y = PlannerGeometry::minuteY(t * 60, m_hourHeight, labelHeight());
    if (m_timeLine == TimeLine::acrossColumns)
        return QRectF(gridLeft(), y - 1, width() - gridLeft(), 2);
    for (int i = 0; i < columnCount(); ++i)
        if (PlannerGeometry::sameDay(m_columns[size_t(i)].day, at, calendar))
            return QRectF(0, y - 10, width(), 20);
    return {};
}

void DayGridSurface::paintTimeLine(QPainter& painter) const
{
    const QRectF r = timeLineRect();
    if (r.isEmpty())
        return;
    const QColor red = Theme::customRed();
    // The rectangle is laid evenly around the moment in both modes, so its centre is the line's
    // own height.
    const double y = r.center().y();
    if (m_timeLine == TimeLine::acrossColumns) {
        painter.fillRect(QRectF(r.left(), y - 0.5, r.width(), 1), red);
        return;
    }
    const auto& calendar = m_calendar;
    const QString text = now().toQDateTime(calendar.timeZone).toString(QStringLiteral("HH:mm"));
    const QFont font = customFont(TextStyle::Caption2);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF badge(8, y - metrics.height() / 2 - 2, metrics.horizontalAdvance(text) + 4, metrics.height() + 4);
    QPainterPath path;
    path.addRoundedRect(badge, 4, 4);
    painter.fillPath(path, red);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    // Starts at the badge's right edge, so the line does not run through the time written there.
    painter.fillRect(QRectF(badge.right(), y - 0.5, width() - badge.right(), 1), red);
}

QRectF DayGridSurface::slotRect(const DropSlot& slot) const
{
    const QRectF column = columnRect(slot.column);
    // The part of the slot on the column's day.
    const int from = std::clamp(slot.minute, 0, PlannerGeometry::kMinutesPerDay - PlannerGeometry::kSnap);
    // The start was held kSnap short of the day's end, so the lower bound here cannot pass the
    // upper one. With a kSnap of 15, a slot at minute −30 lasting 60 shows minutes 0 to 30.
    const int to = std::clamp(slot.minute + slot.duration, from + PlannerGeometry::kSnap, PlannerGeometry::kMinutesPerDay);
    const double top = PlannerGeometry::minuteY(from, m_hourHeight, labelHeight());
    const double height = std::max(15.0, (to - from) / 60.0 * m_hourHeight);
    return QRectF(column.left() + 3, top, column.width() - 6, height);
}

void DayGridSurface::paintSlot(QPainter& painter) const
{
    // A dragged link is kept as a slot in column −1, for which nothing is drawn.
    if (!m_slot || m_slot->column < 0 || m_slot->column >= columnCount())
        return;
    const QRectF r = slotRect(*m_slot);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    painter.fillPath(path, Theme::withOpacity(Theme::customBorder(), 0.25));
    painter.setPen(QPen(Theme::customBorder(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(path);
    if (!m_slot->title.isEmpty()) {
        painter.setFont(customFont(TextStyle::Caption, QFont::Medium));
        painter.setPen(Theme::withOpacity(Theme::isDark() ? Qt::white : Qt::black, 0.75));
        const QRectF text = r.adjusted(8, 4, -8, -4);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(m_slot->title, Qt::ElideRight, int(text.width())));
    }
}

void DayGridSurface::mousePressEvent(QMouseEvent* event)
{
    // Column and point are kept until the release, which compares with them to tell a click from a
    // drag.
    m_pressColumn = columnAt(event->position());
    m_pressOnItem = false;
    m_pressPoint = event->position();
    if (m_pressColumn >= 0 && event->button() == Qt::LeftButton) {
        auto& column = m_columns[size_t(m_pressColumn)];
        const QPointF local = toColumn(m_pressColumn, event->position());
        // The blocks get the press first, for moving and resizing. If they take it, the base class
        // never sees it.
        if (column.blocks->mousePress(event, local)) {
            m_pressOnItem = true;
            return;
        }
        m_pressOnItem = column.blocks->itemAt(local).has_value();
    }
    QWidget::mousePressEvent(event);
}

void DayGridSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) {
        const int index = columnAt(event->position());
        // All columns are told, not just the one under the pointer, so the hover look in the
        // column just left is cleared.
        for (int i = 0; i < columnCount(); ++i)
            m_columns[size_t(i)].blocks->hover(i == index ? std::optional<QPointF>(toColumn(i, event->position()))
                                                          : std::nullopt);
        return QWidget::mouseMoveEvent(event);
    }
    // While a button is down the moves go to the column of the press even when the pointer is over
    // another one, so the blocks can receive an x below 0 or beyond their width.
    if (m_pressColumn >= 0 && m_pressColumn < columnCount()
        && m_columns[size_t(m_pressColumn)].blocks->mouseMove(event, toColumn(m_pressColumn, event->position())))
        return;
    QWidget::mouseMoveEvent(event);
}

void DayGridSurface::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = m_pressColumn;
    m_pressColumn = -1;
    // The index may be out of range when the columns were replaced between press and release.
    if (index < 0 || index >= columnCount() || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    auto& column = m_columns[size_t(index)];
    const QPointF local = toColumn(index, event->position());
    // Looked up before the blocks handle the release, since that can change their items.
    const std::optional<DayColumnBlocks::Item> pressed = column.blocks->itemAt(toColumn(index, m_pressPoint));
    // A move of 6 across and 3 down adds up to 9 and is still a click; 5 and 5 make 10 and are
    // not.
    const bool click = (event->position() - m_pressPoint).manhattanLength() < 10;
    if (click && !pressed) {
        // A click on a marker: the keyboard goes on from the first block it counts, before the
        // marker's list takes the focus.
        const QPointF at = toColumn(index, m_pressPoint);
        for (const auto& item : column.blocks->items())
            if (item.hidden && item.rect.contains(at) && item.rect.contains(local)) {
                if (m_keyItem != KeyItem{index, item.id})
                    setKeyItem(index, item);
                break;
            }
    }
    if (column.blocks->mouseRelease(event, local)) {
        // The keyboard goes on from the clicked block, also one that was selected already.
        if (click && pressed)
            if (const auto item = column.blocks->itemAt(local); item && item->id == pressed->id)
                setKeyItem(index, *item);
        return;
    }
    if (m_pressOnItem) {
        // Reached when the blocks left the release to the grid. If activate refuses, the click
        // goes on to the background below.
        if (auto item = column.blocks->itemAt(local); item && column.blocks->activate(*item)) {
            setKeyItem(index, *item);
            return;
        }
    }
    // A release over another column than the press taps neither of them.
    if (columnAt(event->position()) == index)
        column.store.send(PlannerDayEventsFeature::BackgroundTapped{column.day}, kPlannerSpring);
}

void DayGridSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = columnAt(event->position());
    if (index < 0 || event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    auto& column = m_columns[size_t(index)];
    const QPointF local = toColumn(index, event->position());
    // covers may also claim a marker, where itemAt finds nothing, so a double click there does not
    // count as one on the background.
    if (column.blocks->covers(local))
        return;
    m_pressColumn = -1; // the release that follows is no single click
    column.store.send(PlannerDayEventsFeature::DoubleTappedBackground{column.day, local}, kPlannerSpring);
}

// Called for the entering and for each accepted move of a drag. It tells the delegates which
// column the drag is over, works out the slot and repaints only where the slot has changed.
void DayGridSurface::track(const QMimeData* data, QPointF position)
{
    const int index = columnAt(position);
    if (index != m_dragColumn)
        leaveColumn();
    if (index < 0)
        return;
    auto& column = m_columns[size_t(index)];
    const QPointF local = toColumn(index, position);
    const auto item = PlannerDayEventsDropDelegate::item(data);
    // The delegate's enter is sent once for each visit to a column and its update for the moves
    // after that; leaveColumn has already sent the exit to the column before.
    if (index != m_dragColumn)
        column.delegate->dropEntered(local);
    else
        column.delegate->dropUpdated(local);
    m_dragColumn = index;

    // The slot shown is the one the drop takes.
    DropSlot slot{index, 0, 60, QString()};
    if (item && item->kind == PlannerDropKind::event) {
        const auto events = SharedKey::allEvents().value();
        if (const Event* event = events.byId(item->url.toString())) {
            // Started minutes count in full: an event of 90 minutes and 30 seconds takes 91. An
            // event not in the shared list keeps the default hour and has no title.
            slot.duration = int(std::ceil(std::max(0.0, event->endDate.timeIntervalSince(event->startDate)) / 60));
            slot.title = event->title;
        }
    } else if (item && item->kind == PlannerDropKind::task) {
        const auto tasks = SharedKey::allTasks().value();
        if (const TaskDo* task = tasks.byId(item->url.toString()))
            slot.title = task->title;
    }
    // With a known grab point the start is worked out from where in the block it was taken hold
    // of; without one, from the pointer and the slot's length.
    slot.minute = item && item->grabMinutes
                      ? PlannerGeometry::movedStartMinute(local.y(), m_hourHeight, *item->grabMinutes, labelHeight())
                      : PlannerGeometry::dropMinute(local.y(), m_hourHeight, slot.duration, labelHeight());
    if (item && item->kind == PlannerDropKind::link)
        slot = DropSlot{-1, 0, 0, QString()}; // a link takes no time
    if (!m_slot || *m_slot != slot) {
        // The margin of 2 covers the outline, whose pen of width 2 reaches 1 outside the slot.
        if (m_slot && m_slot->column >= 0)
            update(slotRect(*m_slot).toAlignedRect().adjusted(-2, -2, 2, 2));
        m_slot = slot;
        if (slot.column >= 0)
            update(slotRect(slot).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    // A task row released now would take this slot too.
    if (item && item->kind == PlannerDropKind::task) {
        SharedKey::plannerDropPosition().set(qint64(slot.minute));
        SharedKey::plannerDropDate().set(column.day);
    }
}

void DayGridSurface::leaveColumn()
{
    // Also called when no column is entered yet, or after the columns have changed, so the index
    // is tested before the exit is sent.
    if (m_dragColumn >= 0 && m_dragColumn < columnCount())
        m_columns[size_t(m_dragColumn)].delegate->dropExited();
    m_dragColumn = -1;
    if (m_slot) {
        if (m_slot->column >= 0)
            update(slotRect(*m_slot).toAlignedRect().adjusted(-2, -2, 2, 2));
        m_slot.reset();
    }
}

void DayGridSurface::leaveEvent(QEvent* event)
{
    // No move event arrives once the pointer is outside, so the last hover would otherwise stay
    // visible.
    for (auto& column : m_columns)
        column.blocks->hover(std::nullopt);
    QWidget::leaveEvent(event);
}

// Enter, move and drop all ask here, so they agree on what is taken. Qt reports no source widget
// for a drag that comes from another application.
bool DayGridSurface::acceptsDrop(const QDropEvent* event)
{
    const auto item = PlannerDayEventsDropDelegate::item(event->mimeData());
    if (!item)
        return false;
    // An event id is taken only from a drag of this program.
    return item->kind != PlannerDropKind::event || event->source() != nullptr;
}

void DayGridSurface::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrop(event)) {
        event->ignore();
        return;
    }
    track(event->mimeData(), event->position());
    // The action is set before a plain accept, because acceptProposedAction would replace it with
    // the one proposed.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DayGridSurface::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptsDrop(event)) {
        event->ignore();
        return;
    }
    track(event->mimeData(), event->position());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DayGridSurface::dragLeaveEvent(QDragLeaveEvent* event)
{
    leaveColumn();
    QWidget::dragLeaveEvent(event);
}

void DayGridSurface::dropEvent(QDropEvent* event)
{
    const int index = columnAt(event->position());
    // No exit is sent to the delegate, as the drag ends in performDrop. The slot is cleared before
    // the tests below, so a refused drop does not leave it on screen.
    m_dragColumn = -1;
    if (m_slot) {
        if (m_slot->column >= 0)
            update(slotRect(*m_slot).toAlignedRect().adjusted(-2, -2, 2, 2));
        m_slot.reset();
    }
    if (index < 0 || !acceptsDrop(event)) {
        event->ignore();
        return;
    }
    auto& column = m_columns[size_t(index)];
    // The delegate's answer decides whether the drop is accepted, and so what the source of the
    // drag learns about it.
    if (column.delegate->performDrop(event->mimeData(), toColumn(index, event->position()), labelHeight())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}
