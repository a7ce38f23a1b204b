#include "Tasks/TaskListView.h"

#include "Models/SharedKeys.h"
#include "Tasks/LazyTaskRows.h"
#include "Tasks/TaskCheckboxButton.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStyledItemDelegate>

#include <memory>

// Paints each row with one task row widget that is never shown: it takes the row's task and
// draws it where the row stands, so the rows look as the widgets did.
class TaskListView::Delegate : public QStyledItemDelegate {
public:
    Delegate(bool isTaskInToday, bool showBackground, QObject* parent)
        : QStyledItemDelegate(parent),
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
        const int height = heightOf(task);
        if (m_stamp->size() != QSize(width, height))
            m_stamp->resize(width, height);
        m_stamp->settleLayouts();
        return *m_stamp;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TaskDo task = index.data(TaskListModel::TaskRole).value<TaskDo>();
        TaskView& stamp = stampFor(task, option.rect.width());
        // Drawn at the painter's origin moved to the row: drawn at an offset instead, the row is
        // clipped away past the first one.
        painter->save();
        painter->translate(option.rect.topLeft());
        stamp.render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return QSize(0, heightOf(index.data(TaskListModel::TaskRole).value<TaskDo>()));
    }

    // Rows of one shape have one height: measured once a shape.
    int heightOf(const TaskDo& task) const
    {
        const int shape = LazyTaskRows::repetitionAndProjectLines(task);
        if (const auto found = m_heights.constFind(shape); found != m_heights.constEnd())
            return *found;
        const arch::Store<TaskFeature>& store = m_stamp->store();
        store.send(VEL_BINDING(TaskFeature::State, id, task.id));
        store.send(VEL_BINDING(TaskFeature::State, task, task));
        m_stamp->settleLayouts();
        return *m_heights.insert(shape, m_stamp->sizeHint().height());
    }

    void forgetHeights() { m_heights.clear(); }
    TaskView& stamp() const { return *m_stamp; }

private:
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
    m_delegate = new Delegate(isTaskInToday, showBackground, this);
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
    setMouseTracking(true);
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
            if (const auto store = m_stores.value(task.id); store && !((*store)->task == task))
                store->send(VEL_BINDING(TaskFeature::State, task, task));
        }
    });
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_stores.remove(m_model->taskAt(row).id);
    });
    // What the rows show of the drag and the selection lives in shared keys.
    SharedKey::selectedTasks().observe(this, [this](const auto&) { takeSharedSelection(); });
    SharedKey::draggedTasks().observe(this, [this](const auto&) { viewport()->update(); });
    TaskFeature::taskDropDestinationKey().observe(this, [this](const auto&) { viewport()->update(); });
    SharedKey::allProjects().observe(this, [this](const auto&) { viewport()->update(); });
}

TaskListView::~TaskListView() = default;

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
    std::shared_ptr<arch::Store<TaskFeature>>& store = m_stores[taskId];
    if (!store)
        store = std::make_shared<arch::Store<TaskFeature>>(m_makeStore(m_model->taskAt(row)));
    return store.get();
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
    int height = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += m_delegate->heightOf(m_model->taskAt(row));
    return QSize(0, height);
}

void TaskListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QListView::scrollTo(index, hint);
    if (!index.isValid())
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget() && scroll->widget()->isAncestorOf(this)) {
            const QRect row = visualRect(index);
            const QPoint centre = viewport()->mapTo(scroll->widget(), row.center());
            scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
            return;
        }
}

void TaskListView::contentsResized()
{
    updateGeometry();
}

void TaskListView::send(const QModelIndex& index, const TaskFeature::Action& action)
{
    if (!index.isValid())
        return;
    if (arch::Store<TaskFeature>* store = rowStore(m_model->taskAt(index.row()).id))
        store->send(action, arch::Animation::spring(150));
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
    QListView::mousePressEvent(event);
}

void TaskListView::mouseReleaseEvent(QMouseEvent* event)
{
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
    if (m_syncing)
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
    if (wanted != selectionModel()->selection())
        selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    viewport()->update();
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
