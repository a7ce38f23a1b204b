#pragma once

#include "VelCore/Models/TaskDo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class LazyTaskRows;
class QWidget;
class TaskView;

// The task rows under one list as one Tab stop: only the current row takes Tab,
// the others take clicks and the arrows move the current row across the list's runs
// (its groups or sections, in the order drawn). A row's check box takes no focus either,
// so 50,000 rows are not 100,000 stops. A list without one keeps a stop per row and per check box.
class TaskRowFocus : public QObject {
    Q_OBJECT
public:
    // One group of the list's rows: the widget that holds them, its tasks in the order shown,
    // and the row of one of them, made when it is not yet.
    struct Run {
        QWidget* holder = nullptr;
        const QList<TaskDo>* tasks = nullptr;
        std::function<TaskView*(const QString& taskId)> row;
    };
    static Run run(LazyTaskRows* rows);

    TaskRowFocus(QWidget* list, std::function<QList<Run>()> runs);

    // The one of the nearest list above `widget`, or null.
    static TaskRowFocus* of(const QWidget* widget);

    // A row made under the list.
    void adopt(TaskView* row);
    TaskView* current() const { return m_current; }
    // Moves the keyboard to `row`, which becomes the current one, and shows it.
    void focus(TaskView* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCurrent(TaskView* row);
    void replaceGone();
    // The row of `taskId` in the list (made when needed), or null.
    TaskView* rowOf(const QString& taskId) const;
    // The row before or after `from` along the runs; null past either end.
    TaskView* step(const TaskView* from, bool up) const;

    std::function<QList<Run>()> m_runs;
    QPointer<TaskView> m_current;
    // The task of a row hidden with the keyboard on it: its row made anew (the task moved to
    // another group) takes the keyboard back.
    QString m_keyboardOn;
    // Where the keyboard fell when that row was hidden: while it is still there, the new row
    // takes the keyboard back when it comes.
    QPointer<QWidget> m_focusWhileAway;
    bool m_replacing = false;
    bool m_pending = false;
};
