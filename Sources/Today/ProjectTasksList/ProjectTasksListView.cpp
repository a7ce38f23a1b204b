#include "Today/ProjectTasksList/ProjectTasksListView.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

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
    m_list = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(4, 0, 4, 0);
    m_rowsLayout->setSpacing(0);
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

    // Keep the rows whose task is unchanged; the others are made anew.
    QHash<QString, TaskView*> kept;
    for (const TaskDo& task : s.tasks) {
        TaskView* row = m_rows.take(task.id);
        if (row && row->store().state().task != task) {
            delete row;
            row = nullptr;
        }
        if (!row) {
            row = new TaskView(true, task, true, true, true, false, m_list);
            ++m_rowsBuilt;
        }
        kept.insert(task.id, row);
    }
    for (TaskView* gone : std::as_const(m_rows))
        delete gone;
    m_rows = kept;
    // Lay the rows out in the tasks' order.
    int position = 0;
    for (const TaskDo& task : s.tasks) {
        TaskView* row = m_rows.value(task.id);
        if (m_rowsLayout->indexOf(row) != position) {
            m_rowsLayout->removeWidget(row);
            m_rowsLayout->insertWidget(position, row);
        }
        row->show();
        ++position;
    }
}
