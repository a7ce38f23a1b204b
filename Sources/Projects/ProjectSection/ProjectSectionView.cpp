#include "Projects/ProjectSection/ProjectSectionView.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskView.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

ProjectSectionView::ProjectSectionView(ProjectSectionFeature::State state, arch::DependencyValues dependencies,
                                       QWidget* parent)
    : QWidget(parent),
      m_store([&] {
          const arch::DependencyScope scope(dependencies);
          return arch::Store<ProjectSectionFeature>(state);
      }()),
      m_dependencies(std::move(dependencies))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    m_title = new QLabel(m_store->title, this);
    m_title->setTextFormat(Qt::PlainText);
    applyCustomFont(m_title, TextStyle::Headline);
    m_title->setAccessibleName(m_store->title);
    column->addWidget(m_title);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    auto* faded = new QGraphicsOpacityEffect(line);
    faded->setOpacity(0.5);
    line->setGraphicsEffect(faded);
    column->addWidget(line);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    setAccessibleName(tr("Section %1").arg(m_store->title));

    m_store.observe(this, [](const ProjectSectionFeature::State& s) { return ProjectSectionFeature::tasks(s); },
                    [this](const QList<TaskDo>&) { refreshRows(); });
}

QList<TaskView*> ProjectSectionView::rows() const
{
    QList<TaskView*> out;
    for (const QString& id : m_order)
        out.append(m_rowByID.value(id).second);
    return out;
}

void ProjectSectionView::refreshRows()
{
    const QList<TaskDo> tasks = ProjectSectionFeature::tasks(m_store.state());
    QHash<QString, std::pair<TaskDo, TaskView*>> kept;
    QStringList order;
    for (const TaskDo& task : tasks) {
        auto found = m_rowByID.find(task.id);
        if (found != m_rowByID.end() && found->first == task) {
            kept.insert(task.id, *found);
            m_rowByID.erase(found);
        } else {
            TaskView* row = nullptr;
            {
                const arch::DependencyScope scope(m_dependencies);
                row = new TaskView(false, task, true, true, false, false, this);
            }
            kept.insert(task.id, {task, row});
        }
        order.append(task.id);
    }
    for (const auto& gone : std::as_const(m_rowByID))
    {
        gone.second->hide();
        gone.second->deleteLater();
    }
    m_rowByID = kept;
    m_order = order;
    for (const QString& id : order)
        m_rows->removeWidget(m_rowByID.value(id).second);
    for (const QString& id : order)
        m_rows->addWidget(m_rowByID.value(id).second);
}
