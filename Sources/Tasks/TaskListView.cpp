#include "Tasks/TaskListView.h"

#include "Models/SharedKeys.h"
#include "VelCore/Models/Project.h"
#include "Tasks/TaskCheckboxButton.h"
#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QAccessible>
#include <QEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStyledItemDelegate>

#include <memory>

namespace {

// What sets a row's height apart: a recurrence line, a project line (finished lists), the day
// pills on the title line.
int shapeOf(const TaskDo& task)
{
    const bool archived = task.projectID == Project::completedID || task.projectID == Project::deletedID;
    return (task.recurrence ? 1 : 0) | (archived ? 2 : 0) | (task.startDate ? 4 : 0);
}

// The row's task where the model keeps it: the rows are laid out again whenever a drag moves
// over them, and a copy of every task through a QVariant would cost most of that.
const TaskDo& taskAt(const QModelIndex& index)
{
    return static_cast<const TaskListModel*>(index.model())->taskAt(index.row());
}

} // namespace

// Paints each row with one task row widget that is never shown: it takes the row's task and
// draws it where the row stands, so the rows look as the widgets did.
class TaskListView::Delegate : public QStyledItemDelegate {
public:
    Delegate(bool isTaskInToday, bool showBackground, const DragState& drag,
             std::function<const TaskDo&(const QModelIndex&)> shownTask, QObject* parent)
        : QStyledItemDelegate(parent), m_drag(drag), m_shownTask(std::move(shownTask)),
          m_stamp(std::make_unique<TaskView>(arch::Store<TaskFeature>(TaskFeature::State(isTaskInToday, TaskDo{})),
                                             showBackground, false))
    {
        m_stamp->setAttribute(Qt::WA_DontShowOnScreen);
    }

    TaskView& stampFor(const TaskDo& task, int width) const
    {
        const arch::Store<TaskFeature>& store = m_stamp->store();
        if (store->id != task.id)
            store.send(VEL_BINDING(TaskFeature::State, id, task.id));
        if (!(store->task == task))
            store.send(VEL_BINDING(TaskFeature::State, task, task));
        const int height = shownHeightOf(task);
        if (m_stamp->size() != QSize(width, height))
            m_stamp->resize(width, height);
        m_stamp->settleLayouts();
        return *m_stamp;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TaskView& stamp = stampFor(m_shownTask(index), option.rect.width());
        // Drawn at the painter's origin moved to the row: drawn at an offset instead, the row is
        // clipped away past the first one.
        painter->save();
        painter->translate(option.rect.topLeft());
        stamp.render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int gap = index.row() + 1 < index.model()->rowCount() ? rowGap : 0;
        return QSize(0, shownHeightOf(taskAt(index)) + gap);
    }

    int rowGap = 0;

    // The row's height with what a drag makes of it: none while the task is dragged over
    // another row, a bar more while a dragged task would land above or below it.
    int shownHeightOf(const TaskDo& task) const
    {
        if (m_drag.dragged.isEmpty() && m_drag.destination.isEmpty())
            return heightOf(task);
        const bool dragged = m_drag.dragged.contains(task.id);
        if (dragged && !m_drag.destination.isEmpty() && m_drag.destination != task.id)
            return 0;
        const bool marked = !dragged && m_drag.destination == task.id
            && (m_drag.direction == DragDirection::top || m_drag.direction == DragDirection::down);
        return heightOf(task) + (marked ? TaskView::placeholderHeight : 0);
    }

    // Rows of one shape have one height: measured once a shape, on the row alone (the
    // measured task may be where a drag would land).
    int heightOf(const TaskDo& task) const
    {
        const int shape = shapeOf(task);
        if (const auto found = m_heights.constFind(shape); found != m_heights.constEnd())
            return *found;
        const arch::Store<TaskFeature>& store = m_stamp->store();
        store.send(VEL_BINDING(TaskFeature::State, id, task.id));
        store.send(VEL_BINDING(TaskFeature::State, task, task));
        m_stamp->settleLayouts();
        const bool alone = !m_stamp->showsTopPlaceholder() && !m_stamp->showsBottomPlaceholder()
            && !m_stamp->isCollapsed();
        const int height = alone ? m_stamp->sizeHint().height() : m_stamp->rowFrame()->sizeHint().height();
        return *m_heights.insert(shape, height);
    }

    // The row as it looks now, without what a drag adds around it: the picture a drag carries.
    QPixmap pictureOf(const TaskDo& task, int width, QPoint* rowOffset) const
    {
        TaskView& stamp = stampFor(task, width);
        *rowOffset = stamp.rowFrame()->pos();
        return stamp.rowFrame()->grab();
    }

    void forgetHeights() { m_heights.clear(); }
    TaskView& stamp() const { return *m_stamp; }

private:
    const DragState& m_drag;
    std::function<const TaskDo&(const QModelIndex&)> m_shownTask;
    std::unique_ptr<TaskView> m_stamp;
    mutable QHash<int, int> m_heights;
};

TaskListView::TaskListView(bool isTaskInToday, bool showBackground, StoreFactory makeStore, QWidget* parent)
    : QListView(parent), m_model(new TaskListModel(this)), m_makeStore(std::move(makeStore)),
      m_isTaskInToday(isTaskInToday)
{
    if (!m_makeStore)
        m_makeStore = [isTaskInToday](const TaskDo& task) {
            return arch::Store<TaskFeature>(TaskFeature::State(isTaskInToday, task));
        };
    m_delegate = new Delegate(isTaskInToday, showBackground, m_drag, [this](const QModelIndex& index) -> const TaskDo& {
        const TaskDo& listed = taskAt(index);
        const auto row = m_stores.constFind(listed.id);
        return row != m_stores.cend() && *row ? (*row)->store->task : listed;
    }, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    contentsResized();
    setMouseTracking(true);
    // The rows are dragged and take drops as task rows do, not as the view's own items.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The rows paint their own background: the view's own colours show through nowhere.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TaskListView::contentsResized);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TaskListView::contentsResized);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TaskListView::contentsResized);
    // A row's store takes its task's new value; a row that left drops its store.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row) {
            const TaskDo& task = m_model->taskAt(row);
            if (const auto made = m_stores.value(task.id); made && !(made->store->task == task))
                made->store.send(VEL_BINDING(TaskFeature::State, task, task));
        }
    });
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_stores.remove(m_model->taskAt(row).id);
    });
    // What the rows show of the drag and the selection lives in shared keys.
    SharedKey::selectedTasks().observe(this, [this](const auto&) { takeSharedSelection(); });
    SharedKey::draggedTasks().observe(this, [this](const auto&) { takeDragState(); });
    TaskFeature::taskDropDestinationKey().observe(this, [this](const auto&) { takeDragState(); });
    TaskFeature::dragDirectionKey().observe(this, [this](const auto&) { takeDragState(); });
    SharedKey::dragPosition().observe(this, [this](const auto&) {
        if (!m_drag.dragged.isEmpty())
            viewport()->update();
    });
    SharedKey::allProjects().observe(this, [this](const auto&) { viewport()->update(); });
}

TaskListView::~TaskListView() = default;

TaskListView::StoreFactory TaskListView::storesWith(arch::DependencyValues dependencies, bool isTaskInToday)
{
    return [dependencies = std::move(dependencies), isTaskInToday](const TaskDo& task) {
        const arch::DependencyScope scope(dependencies);
        return arch::Store<TaskFeature>(TaskFeature::State(isTaskInToday, task));
    };
}

const QList<TaskDo>& TaskListView::tasks() const
{
    return m_model->tasks();
}

void TaskListView::setTasks(QList<TaskDo> tasks)
{
    m_model->setTasks(std::move(tasks));
    takeSharedSelection();
}

arch::Store<TaskFeature>* TaskListView::rowStore(const QString& taskId)
{
    const int row = m_model->rowOf(taskId);
    if (row < 0)
        return nullptr;
    std::shared_ptr<RowStore>& made = m_stores[taskId];
    if (!made) {
        made = std::make_shared<RowStore>(RowStore{m_makeStore(m_model->taskAt(row)), {}});
        made->watch = made->store.observe([this, taskId] {
            if (const int shown = m_model->rowOf(taskId); shown >= 0)
                viewport()->update(visualRect(m_model->index(shown)));
        });
    }
    return &made->store;
}

QRect TaskListView::rowRect(const QString& taskId) const
{
    const int row = m_model->rowOf(taskId);
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}

QRect TaskListView::checkboxRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const QRect row = visualRect(index);
    TaskView& stamp = m_delegate->stampFor(m_model->taskAt(index.row()), row.width());
    if (stamp.checkbox()->isHidden())
        return {};
    const QRect box(stamp.checkbox()->mapTo(&stamp, QPoint(0, 0)), stamp.checkbox()->size());
    return box.translated(row.topLeft());
}

QSize TaskListView::sizeHint() const
{
    int height = std::max(0, m_model->rowCount() - 1) * m_rowGap;
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += m_delegate->shownHeightOf(m_model->taskAt(row));
    return QSize(0, height);
}

void TaskListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QListView::scrollTo(index, hint);
    if (index.isValid())
        scrollPageTo(index, 8);
}

void TaskListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (current.isValid() && hasFocus())
        scrollPageTo(current, 1);
}

// The list shows all its rows: the page around it scrolls to the row.
void TaskListView::scrollPageTo(const QModelIndex& index, int margin)
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget() && scroll->widget()->isAncestorOf(this)) {
            const QRect row = visualRect(index);
            const QPoint centre = viewport()->mapTo(scroll->widget(), row.center());
            scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + margin);
            return;
        }
}

void TaskListView::walkOn(const QList<TaskListView*>& lists, TaskListView* from, bool down)
{
    const qsizetype at = lists.indexOf(from);
    if (at < 0)
        return;
    for (qsizetype next = at + (down ? 1 : -1); next >= 0 && next < lists.size(); next += down ? 1 : -1) {
        TaskListView* list = lists.at(next);
        const int rows = list->m_model->rowCount();
        if (rows == 0 || !list->isVisibleTo(list->window()))
            continue;
        const QModelIndex row = list->m_model->index(down ? 0 : rows - 1);
        list->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // As an arrow within a list does: the row reached is the one picked.
        list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
        return;
    }
}

bool TaskListView::follow(const QList<TaskListView*>& lists, const QString& taskId)
{
    for (TaskListView* list : lists)
        if (const int row = list->m_model->rowOf(taskId); row >= 0) {
            list->setFocus(Qt::OtherFocusReason);
            list->selectionModel()->setCurrentIndex(list->m_model->index(row), QItemSelectionModel::NoUpdate);
            return true;
        }
    return false;
}

void TaskListView::setRowGap(int gap)
{
    m_rowGap = m_delegate->rowGap = gap;
    scheduleDelayedItemsLayout();
    updateGeometry();
}

void TaskListView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    // Told before the view moves the current row off the rows that go.
    const int current = currentIndex().row();
    if (hasFocus() && current >= first && current <= last)
        emit currentTaskLeft(m_model->taskAt(current).id);
    QListView::rowsAboutToBeRemoved(parent, first, last);
}

void TaskListView::contentsResized()
{
    updateGeometry();
    // A list with no rows is no Tab stop: nothing of it would show where the keyboard is.
    const bool empty = m_model->rowCount() == 0;
    if (empty && (focusPolicy() & Qt::TabFocus)) {
        m_tabPolicy = focusPolicy();
        setFocusPolicy(Qt::ClickFocus);
    } else if (!empty && m_tabPolicy) {
        setFocusPolicy(*std::exchange(m_tabPolicy, std::nullopt));
    }
}

void TaskListView::send(const QModelIndex& index, const TaskFeature::Action& action)
{
    if (!index.isValid())
        return;
    if (arch::Store<TaskFeature>* store = rowStore(m_model->taskAt(index.row()).id))
        store->send(action, arch::Animation::spring(150));
}

void TaskListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The keyboard lands on a row, also when the row it was on has gone.
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason && m_model->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    // Screen readers hear of the row the keyboard is on after they hear of the list, which Qt
    // tells once this returns.
    if (QAccessible::isActive())
        QMetaObject::invokeMethod(this, [this] {
            if (!hasFocus() || !currentIndex().isValid())
                return;
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(currentIndex().row());
            QAccessible::updateAccessibility(&focus);
        }, Qt::QueuedConnection);
}

void TaskListView::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const QModelIndex current = currentIndex();
    if (plain && event->key() == Qt::Key_Space && current.isValid()) {
        const TaskDo& task = m_model->taskAt(current.row());
        // A repeating task shows no check box: it is done from its editor.
        if (!task.recurrence)
            send(current, TaskFeature::DoneButtonTapped{task.projectID});
        return;
    }
    const bool atEdge = current.isValid()
        && ((event->key() == Qt::Key_Up && current.row() == 0)
            || (event->key() == Qt::Key_Down && current.row() == m_model->rowCount() - 1));
    if (plain && atEdge) {
        emit leftAtEdge(event->key() == Qt::Key_Down);
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        send(current, TaskFeature::TaskTapped{m_model->taskAt(current.row()).id, true});
        return;
    }
    QListView::keyPressEvent(event);
}

void TaskListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedOnCheckbox = event->button() == Qt::LeftButton && index.isValid()
        && checkboxRect(index).contains(event->position().toPoint());
    if (m_pressedOnCheckbox) {
        event->accept();
        return;
    }
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_dragEnded = false;
    m_pressPosition = event->position().toPoint();
    // Taken before the press picks the row, as the row looked to the user.
    if (m_pressed.isValid())
        m_pressPicture = m_delegate->pictureOf(m_model->taskAt(index.row()), visualRect(index).width(), &m_pressRowOffset);
    QListView::mousePressEvent(event);
}

void TaskListView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed.isValid() && (event->buttons() & Qt::LeftButton)) {
        // Held on a row, the pointer drags the row; it never sweeps a range of rows.
        if ((event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
            startDrag(std::exchange(m_pressed, QPersistentModelIndex()));
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void TaskListView::startDrag(const QModelIndex& index)
{
    const TaskDo task = m_model->taskAt(index.row());
    const QRect rect = visualRect(index);
    const QPixmap picture = std::exchange(m_pressPicture, QPixmap());
    const QPoint rowOffset = m_pressRowOffset;
    const QPoint pressed = m_pressPosition - rect.topLeft();
    arch::Store<TaskFeature>* store = rowStore(task.id);
    store->send(TaskFeature::OnDrag{QPointF(0, 0)}, arch::Animation::spring(500));
    store->send(TaskFeature::TaskDragChanged{pressed.isNull() ? QPointF(1, 1) : QPointF(pressed)});
    auto* drag = new QDrag(this);
    drag->setMimeData(TaskDropDelegate::mimeData(task.id));
    drag->setPixmap(picture);
    drag->setHotSpot(pressed - rowOffset);
    const QPointer<TaskListView> self(this);
    const Qt::DropAction result = TaskView::runDrag(drag);
    TaskView::finishDrag(result != Qt::IgnoreAction);
    // The drag took the press: the view is no longer in the middle of one, and a release
    // that still comes picks nothing.
    if (self) {
        setState(NoState);
        m_dragEnded = true;
    }
}

void TaskListView::takeDragState()
{
    DragState now{*SharedKey::draggedTasks(), *TaskFeature::taskDropDestinationKey(),
                  *TaskFeature::dragDirectionKey()};
    // A key written again with what it held changes nothing on screen.
    if (now.dragged == m_drag.dragged && now.destination == m_drag.destination && now.direction == m_drag.direction)
        return;
    auto touchesRows = [this](const DragState& drag) {
        if (m_model->rowOf(drag.destination) >= 0)
            return true;
        return std::any_of(drag.dragged.cbegin(), drag.dragged.cend(),
                           [this](const QString& id) { return m_model->rowOf(id) >= 0; });
    };
    const bool relayout = touchesRows(m_drag) || touchesRows(now);
    m_drag = std::move(now);
    if (relayout) {
        // The rows concerned take or give up height: placed again now, so that the next move
        // of the pointer finds the rows where they show.
        doItemsLayout();
        updateGeometry();
    }
    viewport()->update();
}

void TaskListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (TaskDropDelegate::taskIDs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dragMoveEvent(event);
}

void TaskListView::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (TaskDropDelegate::taskIDs(data).isEmpty()) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const QString id = index.isValid() ? m_model->taskAt(index.row()).id : QString();
    // Where the pointer is in the row as the row stood when the pointer got there; entering
    // the row may move it (the dragged row gives up its place above).
    const QPointF inRow = at - visualRect(index).topLeft();
    if (id != m_dropTarget) {
        leaveDropTarget();
        m_dropTarget = id;
        if (!id.isEmpty())
            TaskDropDelegate(*rowStore(id)).dropEntered(data, inRow);
    }
    if (id.isEmpty()) {
        event->ignore();
        return;
    }
    if (arch::Store<TaskFeature>* store = rowStore(id))
        TaskDropDelegate(*store).dropUpdated(data, inRow);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TaskListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    leaveDropTarget();
    event->accept();
}

void TaskListView::dropEvent(QDropEvent* event)
{
    const QString id = std::exchange(m_dropTarget, QString());
    arch::Store<TaskFeature>* store = id.isEmpty() ? nullptr : rowStore(id);
    if (store && TaskDropDelegate(*store).performDrop(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TaskListView::leaveDropTarget()
{
    const QString id = std::exchange(m_dropTarget, QString());
    if (arch::Store<TaskFeature>* store = id.isEmpty() ? nullptr : rowStore(id))
        TaskDropDelegate(*store).dropExited();
}

void TaskListView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = QPersistentModelIndex();
    if (std::exchange(m_dragEnded, false)) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (std::exchange(m_pressedOnCheckbox, false)) {
        if (index.isValid() && checkboxRect(index).contains(event->position().toPoint()))
            send(index, TaskFeature::DoneButtonTapped{m_model->taskAt(index.row()).projectID});
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
    // A plain click picks the row alone, as its action does (it also drops the picked events).
    if (event->button() == Qt::LeftButton && index.isValid()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        send(index, TaskFeature::TaskTapped{m_model->taskAt(index.row()).id, true});
}

void TaskListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    // Nothing picked or let go (a new model): nothing to write, also while the key is being
    // written (a list made by an observer of the key).
    if (m_syncing || (selected.isEmpty() && deselected.isEmpty()))
        return;
    // The picked rows of this list, and those of other lists that stay picked.
    QStringList ids = *SharedKey::selectedTasks();
    for (const QModelIndex& index : deselected.indexes())
        ids.removeAll(index.data(TaskListModel::IdRole).toString());
    for (const QModelIndex& index : selected.indexes()) {
        const QString id = index.data(TaskListModel::IdRole).toString();
        if (!ids.contains(id))
            ids.append(id);
    }
    const QScopedValueRollback syncing(m_syncing, true);
    if (ids != *SharedKey::selectedTasks())
        SharedKey::selectedTasks().set(ids);
}

void TaskListView::takeSharedSelection()
{
    if (m_syncing || !selectionModel())
        return;
    const QScopedValueRollback syncing(m_syncing, true);
    const QStringList ids = *SharedKey::selectedTasks();
    QItemSelection wanted;
    for (const QString& id : ids)
        if (const int row = m_model->rowOf(id); row >= 0)
            wanted.select(m_model->index(row), m_model->index(row));
    // Only a change of the picked rows draws the list again: a write's new list of tasks
    // repaints just the rows it changed.
    if (wanted != selectionModel()->selection()) {
        selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
        viewport()->update();
    }
}

void TaskListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    // Other fonts or scheme: the rows take them, and their heights are measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        // The row widget has no parent to take colours from: it takes the list's, every role of them.
        QPalette colours = palette();
        colours.setResolveMask(~QPalette::ResolveMask(0));
        m_delegate->stamp().setPalette(colours);
        viewport()->update();
        m_delegate->forgetHeights();
        scheduleDelayedItemsLayout();
        updateGeometry();
    }
}
