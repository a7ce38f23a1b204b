#pragma once

#include "VelCore/Models/TaskDo.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

// One task list's tasks as rows of a model, in the order the screen lists them. A new list
// of tasks is told as what it changed: rows removed, moved, inserted and changed in place,
// each for exactly the rows concerned, so that a view keeps its current row, its selection
// and its scroll place across a write (a reset would drop all three).
class TaskListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TaskRole = Qt::UserRole + 1, // the TaskDo itself
        IdRole,
    };

    explicit TaskListModel(QObject* parent = nullptr);

    const QList<TaskDo>& tasks() const { return m_tasks; }
    void setTasks(QList<TaskDo> tasks);
    // The row of a task, or -1.
    int rowOf(const QString& taskId) const;
    const TaskDo& taskAt(int row) const { return m_tasks.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void reindex(qsizetype from);

    QList<TaskDo> m_tasks;
    QHash<QString, int> m_rows; // task id -> row
};

Q_DECLARE_METATYPE(TaskDo)
