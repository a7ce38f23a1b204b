#pragma once

#include "Arch/Store.h"
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class TaskView;

// One project's block: the icon and title in the project's colour, then one
// task row per task. A new block state keeps the rows of unchanged tasks and
// makes new ones only for tasks that are new or changed.
class ProjectTasksListView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectTasksListView(arch::Store<ProjectTasksListFeature> store, QWidget* parent = nullptr);

    const arch::Store<ProjectTasksListFeature>& store() const { return m_store; }
    void setStore(arch::Store<ProjectTasksListFeature> store);

    QLabel* header() const { return m_title; }
    QColor headerColor() const;
    QList<TaskView*> rows() const;
    // Rows made since the view was built (new or changed tasks).
    int rowsBuilt() const { return m_rowsBuilt; }

private:
    void rebuild();

    arch::Store<ProjectTasksListFeature> m_store;
    QWidget* m_iconView = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QString, TaskView*> m_rows;
    int m_rowsBuilt = 0;
};
