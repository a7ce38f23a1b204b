#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>

#include <coroutine>
#include <deque>
#include <memory>

class TaskDatabase;

// Runs the saves of one task one after another, in the order they were
// started, so that a later edit is never overwritten by an earlier save that
// finished late. Saves of different tasks do not wait for each other. Used
// on the GUI thread only.
class TaskSaveQueue {
public:
    static TaskSaveQueue& shared();

    // Waits until every save of the task started before has ended.
    struct Turn {
        TaskSaveQueue* queue;
        QString id;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const {}
    };
    Turn turn(const QString& id) { return Turn{this, id}; }
    // Ends the current save of the task and lets the next one run.
    void done(const QString& id);

    qsizetype waiting(const QString& id) const;

    // Deletes the task if it has neither title nor notes, once the saves of it
    // started before have ended: a title typed just before an editor closed
    // makes it a task to keep. Throws what the store throws.
    static QCoro::Task<> deleteIfEmptyAfterSaves(TaskDatabase db, QString id);

private:
    struct Line {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiters;
    };
    QHash<QString, std::shared_ptr<Line>> m_lines;
};
