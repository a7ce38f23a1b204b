/*
 * Runs detached coroutines and keeps a list of those still going. run enters a task and starts it
 * inside runDetached, which logs an exception rather than passing it on, then calls done to remove
 * the entry; drain turns the event loop until the list is empty.
 */
#include "Arch/BackgroundTasks.h"

#include "Arch/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace arch {
namespace {

QCoro::Task<> runDetached(std::function<QCoro::Task<>()> work, QString name, std::function<void()> done)
{
    try {
        co_await work(); // `work` lives in this frame until the task ends
    } catch (const std::exception& e) {
        qCWarning(lcArch) << "Background task" << name << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcArch) << "Background task" << name << "failed";
    }
    done();
}

} // namespace

void BackgroundTasks::run(TaskPriority priority, QString name, std::function<QCoro::Task<>()> work)
{
    const quint64 id = ++m_nextId;
    // Entered before the start: work that never suspends calls done within this call and must find
    // its entry.
    m_running->append({id, name, priority});
    // Held weakly, so done finds no list and does nothing once the owner is gone.
    std::weak_ptr<QList<Entry>> running = m_running;
    auto done = [running, id] {
        if (auto list = running.lock())
            list->removeIf([id](const Entry& e) { return e.id == id; });
    };
    (void)runDetached(std::move(work), std::move(name), std::move(done));
}

bool BackgroundTasks::drain(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    const NoDependencyScope unscoped;
    while (!m_running->isEmpty()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace arch
