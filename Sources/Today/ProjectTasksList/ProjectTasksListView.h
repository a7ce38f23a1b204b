#pragma once

#include "Arch/Store.h"
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"

#include <QHash>
#include <QWidget>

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
    int rowsBuilt() const { return m_rowsBuilt; }
    // Makes the rows that lie in or near the shown part of the block (after a scroll).
    void updateVisibleRows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void rebuild();
    TaskView* makeRow(int index);
    // The measured height of rows like the task's, for the fonts named by `fonts`; -1 when none was measured.
    int estimatedHeight(const TaskDo& task, const QString& fonts) const;
    void placeRows();
    void orderFocus();
    QRect shownPart() const;

    arch::Store<ProjectTasksListFeature> m_store;
    QWidget* m_iconView = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_list = nullptr;
    QHash<QString, TaskView*> m_rows;
    QHash<QString, int> m_index; // task id -> position in the block
    QList<int> m_heights;        // each task's row height, measured once its row exists
    QList<int> m_tops;           // each row's top in the list, and the list's height last
    int m_rowsBuilt = 0;
    bool m_placing = false;
    bool m_laidOut = false;
};
