/*
 * Keeps one Line in m_lines for each task id that has a save under way. Awaiting a turn takes a
 * free line at once; on a busy one the coroutine is parked at the back. done then passes the line
 * to the front waiter or drops it. Each turn taken needs one done for the same id, or those behind
 * it never resume.
 */
#include "Tasks/Editor/TaskSaveQueue.h"

#include "Data/LocalStore/Tasks/TaskDatabase.h"

#include <QTimer>

#include <exception>

TaskSaveQueue& TaskSaveQueue::shared()
{
    static TaskSaveQueue queue;
    return queue;
}

bool TaskSaveQueue::Turn::await_ready()
{
    auto& line = queue->m_lines[id];
    if (!line)
        line = std::make_shared<Line>();
    if (line->busy)
        return false;
    line->busy = true;
    return true;
}

void TaskSaveQueue::Turn::await_suspend(std::coroutine_handle<> handle)
{
    queue->m_lines[id]->waiters.push_back(handle);
}

void TaskSaveQueue::done(const QString& id)
{
    const auto found = m_lines.find(id);
    if (found == m_lines.end())
        return;
    const std::shared_ptr<Line> line = *found;
    // An idle line is dropped, so the next turn for this id starts with a fresh one.
    if (line->waiters.empty()) {
        m_lines.erase(found);
        return;
    }
    // The next save keeps the line busy; it resumes from the event loop, not
    // inside the one that just ended.
    const std::coroutine_handle<> next = line->waiters.front();
    line->waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

qsizetype TaskSaveQueue::waiting(const QString& id) const
{
    const auto line = m_lines.value(id);
    return line ? qsizetype(line->waiters.size()) : 0;
}

QCoro::Task<> TaskSaveQueue::deleteIfEmptyAfterSaves(TaskDatabase db, QString id)
{
    TaskSaveQueue& queue = shared();
    co_await queue.turn(id);
    std::exception_ptr failure;
    try {
        co_await db.deleteTaskIfEmpty(id);
    } catch (...) {
        // Held until done has run, so a failed delete still lets the next waiter go.
        failure = std::current_exception();
    }
    queue.done(id);
    if (failure)
        std::rethrow_exception(failure);
}
