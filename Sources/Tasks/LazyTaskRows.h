#pragma once

#include "VelCore/Models/TaskDo.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class TaskView;

// A column of task rows that keeps a place of the row's height for every task
// but makes a row only once it comes near the part of the column its
// ancestors show (a scroll area's viewport clips it); new tasks keep the rows
// of the tasks still listed, which take their task's new value, and drop the others.
// The owner calls `updateVisibleRows` when a scroll moves the column.
class LazyTaskRows : public QWidget {
    Q_OBJECT
public:
    // Makes the row of a task inside the column.
    using RowFactory = std::function<TaskView*(const TaskDo& task, QWidget* parent)>;
    // What decides a row's height beside the fonts: tasks of one shape have rows of one height.
    using ShapeOf = std::function<int(const TaskDo& task)>;
    // The shape of rows that show the repetition line, and the project line of completed and deleted tasks.
    static int repetitionAndProjectLines(const TaskDo& task);

    // `kind` names the rows' look for the heights measured of them; `inset` is their margin on either side.
    LazyTaskRows(QString kind, int inset, RowFactory factory, ShapeOf shapeOf = repetitionAndProjectLines,
                 QWidget* parent = nullptr);

    const QList<TaskDo>& tasks() const { return m_tasks; }
    void setTasks(QList<TaskDo> tasks);
    // The listed tasks handed over for an edit in place (no copy of them all), to be given back
    // at once with setTasks: the column is empty meanwhile.
    QList<TaskDo> takeTasks() { return std::exchange(m_tasks, {}); }
    // The rows made so far, in the tasks' order.
    QList<TaskView*> rows() const;
    // The row of a task, made now when it was not yet; null for a task the column does not hold.
    TaskView* row(const QString& taskId);
    // Rows made since the column was built (rows that came into view, and rows of tasks that came in).
    int rowsBuilt() const { return m_rowsBuilt; }
    // Makes the rows that lie in or near the shown part of the column.
    void updateVisibleRows();

    QSize sizeHint() const override { return QSize(0, m_contentHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;

private:
    TaskView* makeRow(int index);
    // Keeps the row's height for rows of its task's shape made later.
    void rememberHeight(const TaskView* row, const TaskDo& task, int height) const;
    // Shows `task` in its made row; false when the row showed it already.
    bool takeTask(TaskView* row, const TaskDo& task);
    // Takes `tasks` when they are the listed ones but for a few in one place (a write's
    // add, removal, move or edits): only that place's rows change; false leaves all as it was.
    bool spliceTasks(QList<TaskDo>& tasks);
    QString heightKey(const TaskDo& task, const QString& fonts) const;
    void placeRows();
    // Chains every made row's controls after the column in the tasks' order.
    void orderFocus();
    // Chains the rows made since the last chaining (all rows, in order).
    void chainNewRows();
    // Chains `row`'s controls after `previous`; gives the last of them (`previous` for none).
    QWidget* chainRow(QWidget* previous, TaskView* row);
    // Whether the made rows of `before` (the tasks' order of the rows made then) still stand in that order.
    bool keepsRowOrder(const QList<const TaskView*>& before) const;
    QList<const TaskView*> madeRowOrder() const;
    QRect shownPart() const;

    QString m_kind;
    int m_inset = 0;
    RowFactory m_factory;
    ShapeOf m_shapeOf;
    QList<TaskDo> m_tasks;
    QList<QString> m_ids; // the listed tasks' ids and shapes, as the column holds them (also while taken)
    QList<int> m_shapes;
    QHash<QString, TaskView*> m_rows;
    QHash<QString, int> m_index; // a made row's task id -> its position in the column
    QHash<const TaskView*, QList<QPointer<QWidget>>> m_controls; // each made row's Tab stops
    QList<TaskView*> m_unplaced; // made rows shown once they stand at their place
    QList<TaskView*> m_unchained; // made rows not chained for Tab yet
    QList<int> m_heights;        // each task's row height, measured once its row exists
    QList<int> m_tops;           // each row's top in the column, and the column's height last
    int m_contentHeight = 0;
    int m_rowsBuilt = 0;
    bool m_placing = false;
    bool m_laidOut = false;
};
