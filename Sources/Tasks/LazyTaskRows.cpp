#include "Tasks/LazyTaskRows.h"

#include "Components/Base/TabOrder.h"
#include "Style/Fonts/FontManager.h"
#include "Tasks/TaskRowFocus.h"
#include "Tasks/TaskView.h"
#include "VelCore/Models/Project.h"

#include <QEvent>
#include <QLayout>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

constexpr int kReach = 100; // rows are made this far beyond the shown part (Tab reaches the next one)
constexpr qsizetype kFewTasks = 16; // tasks leaving and coming in at one place, spliced into the column

// The height of a row of each kind and shape as last measured, for the fonts it was measured with.
QHash<QString, int>& measuredHeights()
{
    static QHash<QString, int> heights;
    return heights;
}

// The fonts' part of a height's key.
QString fontsKey()
{
    const FontManager& fonts = FontManager::shared();
    return QString::number(fonts.fontFactor()) + u'/' + QString::number(int(fonts.fontDesign()));
}

} // namespace

int LazyTaskRows::repetitionAndProjectLines(const TaskDo& task)
{
    const bool archived = task.projectID == Project::completedID || task.projectID == Project::deletedID;
    return (task.recurrence ? 1 : 0) | (archived ? 2 : 0);
}

LazyTaskRows::LazyTaskRows(QString kind, int inset, RowFactory factory, ShapeOf shapeOf, QWidget* parent)
    : QWidget(parent), m_kind(std::move(kind)), m_inset(inset), m_factory(std::move(factory)),
      m_shapeOf(std::move(shapeOf))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The column paints nothing itself: as it grows or shrinks only the place it gains is new,
    // and the rows it keeps stay as they were painted.
    setAttribute(Qt::WA_StaticContents);
}

QList<const TaskView*> LazyTaskRows::madeRowOrder() const
{
    // Only the made rows: a column holds thousands of tasks and a few dozen rows.
    QList<std::pair<int, const TaskView*>> placed;
    placed.reserve(m_index.size());
    for (auto made = m_index.cbegin(); made != m_index.cend(); ++made)
        placed.append({made.value(), m_rows.value(made.key())});
    std::sort(placed.begin(), placed.end());
    QList<const TaskView*> order;
    order.reserve(placed.size());
    for (const auto& [position, row] : std::as_const(placed))
        order.append(row);
    return order;
}

bool LazyTaskRows::keepsRowOrder(const QList<const TaskView*>& before) const
{
    // Rows made or dropped since leave the others' order as it was; a kept row at another place does not.
    QList<const TaskView*> kept;
    for (const TaskView* row : before)
        if (m_controls.contains(row))
            kept.append(row);
    QList<const TaskView*> now = madeRowOrder();
    now.removeIf([&](const TaskView* row) { return !kept.contains(row); });
    return now == kept;
}

QString LazyTaskRows::heightKey(const TaskDo& task, const QString& fonts) const
{
    return m_kind + u'/' + QString::number(m_shapeOf(task)) + u'/' + fonts;
}

QList<TaskView*> LazyTaskRows::rows() const
{
    QList<TaskView*> rows;
    for (const TaskDo& task : m_tasks)
        if (TaskView* row = m_rows.value(task.id))
            rows.append(row);
    return rows;
}

TaskView* LazyTaskRows::row(const QString& taskId)
{
    if (TaskView* made = m_rows.value(taskId))
        return made;
    // Looked for along the column: only a row that is not made yet, which Tab or a test reaches.
    const auto found = std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const TaskDo& task) { return task.id == taskId; });
    if (found == m_tasks.cend())
        return nullptr;
    TaskView* made = makeRow(int(found - m_tasks.cbegin()));
    placeRows();
    chainNewRows();
    return made;
}

bool LazyTaskRows::takeTask(TaskView* row, const TaskDo& task)
{
    const TaskDo& shown = row->store().state().task;
    if (shown == task)
        return false;
    // The row takes the task's new value: what a row made now would show.
    const bool reshaped = m_shapeOf(shown) != m_shapeOf(task);
    row->store().send(VEL_BINDING(TaskFeature::State, task, task));
    if (reshaped)
        row->settleLayouts();
    return true;
}

bool LazyTaskRows::spliceTasks(QList<TaskDo>& tasks)
{
    // The tasks kept in order at either end, and the run between them that a write replaced.
    const qsizetype before = m_ids.size();
    const qsizetype after = tasks.size();
    qsizetype head = 0;
    while (head < before && head < after && tasks.at(head).id == m_ids.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < before - head && tail < after - head && tasks.at(after - 1 - tail).id == m_ids.at(before - 1 - tail))
        ++tail;
    const qsizetype gone = before - head - tail;
    const qsizetype came = after - head - tail;
    if (gone + came > kFewTasks)
        return false;
    const QString fonts = fontsKey();
    // The run's rows wait for a task of theirs that comes back (a task moved within the run).
    QHash<QString, TaskView*> waiting;
    for (qsizetype i = head; i < head + gone; ++i) {
        const QString& id = m_ids.at(i);
        if (TaskView* row = m_rows.take(id)) {
            m_index.remove(id);
            waiting.insert(id, row);
        }
    }
    m_heights.remove(head, gone);
    m_heights.insert(head, came, -1);
    // A kept task of another shape with no row gets that shape's height.
    QList<int> shapes;
    shapes.resize(after);
    auto reshape = [&](qsizetype from, qsizetype to) {
        shapes[to] = m_shapeOf(tasks.at(to));
        if (m_shapes.at(from) != shapes.at(to) && !m_rows.contains(tasks.at(to).id))
            m_heights[to] = measuredHeights().value(heightKey(tasks.at(to), fonts), -1);
    };
    for (qsizetype i = 0; i < head; ++i)
        reshape(i, i);
    for (qsizetype i = head + gone; i < before; ++i)
        reshape(i, i - gone + came);
    for (qsizetype i = head; i < head + came; ++i)
        shapes[i] = m_shapeOf(tasks.at(i));
    m_shapes = std::move(shapes);
    m_ids.remove(head, gone);
    m_ids.reserve(after);
    for (qsizetype i = head + came - 1; i >= head; --i)
        m_ids.insert(head, tasks.at(i).id);
    m_tasks = std::move(tasks);
    // Only made rows keep a position: the ones after the run move by what it gained.
    if (gone != came)
        for (auto position = m_index.begin(); position != m_index.end(); ++position)
            if (*position >= head + gone)
                *position += int(came - gone);
    // The made rows of kept tasks take their task's value (a row of the run's is
    // taken below).
    for (auto made = m_rows.cbegin(); made != m_rows.cend(); ++made) {
        const int i = m_index.value(made.key());
        if (takeTask(made.value(), m_tasks.at(i)))
            m_heights[i] = made.value()->sizeHint().height();
    }
    for (qsizetype i = head; i < head + came; ++i) {
        const TaskDo& task = m_tasks.at(i);
        if (TaskView* row = waiting.take(task.id)) {
            m_rows.insert(task.id, row);
            m_index.insert(task.id, int(i));
            takeTask(row, task);
            m_heights[i] = row->sizeHint().height();
        } else {
            m_heights[i] = measuredHeights().value(heightKey(task, fonts), -1);
        }
    }
    for (TaskView* left : std::as_const(waiting)) {
        m_controls.remove(left);
        m_unplaced.removeOne(left);
        m_unchained.removeOne(left);
        left->hide();
        left->deleteLater();
    }
    // A row shape not measured yet is measured on a row of its own.
    for (int i = 0; i < m_tasks.size(); ++i)
        if (m_heights[i] < 0)
            makeRow(i);
    return true;
}

void LazyTaskRows::setTasks(QList<TaskDo> tasks)
{
    const QList<const TaskView*> before = madeRowOrder();
    // A kept row that stands at another place takes its Tab place there too.
    const auto reorderFocus = [&] {
        if (!keepsRowOrder(before))
            orderFocus();
        else
            chainNewRows();
    };
    if (spliceTasks(tasks)) {
        placeRows();
        updateVisibleRows();
        reorderFocus();
        return;
    }
    m_tasks = std::move(tasks);
    m_ids.clear();
    m_shapes.clear();
    m_ids.reserve(m_tasks.size());
    m_shapes.reserve(m_tasks.size());
    for (const TaskDo& task : std::as_const(m_tasks)) {
        m_ids.append(task.id);
        m_shapes.append(m_shapeOf(task));
    }
    // The rows of tasks still listed stay and take their task's value; the
    // others are made once they are near the shown part.
    QHash<QString, TaskView*> kept;
    const QString fonts = fontsKey();
    // One key of each shape: the key's text is made once, not once a task.
    QHash<int, int> heightOfShape;
    auto measured = [&](const TaskDo& task) {
        const int shape = m_shapeOf(task);
        const auto found = heightOfShape.constFind(shape);
        if (found != heightOfShape.constEnd())
            return *found;
        return *heightOfShape.insert(shape, measuredHeights().value(heightKey(task, fonts), -1));
    };
    m_index.clear();
    m_heights.clear();
    m_heights.reserve(m_tasks.size());
    for (const TaskDo& task : std::as_const(m_tasks)) {
        TaskView* row = m_rows.take(task.id);
        if (row) {
            m_index.insert(task.id, int(m_heights.size()));
            takeTask(row, task);
            kept.insert(task.id, row);
        }
        m_heights.append(row ? row->sizeHint().height() : measured(task));
    }
    for (TaskView* gone : std::as_const(m_rows)) {
        m_controls.remove(gone);
        m_unplaced.removeOne(gone);
        m_unchained.removeOne(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    // A row shape not measured yet is measured on a row of its own.
    for (int i = 0; i < m_tasks.size(); ++i)
        if (m_heights[i] < 0 && (m_heights[i] = measuredHeights().value(heightKey(m_tasks.at(i), fonts), -1)) < 0)
            makeRow(i);
    placeRows();
    updateVisibleRows();
    reorderFocus();
}

void LazyTaskRows::rememberHeight(const TaskView* row, const TaskDo& task, int height) const
{
    // Only a row as it shows at rest stands for its shape: a dragged row
    // collapses, a drop target grows by its placeholder.
    if (!row->isCollapsed() && !row->showsTopPlaceholder() && !row->showsBottomPlaceholder())
        measuredHeights().insert(heightKey(task, fontsKey()), height);
}

TaskView* LazyTaskRows::makeRow(int index)
{
    const TaskDo& task = m_tasks.at(index); // read only: the owner may share the list
    TaskView* row = m_factory(task, this);
    ++m_rowsBuilt;
    m_rows.insert(task.id, row);
    m_index.insert(task.id, index);
    // Under a list that is one Tab stop, only its current row takes Tab; every row's frame is
    // chained all the same, so that the stop stands where its row is shown whichever row it is.
    if (TaskRowFocus* group = TaskRowFocus::of(this))
        group->adopt(row);
    // A row makes its parts once, and the ones Tab stops at take Tab from then on (the others
    // never do): only those are chained.
    QList<QPointer<QWidget>>& parts = m_controls[row];
    for (QWidget* part : row->findChildren<QWidget*>())
        if ((part->focusPolicy() & Qt::TabFocus) || part == row->rowFrame())
            parts.append(part);
    row->settleLayouts();
    const int height = row->sizeHint().height();
    rememberHeight(row, task, height);
    m_heights[index] = height;
    // Shown at its place (placeRows): shown where it was made, it would mark the top of the column for painting.
    m_unplaced.append(row);
    m_unchained.append(row);
    return row;
}

void LazyTaskRows::placeRows()
{
    m_tops.resize(m_heights.size() + 1);
    int y = 0;
    for (int i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += std::max(0, m_heights[i]);
    }
    m_tops[m_heights.size()] = y;
    const int rowWidth = std::max(0, width() - 2 * m_inset);
    for (auto made = m_rows.cbegin(); made != m_rows.cend(); ++made) {
        const int i = m_index.value(made.key());
        made.value()->setGeometry(m_inset, m_tops[i], rowWidth, m_heights[i]);
    }
    for (TaskView* row : std::exchange(m_unplaced, {}))
        row->show();
    if (m_contentHeight != y) {
        m_contentHeight = y;
        updateGeometry();
    }
}

QRect LazyTaskRows::shownPart() const
{
    // What the ancestors up to the window let show of the column, widened by the reach, in
    // the column's coordinates.
    QPoint origin(0, 0); // the top-left of `widget` in the column's coordinates
    int top = 0;
    int bottom = height();
    const QWidget* widget = this;
    while (!widget->isWindow() && widget->parentWidget()) {
        origin -= widget->pos();
        widget = widget->parentWidget();
        top = std::max(top, origin.y());
        bottom = std::min(bottom, origin.y() + widget->height());
    }
    if (bottom <= top)
        return {};
    top = std::max(0, top - kReach);
    bottom = std::min(height(), bottom + kReach);
    if (bottom <= top)
        return {};
    return QRect(0, top, width(), bottom - top);
}

void LazyTaskRows::updateVisibleRows()
{
    // Nothing is made before the column has its place: its first resize gives it.
    if (m_placing || !m_laidOut)
        return;
    const QScopedValueRollback placing(m_placing, true);
    bool made = false;
    // A made row may turn out taller or shorter than its place: place again and look once more.
    for (int pass = 0; pass < 3; ++pass) {
        const QRect part = shownPart();
        if (part.isEmpty() || m_tasks.isEmpty())
            break;
        const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, part.top());
        bool moved = false;
        for (qsizetype i = std::max<qsizetype>(0, first - m_tops.cbegin() - 1);
             i < m_tasks.size() && m_tops[i] <= part.bottom(); ++i) {
            if (m_rows.contains(m_tasks.at(i).id))
                continue;
            const int before = m_heights[i];
            makeRow(int(i));
            made = true;
            moved = moved || m_heights[i] != before;
        }
        if (!made)
            break;
        placeRows();
        if (!moved)
            break;
    }
    if (made)
        chainNewRows();
}

void LazyTaskRows::orderFocus()
{
    // Rows made late would come last in the window's Tab order: chain their controls after the
    // column, row by row in the tasks' order, each row's in the order it made them. Only a widget
    // that takes focus can have one chained after it: the column takes clicks meanwhile.
    const Qt::FocusPolicy columnPolicy = focusPolicy();
    if (columnPolicy == Qt::NoFocus)
        setFocusPolicy(Qt::ClickFocus);
    QWidget* previous = this;
    for (const TaskView* row : madeRowOrder()) {
        previous = chainRow(previous, const_cast<TaskView*>(row));
        // A screen reader walks the rows in the order of the column's children: a row made
        // late goes to its place there too (the rows do not overlap, so nothing is drawn anew).
        const_cast<TaskView*>(row)->raise();
    }
    setFocusPolicy(columnPolicy);
    m_unchained.clear();
}

void LazyTaskRows::chainNewRows()
{
    // Chained with all the others: a row made in an earlier pass (to measure its shape, or
    // while the column was in another window) may stand anywhere in the chain.
    if (!m_unchained.isEmpty())
        orderFocus();
}

QWidget* LazyTaskRows::chainRow(QWidget* previous, TaskView* row)
{
    // Moving a control walks the chain back from it to a widget that takes focus, past the parts
    // of every row made before that take none: the row taking clicks meanwhile ends the walk at it.
    const Qt::FocusPolicy own = row->focusPolicy();
    bool lent = false;
    for (QWidget* control : m_controls.value(row))
        if (control && control->focusPolicy() != Qt::NoFocus) {
            // Rows chained before need nothing: reordering every control walks the window's chain.
            if (!TabOrder::isNextStop(previous, control)) {
                if (own == Qt::NoFocus && !lent) {
                    row->setFocusPolicy(Qt::ClickFocus);
                    lent = true;
                }
                QWidget::setTabOrder(previous, control);
            }
            previous = control;
        }
    if (lent)
        row->setFocusPolicy(own);
    return previous;
}

bool LazyTaskRows::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        m_laidOut = true;
        placeRows();
        updateVisibleRows();
        break;
    case QEvent::Move:
        updateVisibleRows();
        break;
    case QEvent::LayoutRequest: {
        // A row grew or shrank (a drop placeholder, a collapsed dragged row, other fonts).
        bool changed = false;
        for (auto made = m_rows.cbegin(); made != m_rows.cend(); ++made) {
            const int i = m_index.value(made.key());
            const int height = made.value()->sizeHint().height();
            changed = changed || height != m_heights[i];
            m_heights[i] = height;
        }
        if (changed) {
            placeRows();
            updateVisibleRows();
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}
