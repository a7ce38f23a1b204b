#pragma once

#include "Arch/Dependencies.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace arch {

enum class TaskPriority { high, userInitiated, medium, utility, low, background };

// Detached work that must not be cut short when the store that started it
// goes away (a sync, a write). It runs on the GUI thread's event loop; the
// priority is a hint. Errors are logged.
class BackgroundTasks {
public:
    struct Entry {
        quint64 id;
        QString name;
        TaskPriority priority;
    };

    void run(TaskPriority priority, QString name, std::function<QCoro::Task<>()> work);

    qsizetype pendingCount() const { return m_running->size(); }
    QList<Entry> pending() const { return *m_running; }
    // Runs the event loop until every task has ended or the timeout passes.
    bool drain(int timeoutMs = 5000);

private:
    // Shared with running tasks, which may outlive this object.
    std::shared_ptr<QList<Entry>> m_running = std::make_shared<QList<Entry>>();
    quint64 m_nextId = 0;
};

struct BackgroundTasksProvider {
    using Value = std::shared_ptr<BackgroundTasks>;
    static Value liveValue() { return std::make_shared<BackgroundTasks>(); }
    static Value testValue() { return std::make_shared<BackgroundTasks>(); }
};

} // namespace arch
