#include "Today/ProjectTasksList/ProjectTasksListView.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kRowInset = 4;       // the rows' margin on either side
constexpr int kReach = 100; // rows are made this far beyond the shown part (Tab reaches the next one)

// The project's symbol, painted in its colour.
class ProjectIcon : public QWidget {
public:
    explicit ProjectIcon(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        setAccessibleName(QString()); // hidden from assistive technology: the title names the block
    }
    QString icon;
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SymbolIcons::paint(p, QRectF(rect()), icon, color, 13);
    }
};

// The rows' column: as tall as all its rows, made or not; the block places the rows in it.
class RowList : public QWidget {
public:
    explicit RowList(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    int contentHeight = 0;
    QSize sizeHint() const override { return QSize(0, contentHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// What decides a row's height in this list: the repetition line, and the
// project line of completed and deleted tasks.
int shapeOf(const TaskDo& task)
{
    const bool archived = task.projectID == Project::completedID || task.projectID == Project::deletedID;
    return (task.recurrence ? 1 : 0) | (archived ? 2 : 0);
}

// The height of a row of each shape as last measured, for the fonts it was measured with.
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

QString heightKey(const TaskDo& task, const QString& fonts = fontsKey())
{
    return QString::number(shapeOf(task)) + u'/' + fonts;
}

// Lays a new row out as showing it would, also while the list is not shown yet: its
// layouts (and the ones inside them) drop the parts it hid as it was made, so that its
// size hint is the height it takes.
void settleLayouts(QWidget* row)
{
    for (QWidget* child : row->findChildren<QWidget*>())
        if (QLayout* layout = child->layout())
            layout->activate();
    if (QLayout* layout = row->layout())
        layout->activate();
}

} // namespace

ProjectTasksListView::ProjectTasksListView(arch::Store<ProjectTasksListFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 8, 18, 0);
    headerRow->setSpacing(4);
    m_iconView = new ProjectIcon(header);
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    applyCustomFont(m_title, TextStyle::Subheadline, QFont::DemiBold);
    headerRow->addWidget(m_iconView);
    headerRow->addWidget(m_title, 1);
    layout->addWidget(header);
    m_list = new RowList(this);
    m_list->installEventFilter(this);
    layout->addWidget(m_list);
    rebuild();
}

void ProjectTasksListView::setStore(arch::Store<ProjectTasksListFeature> store)
{
    const bool same = store.state() == m_store.state();
    m_store = std::move(store);
    if (!same)
        rebuild();
}

QColor ProjectTasksListView::headerColor() const
{
    return Theme::colorFromHex(m_store.state().project.color);
}

QList<TaskView*> ProjectTasksListView::rows() const
{
    QList<TaskView*> rows;
    for (const TaskDo& task : m_store.state().tasks)
        if (TaskView* row = m_rows.value(task.id))
            rows.append(row);
    return rows;
}

TaskView* ProjectTasksListView::row(const QString& taskId)
{
    if (TaskView* made = m_rows.value(taskId))
        return made;
    const auto found = m_index.constFind(taskId);
    if (found == m_index.constEnd())
        return nullptr;
    TaskView* made = makeRow(*found);
    placeRows();
    orderFocus();
    return made;
}

void ProjectTasksListView::rebuild()
{
    const ProjectTasksListFeature::State& s = m_store.state();
    auto* icon = static_cast<ProjectIcon*>(m_iconView);
    icon->icon = s.project.icon;
    icon->color = headerColor();
    icon->update();
    m_title->setText(s.project.title);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, headerColor());
    m_title->setPalette(palette);
    m_title->setAccessibleName(tr("Project: ") + s.project.title);
    m_list->setAccessibleName(tr("Tasks in ") + s.project.title);

    // Keep the rows whose task is unchanged; the others are made anew once they are near the shown part.
    QHash<QString, TaskView*> kept;
    const QString fonts = fontsKey();
    m_index.clear();
    m_heights.clear();
    m_heights.reserve(s.tasks.size());
    for (const TaskDo& task : s.tasks) {
        m_index.insert(task.id, int(m_heights.size()));
        TaskView* row = m_rows.take(task.id);
        if (row && row->store().state().task != task) {
            // Deleted later: the change may come while the row handles an event of its own.
            row->hide();
            row->deleteLater();
            row = nullptr;
        }
        if (row)
            kept.insert(task.id, row);
        m_heights.append(row ? row->sizeHint().height() : estimatedHeight(task, fonts));
    }
    for (TaskView* gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    // A row shape not measured yet is measured on a row of its own.
    for (int i = 0; i < s.tasks.size(); ++i)
        if (m_heights[i] < 0 && (m_heights[i] = estimatedHeight(s.tasks[i], fonts)) < 0)
            makeRow(i);
    placeRows();
    updateVisibleRows();
}

int ProjectTasksListView::estimatedHeight(const TaskDo& task, const QString& fonts) const
{
    return measuredHeights().value(heightKey(task, fonts), -1);
}

TaskView* ProjectTasksListView::makeRow(int index)
{
    const TaskDo& task = m_store.state().tasks[index];
    auto* row = new TaskView(true, task, true, true, true, false, m_list);
    ++m_rowsBuilt;
    m_rows.insert(task.id, row);
    settleLayouts(row);
    const int height = row->sizeHint().height();
    measuredHeights().insert(heightKey(task), height);
    m_heights[index] = height;
    row->show();
    return row;
}

void ProjectTasksListView::placeRows()
{
    const auto& tasks = m_store.state().tasks;
    m_tops.resize(m_heights.size() + 1);
    int y = 0;
    for (int i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += std::max(0, m_heights[i]);
    }
    m_tops[m_heights.size()] = y;
    const int width = std::max(0, m_list->width() - 2 * kRowInset);
    for (int i = 0; i < tasks.size(); ++i)
        if (TaskView* row = m_rows.value(tasks[i].id))
            row->setGeometry(kRowInset, m_tops[i], width, m_heights[i]);
    auto* list = static_cast<RowList*>(m_list);
    if (list->contentHeight != y) {
        list->contentHeight = y;
        list->updateGeometry();
    }
}

QRect ProjectTasksListView::shownPart() const
{
    // What the ancestors up to the window let show of the list (a scroll area's viewport clips it),
    // widened by the reach, in the list's coordinates.
    QPoint origin = -m_list->pos(); // the top-left of `widget` in the list's coordinates
    int top = origin.y();
    int bottom = origin.y() + height();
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
    bottom = std::min(m_list->height(), bottom + kReach);
    if (bottom <= top)
        return {};
    return QRect(0, top, m_list->width(), bottom - top);
}

void ProjectTasksListView::updateVisibleRows()
{
    // Nothing is made before the list has its place: its first resize gives it.
    if (m_placing || !m_laidOut)
        return;
    const QScopedValueRollback placing(m_placing, true);
    const auto& tasks = m_store.state().tasks;
    bool made = false;
    // A made row may turn out taller or shorter than its place: place again and look once more.
    for (int pass = 0; pass < 3; ++pass) {
        const QRect part = shownPart();
        if (part.isEmpty() || tasks.isEmpty())
            break;
        const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, part.top());
        bool moved = false;
        for (qsizetype i = std::max<qsizetype>(0, first - m_tops.cbegin() - 1); i < tasks.size() && m_tops[i] <= part.bottom();
             ++i) {
            if (m_rows.contains(tasks[i].id))
                continue;
            const int before = m_heights[i];
            makeRow(int(i));
            made = true;
            moved = moved || m_heights[i] != before;
        }
        placeRows();
        if (!moved)
            break;
    }
    if (made)
        orderFocus();
}

void ProjectTasksListView::orderFocus()
{
    // Rows made late would come last in the window's Tab order: chain their controls after the
    // title, row by row in the tasks' order, each row's in the order it made them.
    QWidget* previous = m_title;
    for (const TaskDo& task : m_store.state().tasks) {
        TaskView* row = m_rows.value(task.id);
        if (!row)
            continue;
        for (QWidget* control : row->findChildren<QWidget*>())
            if (control->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(previous, control);
                previous = control;
            }
    }
}

bool ProjectTasksListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list) {
        if (event->type() == QEvent::Resize) {
            m_laidOut = true;
            placeRows();
            updateVisibleRows();
        } else if (event->type() == QEvent::LayoutRequest) {
            // A row grew or shrank (a drop placeholder, a collapsed dragged row, other fonts).
            const auto& tasks = m_store.state().tasks;
            bool changed = false;
            for (int i = 0; i < tasks.size(); ++i)
                if (TaskView* row = m_rows.value(tasks[i].id)) {
                    const int height = row->sizeHint().height();
                    changed = changed || height != m_heights[i];
                    m_heights[i] = height;
                }
            if (changed) {
                placeRows();
                updateVisibleRows();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectTasksListView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    updateVisibleRows();
}
