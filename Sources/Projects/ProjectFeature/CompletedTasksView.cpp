/*
 * Shows the finished tasks as one section per period and keeps them in step with the store. A
 * change of the tasks or the project's icon runs follow(), which filters the tasks and goes on to
 * rebuild() only when the finished ones or the icon differ from the last pass. rebuild() drops the
 * old widgets and makes either the placeholder or a fresh set of sections. The two share
 * m_completed, which follow() has to set before rebuild() reads it.
 */
#include "Projects/ProjectFeature/CompletedTasksView.h"

#include "Components/Base/Divider.h"
#include "Projects/ProjectFeature/ProjectEmptyStateView.h"
#include "Style/Fonts/FontManager.h"
#include "Tasks/TaskListView.h"
#include "VelCore/Models/Project.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

CompletedTasksSection::CompletedTasksSection(const QString& title, const QList<TaskDo>& tasks,
                                             const arch::DependencyValues& dependencies, QWidget* parent)
    : QWidget(parent), m_tasks(tasks)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 4, 16, 0);
    header->setSpacing(4);
    m_title = new QLabel(title, this);
    // Keeps a title that contains markup characters from being drawn as rich text.
    m_title->setTextFormat(Qt::PlainText);
    applyCustomFont(m_title, TextStyle::Headline);
    header->addWidget(m_title);
    auto* line = new Divider(Qt::Horizontal, 0.5, this);
    header->addWidget(line);
    column->addLayout(header);
    m_rows = new TaskListView(false, false, TaskListView::storesWith(dependencies, false), this);
    m_rows->setAccessibleName(tr("Task list"));
    m_rows->setRowGap(4);
    m_rows->setTasks(tasks);
    column->addWidget(m_rows);
    setAccessibleName(title);
}

CompletedTasksView::CompletedTasksView(arch::Store<ProjectFeature> store, arch::DependencyValues dependencies,
                                       QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_dependencies(std::move(dependencies))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    setAccessibleName(tr("Completed tasks"));
    // The observed pair holds the two values follow() reads from the state. Anything more the view
    // comes to depend on has to join it, or its changes won't arrive here.
    m_store.observe(this, [](const ProjectFeature::State& s) { return std::make_pair(s.allTasks.value(), s.project.icon); },
                    [this](const auto&) { follow(); });
}

namespace {

// Both conditions count: a done task that sits in another project, the deleted list for one, is
// left out.
bool isListedCompleted(const TaskDo& task)
{
    return task.projectID == Project::completedID && task.done;
}

} // namespace

void CompletedTasksView::follow()
{
    const arch::IdentifiedArray<TaskDo> all = m_store->allTasks.value();
    const QString icon = m_store->project.icon;
    // Writes that reach no finished task (before or after) leave the list as it is.
    if (m_seen && icon == m_icon) {
        // When no difference comes back there is no short cut, and control falls through to the
        // full filter below.
        if (const auto difference = all.differenceFrom(*m_seen, 64)) {
            bool touched = false;
            for (const auto* ids : {&difference->changed, &difference->added, &difference->moved, &difference->removed})
                for (const QString& id : *ids) {
                    // A task leaving the list shows only in its old value, one entering it only in
                    // its new value, so both are tested. An added id has no old value and a
                    // removed one no new value, hence the null checks.
                    const TaskDo* old = m_seen->byId(id);
                    const TaskDo* now = all.byId(id);
                    touched = touched || (old && isListedCompleted(*old)) || (now && isListedCompleted(*now));
                }
            if (!touched) {
                // Moved forward even though nothing is redrawn, so that the next difference is
                // taken from these tasks and not from older ones.
                m_seen = all;
                return;
            }
        }
    }
    // Worked out before m_seen and m_icon are overwritten. It is also true on the first pass,
    // which forces a build and so brings up the placeholder when there are no finished tasks.
    const bool iconChanged = !m_seen || icon != m_icon;
    m_seen = all;
    m_icon = icon;
    QList<TaskDo> completed;
    for (const TaskDo& task : all)
        if (isListedCompleted(task))
            completed.append(task);
    if (!iconChanged && m_completed && *m_completed == completed)
        return;
    m_completed = completed;
    rebuild();
}

void CompletedTasksView::rebuild()
{
    for (QWidget* old : {m_empty, m_list})
        if (old) {
            // Hidden at once but destroyed later by the event loop, so a row whose own signal led
            // here is not deleted while it is still running.
            old->hide();
            old->deleteLater();
        }
    m_empty = m_list = nullptr;
    // The sections are children of the old m_list and go with it; these pointers must not outlast
    // them.
    m_sections.clear();

    const QList<TaskDo> tasks = m_completed.value_or(QList<TaskDo>());
    if (tasks.isEmpty()) {
        m_empty = new ProjectEmptyStateView(m_store->project.icon, this);
        m_column->addWidget(m_empty);
        return;
    }
    m_list = new QWidget(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(16, 0, 16, 0);
    list->setSpacing(24);
    QList<TaskGroup> groups;
    {
        // The date and the calendar are looked up inside this scope, so they come from the page's
        // dependencies.
        const arch::DependencyScope scope(m_dependencies);
        groups = TaskGroups::taskGroups(tasks, arch::dependency<arch::DateProvider>()(),
                                        arch::dependency<arch::CalendarProvider>());
    }
    for (const TaskGroup& group : groups) {
        auto* section = new CompletedTasksSection(group.title, group.tasks, m_dependencies, m_list);
        list->addWidget(section);
        m_sections.append(section);
        // The arrows walk on from one period's rows into the next one's.
        TaskListView* rows = section->taskListView();
        // The lists are gathered when the signal fires, in the order the sections are shown,
        // because sections after this one don't exist yet when the connection is made.
        connect(rows, &TaskListView::leftAtEdge, this, [this, rows](bool down) {
            QList<TaskListView*> lists;
            for (CompletedTasksSection* period : m_sections)
                lists.append(period->taskListView());
            TaskListView::walkOn(lists, rows, down);
        });
    }
    m_column->addWidget(m_list);
}
