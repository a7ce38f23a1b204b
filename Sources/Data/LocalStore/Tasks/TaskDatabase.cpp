#include "Data/LocalStore/Tasks/TaskDatabase.h"

#include "Arch/BuiltinDependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <limits>
#include <unordered_map>

TaskDatabase::Services TaskDatabase::Services::current(std::shared_ptr<ModelActorDatabase> database)
{
    return Services{database,
                    arch::dependency<FirestoreClientProvider>(),
                    arch::dependency<NotificationManagerProvider>(),
                    arch::dependency<arch::DateProvider>(),
                    arch::dependency<arch::UUIDProvider>(),
                    arch::dependency<arch::CalendarProvider>(),
                    arch::dependency<arch::ContinuousClockProvider>(),
                    ProjectDatabase(ProjectDatabase::Services::current(database)),
                    SectionDatabase(SectionDatabase::Services::current(database))};
}

TaskDatabase::TaskDatabase(Services services) : m_services(std::make_shared<const Services>(std::move(services))) {}

std::shared_ptr<TaskFirestoreClient> TaskDatabase::taskClient() const
{
    return m_services->firestore->taskClient;
}

namespace {

TaskDatabase::Tasks inIndexOrder(QList<TaskDo> tasks)
{
    const auto byIndex = [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; };
    if (!std::is_sorted(tasks.cbegin(), tasks.cend(), byIndex))
        std::stable_sort(tasks.begin(), tasks.end(), byIndex);
    // Ids are unique in the store, so keeping the first of each is keeping all.
    // The list is the fetch's own (taken from its future), so its tasks move.
    return TaskDatabase::Tasks(std::move(tasks));
}

const QString inboxID = QString::fromLatin1("inbox");
const QString completedID = QString::fromLatin1("completed");
const QString deletedID = QString::fromLatin1("deleted");

} // namespace

SwiftDataTaskError::SwiftDataTaskError(Case which)
    : std::runtime_error([which] {
          switch (which) {
          case Case::invalidTaskID:
              return "SwiftDataTaskError.invalidTaskID";
          case Case::invalidTaskDo:
              return "SwiftDataTaskError.invalidTaskDo";
          case Case::invalidProjectID:
              return "SwiftDataTaskError.invalidProjectID";
          case Case::invalidSectionID:
              return "SwiftDataTaskError.invalidSectionID";
          }
          return "SwiftDataTaskError";
      }()),
      m_case(which)
{
}

bool TaskDatabase::isBuiltInList(const QString& projectID)
{
    return projectID == inboxID || projectID == completedID || projectID == deletedID;
}

QCoro::Task<std::optional<TaskDo>> TaskDatabase::fetchTask(QString id)
{
    co_return co_await database()->fetchTask(std::move(id));
}

QCoro::Task<> TaskDatabase::deleteTaskIfEmpty(QString id)
{
    const std::optional<TaskDo> task = co_await fetchTask(id);
    if (!task)
        co_return;
    if (task->title.isEmpty() && task->notes.isEmpty() && !task->deadline && !task->reminder)
        co_await deleteTask(std::move(id));
}

QCoro::Task<> TaskDatabase::deleteTask(QString id)
{
    // The deletion and the document's in one transaction.
    CloudStep step = [id](sql::Connection& c) {
        storeops::removeById<SDSchemaV1::SDTaskDo>(c, id);
        CloudWrites writes;
        writes.removedTasks.append(id);
        return std::optional<CloudWrites>(std::move(writes));
    };
    const auto notifications = m_services->notifications;
    auto removed = [notifications, id](const CloudWrites&) {
        SharedKey::allTasks().withLock([&id](Tasks& tasks) { tasks.remove(id); });
        // A deleted task's reminder must not fire later.
        notifications->center->removePendingNotificationRequests({id});
    };
    co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(removed));
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchDoneTasks(QString beforeDoneProjectID)
{
    co_return inIndexOrder(co_await database()->fetchBeforeDoneProjectTasks(std::move(beforeDoneProjectID)));
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchRemindedTasks(QStringList ids, Date after)
{
    // A statement takes a bounded number of parameters; past that, every task
    // (a superset) is read.
    if (ids.size() > 5000)
        co_return co_await fetchAllTasks();
    using P = Predicate<SDSchemaV1::SDTaskDo>;
    P among = P::isIn(&SDSchemaV1::SDTaskDo::id, ids);
    P ahead = P::greaterThan(&SDSchemaV1::SDTaskDo::reminder, after);
    co_return inIndexOrder(co_await database()->fetchTasks(among || ahead));
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchAllTasks()
{
    Tasks tasks;
    try {
        // The unchanged tasks share the texts of the array held now.
        tasks = co_await database()->fetchAllTasksIdentified(SharedKey::allTasks().value());
    } catch (const std::exception& error) {
        // Passed on: an unreadable store must not look like an empty one.
        printFailure(QString::fromLatin1("Error fetching all tasks"), error);
        throw;
    }
    co_return tasks;
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchTasksWithin(QList<DateSpan> spans)
{
    // Stored order, then a stable sort by index: the order of fetchAllTasks.
    co_return inIndexOrder(co_await database()->fetchTasksWithin(std::move(spans)));
}

TaskDatabase::Tasks TaskDatabase::withChangesSince(const Tasks& before, const Tasks& current, Tasks full)
{
    for (const TaskDo& task : current) {
        const TaskDo* earlier = before.byId(task.id);
        if (!earlier || !(*earlier == task))
            full.set(task);
    }
    for (const TaskDo& task : before)
        if (!current.contains(task.id))
            full.remove(task.id);
    return full;
}

QCoro::Task<> TaskDatabase::saveTaskFromCloud(TaskDo task)
{
    // The check for a stored task and the write are one job: two deliveries
    // of one new task must not both insert it.
    co_await database()->saveTaskFromCloud(task);
    SharedKey::allTasks().withLock([&task](Tasks& tasks) { tasks.set(task); });
}

QCoro::Task<> TaskDatabase::deleteLocalTasks()
{
    const QList<TaskDo> tasks = co_await database()->fetchTasks();
    QStringList ids;
    for (const TaskDo& task : tasks) {
        co_await database()->deleteTask(task.id);
        ids.append(task.id);
    }
    if (!ids.isEmpty())
        m_services->notifications->center->removePendingNotificationRequests(ids);
    SharedKey::allTasks().withLock([](Tasks& all) { all = Tasks(); });
}

QCoro::Task<> TaskDatabase::uploadTasks()
{
    const Tasks tasks = co_await fetchAllTasks();
    for (const TaskDo& task : tasks)
        co_await taskClient()->saveTask(task);
}

namespace {

// A new task's place of its own in its list: at the top (index 0) or at the
// first task's place it goes above that task, onto another task's place
// further down it goes below the last. No other task moves, so none is
// written or sent for the add; the renumbering at the next load closes the gap.
qint64 freeIndex(sql::Connection& c, const TaskDo& task)
{
    // Each read seeks the section's index on its places: the first, the last,
    // and whether the task's own place is taken.
    auto placeOf = [&c, &task](const char* query, bool atPlace) {
        sql::Statement& statement = c.cached(query);
        statement.bind(1, task.sectionID);
        statement.bind(2, task.id);
        if (atPlace)
            statement.bind(3, task.index);
        const std::optional<qint64> found = storeops::reading([&]() -> std::optional<qint64> {
            if (!statement.step() || statement.isNull(0))
                return std::nullopt;
            return statement.int64(0);
        });
        statement.reset();
        return found;
    };
    const std::optional<qint64> first =
        placeOf("SELECT \"index\" FROM \"SDTaskDo\" WHERE \"sectionID\" = ? AND \"id\" <> ? AND \"index\" IS NOT NULL "
                "ORDER BY \"index\" ASC LIMIT 1",
                false);
    if (!first || task.index < *first)
        return task.index;
    // Index 0 is the top, also once a task above it has gone lower.
    if (task.index == *first || task.index == 0)
        return *first - 1;
    if (!placeOf("SELECT \"index\" FROM \"SDTaskDo\" WHERE \"sectionID\" = ? AND \"id\" <> ? AND \"index\" = ? LIMIT 1",
                 true))
        return task.index;
    const std::optional<qint64> last =
        placeOf("SELECT \"index\" FROM \"SDTaskDo\" WHERE \"sectionID\" = ? AND \"id\" <> ? AND \"index\" IS NOT NULL "
                "ORDER BY \"index\" DESC LIMIT 1",
                false);
    return *last + 1;
}

bool sectionIsStored(sql::Connection& c, const QString& sectionID)
{
    sql::Statement& exists = c.cached("SELECT 1 FROM \"SDProjectSection\" WHERE \"id\" = ? LIMIT 1");
    exists.bind(1, sectionID);
    const bool found = storeops::reading([&] { return exists.step(); });
    exists.reset();
    return found;
}

bool projectIsStored(sql::Connection& c, const QString& projectID)
{
    sql::Statement& exists = c.cached("SELECT 1 FROM \"SDProject\" WHERE \"id\" = ? LIMIT 1");
    exists.bind(1, projectID);
    const bool found = storeops::reading([&] { return exists.step(); });
    exists.reset();
    return found;
}

} // namespace

QCoro::Task<> TaskDatabase::addTask(QString id, TaskDo task, QString projectID, bool select)
{
    const bool builtIn = isBuiltInList(projectID);
    auto stored = std::make_shared<std::optional<TaskDo>>();
    auto noProject = std::make_shared<bool>(false);
    // The look-up of a stored task, the project's, the place, the insert and
    // the task's upload in one transaction: one job on the store's thread.
    CloudStep step = [id, task, projectID, builtIn, stored, noProject](sql::Connection& c) -> std::optional<CloudWrites> {
        if (!builtIn && !projectIsStored(c, projectID)) {
            // A stored task is saved again even so; only a new one needs its project.
            *stored = ModelActorDatabase::storedTask(c, id);
            *noProject = !*stored;
            return std::nullopt;
        }
        TaskDo placed = task;
        placed.index = freeIndex(c, task);
        if (!ModelActorDatabase::insertTaskUnlessStoredStep(id, placed, stored)(c))
            return std::nullopt;
        return CloudWrites{.tasks = {placed}};
    };
    auto published = [select](const CloudWrites& writes) {
        const TaskDo& added = writes.tasks.first();
        SharedKey::allTasks().withLock([&added](Tasks& tasks) { tasks.appendIfAbsent(added); });
        if (select)
            SharedKey::selectedTasks().withLock([&added](QStringList& selected) { selected = QStringList{added.id}; });
    };
    const bool inserted =
        (co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(published))).has_value();
    if (inserted)
        co_return;
    if (*stored) {
        const TaskDo base = **stored;
        co_await updateTask(std::move(**stored), base);
    } else if (*noProject) {
        throw SwiftDataTaskError(SwiftDataTaskError::invalidProjectID);
    }
}

QCoro::Task<> TaskDatabase::updateTask(TaskDo task)
{
    // The write and the task's upload in one transaction; a task no longer
    // stored is still shown and sent as given.
    CloudStep step = [update = ModelActorDatabase::updateTaskStep(task), task](sql::Connection& c) {
        update(c);
        return std::optional<CloudWrites>(CloudWrites{.tasks = {task}});
    };
    auto published = [self = *this](const CloudWrites& writes) { self.publishLocally(writes.tasks); };
    co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(published));
}

QCoro::Task<> TaskDatabase::updateTask(TaskDo task, TaskDo base)
{
    // Merged onto the stored row and uploaded in one transaction; a task no
    // longer stored is still shown and sent as given.
    CloudStep step = [task = std::move(task), base = std::move(base)](sql::Connection& c) {
        std::optional<TaskDo> written = ModelActorDatabase::updateTaskChanges(c, task, base);
        return std::optional<CloudWrites>(CloudWrites{.tasks = {written ? std::move(*written) : task}});
    };
    auto published = [self = *this](const CloudWrites& writes) { self.publishLocally(writes.tasks); };
    co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(published));
}

QCoro::Task<> TaskDatabase::writeTasksAlong(QList<TaskDo> inserted, QList<TaskDo> updated, QList<TaskDo> bases,
                                            std::optional<QList<TaskDo>>* stored)
{
    const qsizetype added = inserted.size();
    CloudStep step = [inserted = std::move(inserted), updated = std::move(updated),
                      bases = std::move(bases)](sql::Connection& c) {
        return std::optional<CloudWrites>(
            CloudWrites{.tasks = inserted + ModelActorDatabase::writeTasksStep(c, inserted, updated, bases)});
    };
    auto marked = [stored, added](const CloudWrites& writes) {
        if (stored)
            *stored = writes.tasks.mid(added);
    };
    co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(marked));
}

QCoro::Task<> TaskDatabase::publishTask(TaskDo task)
{
    publishLocally({task});
    co_await taskClient()->saveTask(std::move(task));
}

void TaskDatabase::publishLocally(const QList<TaskDo>& tasks, const QList<TaskDo>& added) const
{
    if (tasks.isEmpty() && added.isEmpty())
        return;
    const auto notifications = m_services->notifications;
    const Date now = m_services->now();
    QStringList finished;
    for (const TaskDo& task : tasks) {
        if (task.projectID == completedID || task.projectID == deletedID) {
            // A finished or trashed task must not remind.
            finished.append(task.id);
        } else if (task.reminder && *task.reminder > now) {
            // The body every scheduler gives, so a save does not change what the reminder says.
            notifications->scheduleNotification(task.title, notifications->reminderBody(*task.reminder, now),
                                                *task.reminder, task.id,
                                                InterruptionLevel::timeSensitive);
        }
    }
    if (!finished.isEmpty())
        notifications->center->removePendingNotificationRequests(finished);
    SharedKey::allTasks().withLock([&](Tasks& all) {
        for (const TaskDo& task : tasks)
            all.set(task);
        for (const TaskDo& task : added)
            all.appendIfAbsent(task);
    });
}

QCoro::Task<> TaskDatabase::sendTasks(QList<TaskDo> tasks)
{
    const auto client = taskClient();
    for (TaskDo& task : tasks)
        co_await client->saveTask(std::move(task));
}

namespace {

// Runs the toggles and trashing of one task one after another, so that two
// quick clicks each see what the other wrote. Used on the GUI thread only.
class TaskGate {
public:
    struct Awaiter {
        QString id;
        bool await_ready() const
        {
            Entry& entry = entries()[id];
            if (entry.held)
                return false;
            entry.held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) const { entries()[id].waiters.push_back(waiter); }
        void await_resume() const {}
    };

    // Held from construction (after the awaiter) to destruction.
    struct Held {
        explicit Held(QString taskID) : id(std::move(taskID)) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        QString id;
        ~Held() { release(id); }
    };

private:
    struct Entry {
        bool held = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

    static QHash<QString, Entry>& entries()
    {
        static QHash<QString, Entry> all;
        return all;
    }

    // Hands the gate to the next waiter, resumed from the event loop.
    static void release(const QString& id)
    {
        const auto it = entries().find(id);
        if (it == entries().end())
            return;
        if (it->waiters.empty()) {
            entries().erase(it);
            return;
        }
        const std::coroutine_handle<> next = it->waiters.front();
        it->waiters.pop_front();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [next] { next.resume(); }, Qt::QueuedConnection);
        else
            next.resume();
    }
};

} // namespace

QCoro::Task<> TaskDatabase::toggleTaskCompletion(QString id, std::shared_ptr<arch::CancelToken> token)
{
    const std::shared_ptr<arch::Clock> clock = m_services->clock;
    if (!co_await clock->sleep(std::chrono::seconds(1), token))
        throw TaskCancellationError();
    // Named: g++ 12 mishandles temporaries with members inside co_await.
    const TaskGate::Awaiter turn{id};
    co_await turn;
    const TaskGate::Held held{id};

    // The read, the toggle, the coins, the count and their uploads are one
    // job and one transaction on the store's thread. The coins and the count
    // go to the signed-in user's records.
    const Date now = m_services->now();
    const QString accountID = SharedKey::userInfo().value().id;
    CloudStep step = [id, now, accountID](sql::Connection& c) -> std::optional<CloudWrites> {
        std::optional<TaskDo> task = ModelActorDatabase::storedTask(c, id);
        if (!task)
            return std::nullopt;
        const TaskDo base = *task;
        qint64 change = 0;
        std::optional<bool> petStoreHadChanges;
        if (task->projectID == deletedID) {
            task->done = !task->done;
            task->completionDate = task->done ? std::optional<Date>(now) : std::nullopt;
        } else if (task->projectID == completedID) {
            const QString place = task->beforeDoneSectionID;
            if (isBuiltInList(place)) {
                task->projectID = task->sectionID = place;
            } else if (sectionIsStored(c, place)) {
                task->sectionID = place;
                task->projectID = task->beforeDoneProjectID;
            } else {
                task->projectID = task->sectionID = task->beforeDoneProjectID;
            }
            task->done = false;
            task->completionDate.reset();
            change = -1;
            petStoreHadChanges = true;
        } else {
            task->beforeDoneProjectID = task->projectID;
            task->beforeDoneSectionID = task->sectionID;
            task->completionDate = now;
            task->done = true;
            task->projectID = task->sectionID = completedID;
            change = 1;
        }
        if (change == 0) {
            std::optional<TaskDo> written = ModelActorDatabase::updateTaskChanges(c, *task, base);
            return CloudWrites{.tasks = {written ? std::move(*written) : std::move(*task)}};
        }
        const std::optional<ModelActorDatabase::TaskReward> paid =
            ModelActorDatabase::rewardStep(*task, base, change, change, petStoreHadChanges, accountID)(c);
        if (!paid)
            return std::nullopt;
        return CloudWrites{.tasks = {paid->task}, .petStore = paid->petStore, .userInfo = paid->userInfo};
    };
    // The local change is made: the shared values and the reminder follow it
    // at once, and no failure in the cloud can leave them behind.
    auto published = [self = *this](const CloudWrites& writes) {
        if (writes.petStore)
            SharedKey::petStore().set(*writes.petStore);
        if (writes.userInfo)
            SharedKey::userInfo().set(*writes.userInfo);
        self.publishLocally(writes.tasks);
    };
    co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(published), true);
}

QCoro::Task<> TaskDatabase::trashTask(QString id)
{
    // Named: g++ 12 mishandles temporaries with members inside co_await.
    const TaskGate::Awaiter turn{id};
    co_await turn;
    const TaskGate::Held held{id};
    std::optional<TaskDo> task = co_await fetchTask(id);
    if (!task)
        co_return;
    if (task->projectID == deletedID) {
        co_await deleteTask(std::move(id));
        co_return;
    }
    const TaskDo base = *task;
    task->projectID = task->sectionID = deletedID;
    task->hadChanges = true;
    co_await updateTask(std::move(*task), base);
}

namespace {
// What deleting a section took out of the store.
struct TrashedSection {
    bool found = false;
    QList<TaskDo> moved;
    QStringList removed;
};
} // namespace

QCoro::Task<> TaskDatabase::trashSection(QString sectionID)
{
    using SDSchemaV1::SDProjectSection;
    using SDSchemaV1::SDTaskDo;
    // The tasks' writes, the section's deletion and their uploads in one transaction.
    auto trashed = std::make_shared<TrashedSection>();
    CloudStep step = [sectionID, trashed](sql::Connection& c) -> std::optional<CloudWrites> {
        *trashed = TrashedSection();
        if (!storeops::selectById<SDProjectSection>(c, sectionID))
            return std::nullopt;
        using P = Predicate<SDTaskDo>;
        for (SDTaskDo& row : storeops::select<SDTaskDo>(c, {P::equals(&SDTaskDo::sectionID, sectionID), true, {}})) {
            if (row.projectID == deletedID) {
                trashed->removed.append(row.id);
                storeops::removeById<SDTaskDo>(c, row.id);
                continue;
            }
            row.projectID = row.sectionID = deletedID;
            row.hadChanges = false;
            storeops::updateById(c, row.id, row);
            trashed->moved.append(row.toTaskDo());
        }
        storeops::removeById<SDProjectSection>(c, sectionID);
        CloudWrites writes;
        writes.tasks = trashed->moved;
        writes.removedTasks = trashed->removed;
        writes.removedSections.append(sectionID);
        return writes;
    };
    // Shown once stored, whatever the cloud does.
    auto shown = [self = *this, trashed, sectionID](const CloudWrites&) {
        trashed->found = true;
        self.publishLocally(trashed->moved);
        if (!trashed->removed.isEmpty()) {
            SharedKey::allTasks().withLock([&trashed](Tasks& all) {
                for (const QString& id : trashed->removed)
                    all.remove(id);
            });
            self.services().notifications->center->removePendingNotificationRequests(trashed->removed);
        }
        SharedKey::allSections().withLock([&sectionID](SectionDatabase::Sections& all) { all.remove(sectionID); });
    };
    std::exception_ptr cloudFailure;
    try {
        co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(shown));
    } catch (...) {
        if (!trashed->found)
            throw;
        cloudFailure = std::current_exception();
    }
    if (!trashed->found)
        co_return;
    if (cloudFailure)
        std::rethrow_exception(cloudFailure);
}

QCoro::Task<> TaskDatabase::moveTask(QString id, QString toSection)
{
    std::optional<TaskDo> task = co_await fetchTask(std::move(id));
    if (!task)
        co_return;
    const TaskDo base = *task;
    if (isBuiltInList(toSection)) {
        task->projectID = task->sectionID = task->beforeDoneProjectID = task->beforeDoneSectionID = toSection;
        task->hadChanges = true;
    } else {
        const std::optional<ProjectSection> section = co_await m_services->sections.fetchSection(toSection);
        const std::optional<Project> project = co_await m_services->projects.fetchProject(toSection);
        if (!section && !project)
            co_return;
        task->sectionID = task->beforeDoneSectionID = toSection;
        task->projectID = task->beforeDoneProjectID = section ? section->projectID : toSection;
    }
    co_await updateTask(std::move(*task), base);
}

QCoro::Task<QList<TaskDo>> TaskDatabase::reindexTasks(QString sectionID)
{
    QList<TaskDo> tasks = co_await database()->fetchSectionTasks(sectionID);
    QList<TaskDo> bases;
    const QList<TaskDo> changed = renumbered(tasks, sectionID, bases);
    if (!changed.isEmpty()) {
        std::optional<QList<TaskDo>> stored;
        std::exception_ptr failure;
        try {
            co_await writeTasksAlong(QList<TaskDo>(), changed, bases, &stored);
        } catch (...) {
            failure = std::current_exception();
        }
        if (stored)
            publishLocally(*stored);
        if (failure)
            std::rethrow_exception(failure);
    }
    co_return tasks;
}

QCoro::Task<bool> TaskDatabase::placeTask(QString id, QString sectionID, qint64 position)
{
    const std::optional<TaskDo> moving = co_await database()->fetchTask(id);
    if (!moving)
        co_return false;
    const QString from = moving->sectionID;
    QList<TaskDo> source = co_await database()->fetchSectionTasks(from);
    QList<TaskDo> destination;
    if (from != sectionID)
        destination = co_await database()->fetchSectionTasks(sectionID);

    // Stored indexes may have gaps or repeats: the order counts, not the numbers.
    auto byIndex = [](QList<TaskDo>& list) {
        std::stable_sort(list.begin(), list.end(),
                         [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    };
    byIndex(source);
    byIndex(destination);
    QHash<QString, TaskDo> stored;
    for (const TaskDo& task : std::as_const(source) + destination)
        stored.insert(task.id, task);
    source.removeIf([&](const TaskDo& task) { return task.id == id; });
    destination.removeIf([&](const TaskDo& task) { return task.id == id; });
    QList<TaskDo>& target = from == sectionID ? source : destination;
    TaskDo placed = *moving;
    placed.sectionID = sectionID;
    target.insert(std::clamp<qint64>(position, 0, target.size()), placed);

    QList<TaskDo> changed;
    QList<TaskDo> bases;
    auto number = [&](QList<TaskDo>& list) {
        for (qsizetype at = 0; at < list.size(); ++at) {
            TaskDo& task = list[at];
            task.index = at;
            const auto before = stored.constFind(task.id);
            if (before == stored.cend() || before->index != task.index || before->sectionID != task.sectionID) {
                changed.append(task);
                bases.append(before == stored.cend() ? *moving : *before);
            }
        }
    };
    number(source);
    if (from != sectionID)
        number(destination);
    if (changed.isEmpty())
        co_return true;
    std::optional<QList<TaskDo>> written;
    std::exception_ptr failure;
    try {
        co_await writeTasksAlong(QList<TaskDo>(), changed, bases, &written);
    } catch (...) {
        failure = std::current_exception();
    }
    if (written)
        publishLocally(*written);
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

std::function<bool(const TaskDo&, const TaskDo&)> TaskDatabase::numberingOrder(const QString& sectionID) const
{
    const Date now = m_services->now();
    // The trash is "deleted"; finished lists put the most recently finished first.
    const bool byCompletion = sectionID == completedID || sectionID == deletedID
        || sectionID == QLatin1String("recentlyDeleted");
    return [now, byCompletion](const TaskDo& a, const TaskDo& b) {
        if (a.index != b.index)
            return a.index < b.index;
        if (byCompletion)
            return a.completionDate.value_or(now) > b.completionDate.value_or(now);
        return a.startDate.value_or(now) > b.startDate.value_or(now);
    };
}

QList<TaskDo> TaskDatabase::renumbered(std::vector<const TaskDo*>& tasks, const QString& sectionID,
                                       QList<TaskDo>& bases) const
{
    // Indexes rising without ties are the order already, whatever the dates:
    // a list numbered by the last pass is not sorted again.
    const bool ordered = std::adjacent_find(tasks.begin(), tasks.end(), [](const TaskDo* a, const TaskDo* b) {
                             return a->index >= b->index;
                         }) == tasks.end();
    if (!ordered) {
        const auto before = numberingOrder(sectionID);
        std::stable_sort(tasks.begin(), tasks.end(), [&](const TaskDo* a, const TaskDo* b) { return before(*a, *b); });
    }
    QList<TaskDo> changed;
    for (size_t position = 0; position < tasks.size(); ++position) {
        if (tasks[position]->index == qint64(position))
            continue;
        TaskDo task = *tasks[position];
        bases.append(task);
        task.index = qint64(position);
        changed.append(std::move(task));
    }
    return changed;
}

QList<TaskDo> TaskDatabase::renumbered(QList<TaskDo>& tasks, const QString& sectionID, QList<TaskDo>& bases) const
{
    std::stable_sort(tasks.begin(), tasks.end(), numberingOrder(sectionID));
    QList<TaskDo> changed;
    for (qsizetype position = 0; position < tasks.size(); ++position) {
        TaskDo& task = tasks[position];
        if (task.index == position)
            continue;
        bases.append(task);
        task.index = position;
        changed.append(task);
    }
    return changed;
}

TaskDatabase::Tasks TaskDatabase::repeatingTasks(const Tasks& tasks)
{
    return tasks.filtered([](const TaskDo& task) {
        return task.recurrence.has_value() && task.projectID != deletedID && task.projectID != completedID;
    });
}

namespace {
// Earlier than now and on another calendar day.
bool isOverdue(Date date, Date now, const QTimeZone& zone)
{
    return date < now && date.toQDateTime(zone).date() != now.toQDateTime(zone).date();
}
} // namespace

QCoro::Task<> TaskDatabase::rollOverOverdueTask(QString id)
{
    std::optional<TaskDo> task = co_await database()->fetchTask(std::move(id));
    if (!task || task->projectID == completedID || task->projectID == deletedID || !task->startDate)
        co_return;
    const Date now = m_services->now();
    const QTimeZone zone = m_services->calendar.timeZone;
    if (isOverdue(*task->startDate, now, zone)) {
        const TaskDo base = *task;
        // The end keeps its distance from the start, so it never lies before it.
        if (task->endDate)
            task->endDate = task->endDate->addingTimeInterval(now.timeIntervalSince(*task->startDate));
        task->startDate = now;
        task->startDateIncludesTime = false;
        task->hadChanges = true;
        co_await updateTask(*task, base);
    }
    if (task->deadline && isOverdue(*task->deadline, now, zone)) {
        const TaskDo base = *task;
        task->deadline = now;
        task->hadChanges = true;
        co_await updateTask(*task, base);
    }
}

namespace {
// Earlier than now and on another day is, for a date before now, earlier than the start of today.
Date startOfDay(Date now, const QTimeZone& zone)
{
    return Date::fromQDateTime(QDateTime(now.toQDateTime(zone).date(), QTime(0, 0), zone));
}

// The tasks overdueTasks selects, told apart in memory.
bool isOverdueTask(const TaskDo& task, Date startOfToday)
{
    return task.startDate && task.projectID != completedID && task.projectID != deletedID
           && !(*task.startDate >= startOfToday && (!task.deadline || *task.deadline >= startOfToday));
}

// The open tasks with a start date whose start or deadline lies before the start of `now`'s day.
Predicate<SDSchemaV1::SDTaskDo> overdueTasks(Date now, const QTimeZone& zone)
{
    const Date startOfToday = startOfDay(now, zone);
    using P = Predicate<SDSchemaV1::SDTaskDo>;
    QStringList finished;
    finished << completedID << deletedID;
    // Written as what is not overdue, negated: a range over the date indexes
    // would visit every finished task of the days gone by, most of a large
    // store, each looked up in the table; one pass over the table is faster.
    return !P::isNull(&SDSchemaV1::SDTaskDo::startDate) && !P::isIn(&SDSchemaV1::SDTaskDo::projectID, finished)
           && !(P::atLeast(&SDSchemaV1::SDTaskDo::startDate, startOfToday)
                && (P::isNull(&SDSchemaV1::SDTaskDo::deadline)
                    || P::atLeast(&SDSchemaV1::SDTaskDo::deadline, startOfToday)));
}
} // namespace

namespace {
// Writes the rolled tasks' dates (and the lowered change mark) alone onto
// their rows, read in the same transaction: the whole row written back would
// hold the same values, but would rewrite every index over it.
void writeRolledDates(sql::Connection& c, const QList<TaskDo>& moved)
{
    using SDSchemaV1::SDTaskDo;
    static const QByteArray text = "UPDATE " + sql::quoted(SDTaskDo::tableName)
        + " SET \"startDate\"=?, \"startDateIncludesTime\"=?, \"endDate\"=?, \"deadline\"=?, \"hadChanges\"=0"
          " WHERE \"id\"=?";
    for (const TaskDo& task : moved) {
        // What the cloud is told is measured against the row as it was.
        if (storeops::Recording* recording = storeops::Recording::current();
            recording && recording->wants<SDTaskDo>(task.id)) {
            if (std::optional<SDTaskDo> earlier = storeops::selectById<SDTaskDo>(c, task.id))
                recording->keep<SDTaskDo>(task.id, std::move(*earlier));
        }
        sql::Statement& statement = c.cached(text);
        stored::Column<std::optional<Date>>::bind(statement, 1, task.startDate);
        stored::Column<bool>::bind(statement, 2, task.startDateIncludesTime);
        stored::Column<std::optional<Date>>::bind(statement, 3, task.endDate);
        stored::Column<std::optional<Date>>::bind(statement, 4, task.deadline);
        statement.bind(5, task.id);
        statement.exec();
    }
}
} // namespace

QCoro::Task<QStringList> TaskDatabase::fetchOverdueTaskIDs()
{
    co_return co_await database()->fetchTaskIDs(overdueTasks(m_services->now(), m_services->calendar.timeZone));
}

QCoro::Task<qsizetype> TaskDatabase::rollOverOverdueTasks(std::shared_ptr<RollOver> wrote,
                                                          std::optional<KnownTasks> known)
{
    const Date now = m_services->now();
    const QTimeZone zone = m_services->calendar.timeZone;
    // Most starts find nothing overdue: one read, and no write is begun.
    // Tasks known as the store holds them now tell it without reading a row.
    QStringList overdue;
    bool picked = false;
    if (known) {
        const StoreVersion current = co_await database()->version();
        if (current == known->version) {
            const Date startOfToday = startOfDay(now, zone);
            for (const TaskDo& task : std::as_const(known->tasks))
                if (isOverdueTask(task, startOfToday))
                    overdue.append(task.id);
            picked = true;
        }
    }
    if (!picked)
        overdue = co_await database()->fetchTaskIDs(overdueTasks(now, zone));
    if (overdue.isEmpty())
        co_return 0;
    // Read again inside the transaction that writes them, by id (the pass
    // over the table is not made twice): a change merged in meanwhile is
    // kept, as only the dates are moved on the rows as read, and a task no
    // longer overdue stays. One found overdue only since is left to the next check.
    const ModelActorDatabase* store = database().get();
    CloudStep step = [now, zone, store, wrote, overdue](sql::Connection& c) -> std::optional<CloudWrites> {
        using P = Predicate<SDSchemaV1::SDTaskDo>;
        constexpr qsizetype idsPerRead = 500; // well inside the store's limit of bound values
        QList<TaskDo> read;
        for (qsizetype at = 0; at < overdue.size(); at += idsPerRead)
            read += ModelActorDatabase::storedTasks(
                c, overdueTasks(now, zone) && P::isIn(&SDSchemaV1::SDTaskDo::id, overdue.mid(at, idsPerRead)));
        QList<TaskDo> moved;
        for (TaskDo& task : read) {
            bool changed = false;
            if (isOverdue(*task.startDate, now, zone)) {
                // The end keeps its distance from the start, so it never lies before it.
                if (task.endDate)
                    task.endDate = task.endDate->addingTimeInterval(now.timeIntervalSince(*task.startDate));
                task.startDate = now;
                task.startDateIncludesTime = false;
                changed = true;
            }
            if (task.deadline && isOverdue(*task.deadline, now, zone)) {
                task.deadline = now;
                changed = true;
            }
            if (!changed)
                continue;
            // As a single roll-over shows it; the store keeps the mark lowered.
            task.hadChanges = true;
            moved.append(std::move(task));
        }
        if (moved.isEmpty())
            return std::nullopt;
        const StoreVersion before = store->versionOn(c);
        writeRolledDates(c, moved);
        if (wrote)
            *wrote = RollOver{moved, before, store->versionOn(c)};
        return CloudWrites{.tasks = moved};
    };
    qsizetype count = 0;
    auto published = [self = *this, &count](const CloudWrites& writes) {
        count = writes.tasks.size();
        self.publishLocally(writes.tasks);
    };
    co_await m_services->firestore->writeAlong(database(), std::move(step), std::move(published));
    co_return count;
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchTasksForDaySummary(Date date)
{
    QList<TaskDo> tasks = co_await database()->fetchDayTasks(date);
    Tasks result;
    for (TaskDo& task : tasks)
        result.set(std::move(task));
    const Date now = m_services->now();
    result.sort([now](const TaskDo& a, const TaskDo& b) { return a.startDate.value_or(now) < b.startDate.value_or(now); });
    co_return result;
}

namespace {

bool isDue(const Recurrence& recurrence, const QDate& day)
{
    static const std::array<const char*, 7> weekdays{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
    switch (recurrence.type) {
    case RecurrenceType::daily:
        return true;
    case RecurrenceType::weekly:
        return recurrence.days.contains(QString::fromLatin1(weekdays[day.dayOfWeek() - 1]));
    case RecurrenceType::monthly:
        return recurrence.days.contains(QString::number(day.day()));
    case RecurrenceType::yearly:
        return recurrence.days.contains(day.toString(QString::fromLatin1("MM-dd")));
    }
    return false;
}

} // namespace

namespace {

// Bounds of the catch-up: a repeating task yields no occurrence before its
// creation day nor more than a year back, and at most this many in one pass
// (the latest ones).
constexpr qint64 catchUpDays = 366;
constexpr qsizetype maxOccurrencesPerPass = 100;

// The first candidate on or after `earliest`, reached in whole steps from `candidate`.
QDateTime firstCandidateFrom(const QDateTime& candidate, const QDate& earliest, qint64 periodicity)
{
    const qint64 gap = candidate.date().daysTo(earliest);
    if (gap <= 0)
        return candidate;
    const qint64 steps = gap / periodicity + (gap % periodicity != 0 ? 1 : 0);
    if (steps > std::numeric_limits<qint64>::max() / periodicity)
        return {};
    return candidate.addDays(steps * periodicity);
}

} // namespace

namespace {
// The ids of the tasks with a stored recurrence text (they read as repeating), in order.
QStringList repeatingIDs(const TaskDatabase::Tasks& tasks)
{
    QStringList ids;
    for (const TaskDo& task : tasks)
        if (task.isRepeating.value_or(false))
            ids.append(task.id);
    return ids;
}

// The tasks given by id, in the order of `ids`.
QList<TaskDo> inOrderOf(const QStringList& ids, QList<TaskDo> tasks)
{
    QHash<QString, TaskDo> byID;
    for (TaskDo& task : tasks)
        byID.insert(task.id, std::move(task));
    QList<TaskDo> ordered;
    for (const QString& id : ids)
        if (const auto found = byID.constFind(id); found != byID.constEnd())
            ordered.append(*found);
    return ordered;
}
} // namespace

QCoro::Task<> TaskDatabase::createDueRepeatingTasks(std::optional<KnownTasks> known)
{
    using P = Predicate<SDSchemaV1::SDTaskDo>;
    // Only the tasks with a recurrence are read, in the order of all tasks
    // (by index, stored order among equal ones). Tasks known as the store
    // holds them now name them, in that order already.
    std::optional<QStringList> ids;
    if (known) {
        const StoreVersion current = co_await database()->version();
        if (current == known->version)
            ids = repeatingIDs(known->tasks);
    }
    QList<TaskDo> withRecurrence;
    try {
        if (!ids) {
            withRecurrence = co_await database()->fetchTasks(!P::isNull(&SDSchemaV1::SDTaskDo::repeatInterval));
            std::stable_sort(withRecurrence.begin(), withRecurrence.end(),
                             [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
        } else if (!ids->isEmpty()) {
            constexpr qsizetype idsPerRead = 500; // well inside the store's limit of bound values
            QList<TaskDo> read;
            for (qsizetype at = 0; at < ids->size(); at += idsPerRead) {
                const QStringList some = ids->mid(at, idsPerRead);
                read += co_await database()->fetchTasks(!P::isNull(&SDSchemaV1::SDTaskDo::repeatInterval)
                                                        && P::isIn(&SDSchemaV1::SDTaskDo::id, some));
            }
            withRecurrence = inOrderOf(*ids, std::move(read));
        }
    } catch (const std::exception& error) {
        printFailure(QString::fromLatin1("Error fetching all tasks"), error);
        throw;
    }
    const Tasks repeating = repeatingTasks(Tasks(std::move(withRecurrence)));
    if (repeating.isEmpty())
        co_return;
    const QTimeZone zone = m_services->calendar.timeZone;
    QSet<QString> projects;
    for (const Project& project : co_await m_services->projects.fetchStoredProjects())
        projects.insert(project.id);

    // Stored task by task; `allTasks` is written once for the whole pass, and
    // the cloud gets the new and moved tasks after it.
    QList<TaskDo> added;
    QList<TaskDo> moved;
    std::exception_ptr failure;
    std::exception_ptr cloudFailure;
    for (const TaskDo& task : repeating) {
        const Recurrence& recurrence = *task.recurrence;
        if (recurrence.periodicity < 1) {
            // It would never get past today.
            printLine(QString::fromLatin1("Skipping repeating task %1: periodicity %2 is below 1")
                          .arg(task.id)
                          .arg(recurrence.periodicity));
            continue;
        }
        const Date clock = m_services->now();
        QDateTime candidate = task.lastRepeatDate.value_or(clock).toQDateTime(zone);
        const QDateTime now = clock.toQDateTime(zone);
        const std::optional<QDate> lastDay =
            task.endRepeatDate ? std::optional(task.endRepeatDate->toQDateTime(zone).date()) : std::nullopt;

        QDate earliest = now.date().addDays(-catchUpDays);
        if (task.creationDate)
            earliest = std::max(earliest, task.creationDate->toQDateTime(zone).date());
        if (candidate.date() < earliest) {
            printLine(QString::fromLatin1("Repeating task %1: due dates before %2 skipped")
                          .arg(task.id, earliest.toString(Qt::ISODate)));
            candidate = firstCandidateFrom(candidate, earliest, recurrence.periodicity);
            if (!candidate.isValid())
                candidate = now.addDays(1);
        }

        QList<TaskDo> occurrences;
        while (candidate < now || candidate.date() == now.date()) {
            QDateTime next = candidate.addDays(recurrence.periodicity);
            if (!next.isValid() || next <= candidate)
                next = now.addDays(1); // no later date to be had: stop after today
            if (isDue(recurrence, candidate.date()) && (!lastDay || candidate.date() <= *lastDay)) {
                TaskDo occurrence = task;
                occurrence.startDate = clock;
                occurrence.recurrence.reset();
                occurrence.isRepeating = false;
                occurrence.lastRepeatDate.reset();
                occurrences.append(std::move(occurrence));
            }
            candidate = next;
        }
        if (occurrences.size() > maxOccurrencesPerPass) {
            printLine(QString::fromLatin1("Repeating task %1: %2 due dates, only the latest %3 added")
                          .arg(task.id)
                          .arg(occurrences.size())
                          .arg(maxOccurrencesPerPass));
            occurrences.remove(0, occurrences.size() - maxOccurrencesPerPass);
        }
        for (TaskDo& occurrence : occurrences)
            occurrence.id = m_services->uuid();
        TaskDo updated = task;
        updated.lastRepeatDate = Date::fromQDateTime(candidate);
        // Each task's writes go with their uploads; a failure of the cloud
        // alone stops no later task.
        std::optional<QList<TaskDo>> stored;
        try {
            if (!occurrences.isEmpty() && !isBuiltInList(task.projectID) && !projects.contains(task.projectID))
                throw SwiftDataTaskError(SwiftDataTaskError::invalidProjectID);
            // Named: g++ 12 mishandles an initializer list inside co_await.
            QList<TaskDo> updates;
            updates.append(updated);
            QList<TaskDo> bases;
            bases.append(task);
            co_await writeTasksAlong(occurrences, std::move(updates), std::move(bases), &stored);
        } catch (...) {
            if (!stored) {
                failure = std::current_exception();
                break;
            }
            if (!cloudFailure)
                cloudFailure = std::current_exception();
        }
        added += occurrences;
        moved += *stored;
    }

    // Occurrences carry no reminder of their own; the moved tasks keep theirs.
    publishLocally(moved, added);
    for (const std::exception_ptr& error : {failure, cloudFailure}) {
        if (!error)
            continue;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            printFailure(QString::fromLatin1("Error adding repeating task"), e);
        }
    }
}

namespace {

// A text by its storage: the tasks read from a store share one copy of each
// project and section id, so a walk over all of them hashes each id once.
// Valid while the texts it was given live.
struct TextStorage {
    const QChar* data;
    qsizetype size;
    bool operator==(const TextStorage&) const = default;
};
struct TextStorageHash {
    size_t operator()(const TextStorage& t) const { return std::hash<const void*>{}(t.data) ^ size_t(t.size); }
};
TextStorage storageOf(const QString& text) { return {text.constData(), text.size()}; }

// Membership in a set of ids, remembered by each text's storage.
class IdSet {
public:
    explicit IdSet(const QSet<QString>& ids) : m_ids(ids) {}
    bool contains(const QString& id)
    {
        const auto [it, added] = m_seen.try_emplace(storageOf(id), false);
        if (added)
            it->second = m_ids.contains(id);
        return it->second;
    }

private:
    const QSet<QString>& m_ids;
    std::unordered_map<TextStorage, bool, TextStorageHash> m_seen;
};

} // namespace

QCoro::Task<> TaskDatabase::repairTaskReferences(std::optional<Tasks> loaded)
{
    // (Not a conditional expression: the compiler mishandles a co_await in one.)
    Tasks tasks;
    if (loaded)
        tasks = std::move(*loaded);
    else
        tasks = co_await fetchAllTasks();
    QStringList projectIDs{inboxID, completedID, deletedID};
    QSet<QString> storedProjects;
    for (const Project& project : co_await m_services->projects.fetchStoredProjects()) {
        storedProjects.insert(project.id);
        if (!projectIDs.contains(project.id))
            projectIDs.append(project.id);
    }
    QStringList sectionIDs;
    for (const ProjectSection& section : co_await m_services->sections.loadSections())
        sectionIDs.append(section.id);
    const QSet<QString> storedSectionSet(sectionIDs.cbegin(), sectionIDs.cend());
    const QSet<QString> knownProjectSet(projectIDs.cbegin(), projectIDs.cend());
    IdSet storedSections(storedSectionSet);
    IdSet knownProjects(knownProjectSet);
    IdSet storedProjectIDs(storedProjects);
    auto now = [this] { return m_services->now(); };

    // Every rule applies to the copy; only a copy that differs from the
    // stored task is written, once.
    QList<TaskDo> corrected;
    // What each corrected task was made from.
    QList<TaskDo> correctedFrom;
    // The position in `corrected` of each corrected task, by its position in `tasks`.
    std::vector<std::pair<qsizetype, qsizetype>> correctedAt;
    qsizetype position = -1;
    for (const TaskDo& original : tasks) {
        ++position;
        // Most tasks need nothing: the copy is made at the first field that
        // changes, and every rule reads the task as the rules before left it.
        std::optional<TaskDo> copy;
        auto task = [&]() -> const TaskDo& { return copy ? *copy : original; };
        auto edit = [&]() -> TaskDo& {
            if (!copy)
                copy = original;
            return *copy;
        };
        auto setText = [&](QString TaskDo::*field, const QString& value) {
            if (task().*field != value)
                edit().*field = value;
        };
        auto intoInbox = [&] {
            setText(&TaskDo::projectID, inboxID);
            setText(&TaskDo::sectionID, inboxID);
        };
        if (task().projectID == inboxID) {
            if (task().sectionID != inboxID && !storedSections.contains(task().sectionID))
                intoInbox();
        } else if (task().projectID == completedID || task().projectID == deletedID) {
            setText(&TaskDo::sectionID, task().projectID);
            const bool completed = task().projectID == completedID;
            if (completed && !task().done) {
                intoInbox();
            } else {
                std::optional<Date> TaskDo::*finished = completed ? &TaskDo::completionDate : &TaskDo::deletionDate;
                if (!(task().*finished))
                    edit().*finished = now();
                const QString& before = task().beforeDoneProjectID;
                if (!knownProjects.contains(before) || before == task().projectID) {
                    setText(&TaskDo::beforeDoneProjectID, inboxID);
                    setText(&TaskDo::beforeDoneSectionID, inboxID);
                }
            }
        } else if (!storedProjectIDs.contains(task().projectID)) {
            intoInbox();
        } else if (!storedSections.contains(task().sectionID)) {
            setText(&TaskDo::sectionID, task().projectID);
        }

        if (task().recurrence) {
            if (task().startDate)
                edit().startDate.reset();
            if (task().endDate)
                edit().endDate.reset();
            if (task().isRepeating == false)
                edit().isRepeating = true;
        } else if (task().isRepeating == true) {
            edit().isRepeating = false;
        }
        if (copy && !(*copy == original)) {
            correctedAt.emplace_back(position, corrected.size());
            corrected.append(std::move(*copy));
            correctedFrom.append(original);
        }
    }
    // Each list's tasks as the store holds them once the corrections are
    // written: by index, stored order among equal ones (the order of `tasks`).
    // Held where they are, not copied: a large store is not held twice.
    // Node-based: the remembered lists stay where they are as more are added.
    std::unordered_map<QString, std::vector<const TaskDo*>> bySection;
    {
        const QList<TaskDo>& fixed = std::as_const(corrected);
        std::unordered_map<TextStorage, std::vector<const TaskDo*>*, TextStorageHash> listOf;
        auto next = correctedAt.cbegin();
        position = -1;
        for (const TaskDo& original : tasks) {
            ++position;
            const TaskDo* task = &original;
            if (next != correctedAt.cend() && next->first == position)
                task = &fixed.at((next++)->second);
            std::vector<const TaskDo*>*& list = listOf[storageOf(task->sectionID)];
            if (!list)
                list = &bySection[task->sectionID];
            list->push_back(task);
        }
    }

    // The store first, then the renumbering over what it holds now; `allTasks`
    // takes everything in one write, also when a later step fails.
    // Each write goes with its uploads; a failure of the cloud alone is
    // passed on once the local work is done.
    QList<TaskDo> written;
    std::exception_ptr cloudFailure;
    try {
        if (!corrected.isEmpty()) {
            std::optional<QList<TaskDo>> stored;
            try {
                co_await writeTasksAlong(QList<TaskDo>(), corrected, correctedFrom, &stored);
            } catch (...) {
                if (!stored)
                    throw;
                cloudFailure = std::current_exception();
            }
            written = *stored;
        }
        QList<TaskDo> renumberedTasks;
        QList<TaskDo> renumberedFrom;
        const QStringList lists = projectIDs + sectionIDs;
        for (const QString& list : lists) {
            const auto found = bySection.find(list);
            if (found != bySection.end())
                renumberedTasks += renumbered(found->second, list, renumberedFrom);
        }
        if (!renumberedTasks.isEmpty()) {
            std::optional<QList<TaskDo>> stored;
            try {
                co_await writeTasksAlong(QList<TaskDo>(), renumberedTasks, renumberedFrom, &stored);
            } catch (...) {
                if (!stored)
                    throw;
                if (!cloudFailure)
                    cloudFailure = std::current_exception();
            }
            written += *stored;
        }
    } catch (...) {
        publishLocally(written);
        throw;
    }
    Tasks latest;
    for (const TaskDo& task : std::as_const(written))
        latest.set(task);
    publishLocally(latest.toList());
    if (cloudFailure)
        std::rethrow_exception(cloudFailure);
}
