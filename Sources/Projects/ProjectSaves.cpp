/*
 * Runs the reads, edits and deletion of a project one after another through the shared
 * TaskSaveQueue. Each operation takes a turn on the project's line, waits for it, does its
 * database work and then releases the line. An exception is held back until the line is released
 * and only then rethrown, so a failure still lets the next operation go ahead.
 */
#include "Projects/ProjectSaves.h"

#include "Tasks/Editor/TaskSaveQueue.h"

#include <exception>

namespace {
// Projects queue beside tasks under their own keys.
QString lineOf(const QString& id) { return QStringLiteral("project:") + id; }
} // namespace

namespace ProjectSaves {

QCoro::Task<> save(DataManager data, QString id, std::function<void(Project&)> change)
{
    TaskSaveQueue& queue = TaskSaveQueue::shared();
    const QString line = lineOf(id);
    // The turn is requested before the first co_await, so calls queue in the order in which they
    // reach this line.
    TaskSaveQueue::Turn turn = queue.turn(line);
    co_await turn;
    std::exception_ptr failure;
    try {
        std::optional<Project> stored = co_await data.database->fetchProject(id);
        if (stored && !stored->baseProject) {
            // The copy is taken before change runs, so updateProject gets both the stored and the
            // edited form.
            const Project base = *stored;
            change(*stored);
            co_await data.projectDB.updateProject(*stored, base);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    queue.done(line);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<Project>> fetch(DataManager data, QString id)
{
    TaskSaveQueue& queue = TaskSaveQueue::shared();
    const QString line = lineOf(id);
    TaskSaveQueue::Turn turn = queue.turn(line);
    co_await turn;
    std::optional<Project> project;
    std::exception_ptr failure;
    try {
        project = co_await data.database->fetchProject(id);
    } catch (...) {
        failure = std::current_exception();
    }
    queue.done(line);
    if (failure)
        std::rethrow_exception(failure);
    std::optional<Project> result = project;
    co_return result;
}

QCoro::Task<> remove(DataManager data, QString id)
{
    TaskSaveQueue& queue = TaskSaveQueue::shared();
    const QString line = lineOf(id);
    TaskSaveQueue::Turn turn = queue.turn(line);
    co_await turn;
    std::exception_ptr failure;
    try {
        co_await data.projectDB.deleteProject(id);
    } catch (...) {
        failure = std::current_exception();
    }
    queue.done(line);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ProjectSaves
