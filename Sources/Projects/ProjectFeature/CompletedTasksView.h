#pragma once

#include "Arch/Dependencies.h"
#include "Arch/Store.h"
#include "Projects/ProjectFeature/ProjectFeature.h"
#include "Projects/ProjectFeature/TaskGroups.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;
class TaskListView;

// One period of the history: its title over a faint line, then its rows.
class CompletedTasksSection : public QWidget {
    Q_OBJECT
public:
    CompletedTasksSection(const QString& title, const QList<TaskDo>& tasks, const arch::DependencyValues& dependencies,
                          QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    TaskListView* taskListView() const { return m_rows; }
    const QList<TaskDo>& tasks() const { return m_tasks; }

private:
    QLabel* m_title;
    QList<TaskDo> m_tasks;
    TaskListView* m_rows;
};

// The body of the completed list: the finished tasks grouped by when they
// were finished, newest first, or the list's placeholder when there are none.
// It follows `allTasks`; the groups are worked out on the calendar of
// `dependencies` (those of the page), which its rows' stores also get.
class CompletedTasksView : public QWidget {
    Q_OBJECT
public:
    CompletedTasksView(arch::Store<ProjectFeature> store, arch::DependencyValues dependencies,
                       QWidget* parent = nullptr);
    QList<CompletedTasksSection*> sections() const { return m_sections; }
    bool showsEmptyState() const { return m_empty != nullptr; }

private:
    // Takes the finished tasks again when a write reached one of them.
    void follow();
    void rebuild();

    arch::Store<ProjectFeature> m_store;
    arch::DependencyValues m_dependencies;
    QVBoxLayout* m_column;
    QList<CompletedTasksSection*> m_sections;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    std::optional<arch::IdentifiedArray<TaskDo>> m_seen;
    QString m_icon;
    std::optional<QList<TaskDo>> m_completed;
};
