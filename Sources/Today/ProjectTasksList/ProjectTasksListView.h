#pragma once

#include "Arch/Store.h"
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"

#include <QHash>
#include <QWidget>

class LazyTaskRows;
class QLabel;
class TaskView;

// One project's block: the icon and title in the project's colour, then one
// task row per task. The block keeps a place of the row's height for every
// task but makes a row only once it comes near the part of the list its
// scroll area shows; a new block state keeps the rows of unchanged tasks and
// makes new ones only for tasks that changed.
class ProjectTasksListView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectTasksListView(arch::Store<ProjectTasksListFeature> store, QWidget* parent = nullptr);

    const arch::Store<ProjectTasksListFeature>& store() const { return m_store; }
    void setStore(arch::Store<ProjectTasksListFeature> store);

    QLabel* header() const { return m_title; }
    QColor headerColor() const;
    // The rows made so far, in the tasks' order.
    QList<TaskView*> rows() const;
    // The row of a task, made now when it was not yet; null for a task the block does not hold.
    TaskView* row(const QString& taskId);
    // Rows made since the view was built (rows that came into view, and rows of changed tasks).
    int rowsBuilt() const;
    LazyTaskRows* taskRows() const { return m_list; }
    // Makes the rows that lie in or near the shown part of the block (after a scroll).
    void updateVisibleRows();

protected:
    void moveEvent(QMoveEvent* event) override;
    // The title's colour reads on the scheme's surfaces: a new scheme colours it anew.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void colorTitle();

    arch::Store<ProjectTasksListFeature> m_store;
    QWidget* m_iconView = nullptr;
    QLabel* m_title = nullptr;
    LazyTaskRows* m_list = nullptr;
};
