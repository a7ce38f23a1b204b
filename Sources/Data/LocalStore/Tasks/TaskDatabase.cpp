#include "Data/LocalStore/Tasks/TaskDatabase.h"

#include "Arch/BuiltinDependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <array>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <deque>

namespace {

std::shared_ptr<ModelActorDatabase> database()
{
    return arch::dependency<SwiftDataProvider>().database;
}

std::shared_ptr<TaskFirestoreClient> taskClient()
{
    return arch::dependency<FirestoreClientProvider>()->taskClient;
}

// A failure the task store reports itself: one line on the standard output.
void printFailure(const char* text, const std::exception& error)
{
    std::printf("%s%s\n", text, error.what());
    std::fflush(stdout);
}

TaskDatabase::Tasks inIndexOrder(QList<TaskDo> tasks)
{
    const auto byIndex = [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; };
    // Read through const iterators: the list is still shared with the fetch's result.
    if (!std::is_sorted(tasks.cbegin(), tasks.cend(), byIndex))
        std::stable_sort(tasks.begin(), tasks.end(), byIndex);
    // Ids are unique in the store, so keeping the first of each is keeping all.
    return TaskDatabase::Tasks(tasks);
}

const QString inboxID = QStringLiteral("inbox");
const QString completedID = QStringLiteral("completed");
const QString deletedID = QStringLiteral("deleted");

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
    co_await database()->deleteTask(id);
    SharedKey::allTasks().withLock([&id](Tasks& tasks) { tasks.remove(id); });
    // A deleted task's reminder must not fire later.
    arch::dependency<NotificationManagerProvider>()->center->removePendingNotificationRequests({id});
    co_await taskClient()->deleteTask(std::move(id));
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchDoneTasks(QString beforeDoneProjectID)
{
    QList<TaskDo> tasks;
    try {
        tasks = co_await database()->fetchBeforeDoneProjectTasks(std::move(beforeDoneProjectID));
    } catch (const std::exception&) {
        co_return Tasks();
    }
    co_return inIndexOrder(std::move(tasks));
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchAllTasks()
{
    QList<TaskDo> tasks;
    try {
        tasks = co_await database()->fetchAllTasks();
    } catch (const std::exception& error) {
        // Passed on: an unreadable store must not look like an empty one.
        printFailure("Error fetching all tasks: ", error);
        throw;
    }
    co_return inIndexOrder(std::move(tasks));
}

QCoro::Task<> TaskDatabase::saveTaskFromCloud(TaskDo task)
{
    const auto db = database();
    if (co_await db->fetchTask(task.id))
        co_await db->updateTask(task, false);
    else
        co_await db->insertTask(task);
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
        arch::dependency<NotificationManagerProvider>()->center->removePendingNotificationRequests(ids);
    SharedKey::allTasks().withLock([](Tasks& all) { all = Tasks(); });
}

QCoro::Task<> TaskDatabase::uploadTasks()
{
    const Tasks tasks = co_await fetchAllTasks();
    for (const TaskDo& task : tasks)
        co_await taskClient()->saveTask(task);
}

QCoro::Task<> TaskDatabase::addTask(QString id, TaskDo task, QString projectID, bool select)
{
    if (std::optional<TaskDo> stored = co_await fetchTask(id)) {
        co_await updateTask(std::move(*stored));
        co_return;
    }
    if (!isBuiltInList(projectID) && !co_await database()->fetchProject(projectID))
        throw SwiftDataTaskError(SwiftDataTaskError::invalidProjectID);
    co_await database()->insertTask(task);
    SharedKey::allTasks().withLock([&task](Tasks& tasks) { tasks.appendIfAbsent(task); });
    if (select)
        SharedKey::selectedTasks().withLock([&task](QStringList& selected) { selected = QStringList{task.id}; });
    co_await taskClient()->saveTask(std::move(task));
}

QCoro::Task<> TaskDatabase::updateTask(TaskDo task)
{
    co_await database()->updateTask(task, false);
    co_await publishTask(std::move(task));
}

QCoro::Task<> TaskDatabase::publishTask(TaskDo task)
{
    if (task.projectID == completedID || task.projectID == deletedID) {
        // A finished or trashed task must not remind.
        arch::dependency<NotificationManagerProvider>()->center->removePendingNotificationRequests({task.id});
    } else if (task.reminder && *task.reminder > arch::dependency<arch::DateProvider>()()) {
        arch::dependency<NotificationManagerProvider>()->scheduleNotification(
            task.title, std::nullopt, *task.reminder, task.id, InterruptionLevel::timeSensitive);
    }
    SharedKey::allTasks().withLock([&task](Tasks& tasks) { tasks.set(task); });
    co_await taskClient()->saveTask(std::move(task));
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
    const std::shared_ptr<arch::Clock> clock = arch::dependency<arch::ContinuousClockProvider>();
    if (!co_await clock->sleep(std::chrono::seconds(1), token))
        throw TaskCancellationError();
    // Named: g++ 12 mishandles temporaries with members inside co_await.
    const TaskGate::Awaiter turn{id};
    co_await turn;
    const TaskGate::Held held{id};

    std::optional<TaskDo> task = co_await fetchTask(id);
    if (!task)
        co_return;
    const Date now = arch::dependency<arch::DateProvider>()();
    qint64 change = 0;
    std::optional<bool> petStoreHadChanges;
    if (task->projectID == deletedID) {
        task->done = !task->done;
        task->completionDate = task->done ? std::optional<Date>(now) : std::nullopt;
    } else if (task->projectID == completedID) {
        const QString place = task->beforeDoneSectionID;
        if (isBuiltInList(place)) {
            task->projectID = task->sectionID = place;
        } else if (const std::optional<ProjectSection> section = co_await database()->fetchSection(place)) {
            task->sectionID = section->id;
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
        co_await updateTask(std::move(*task));
        co_return;
    }

    const std::optional<ModelActorDatabase::TaskReward> reward =
        co_await database()->updateTaskWithReward(*task, change, change, petStoreHadChanges);
    if (!reward)
        co_return;
    // The shared values follow the store at once: the local change is made.
    SharedKey::petStore().set(reward->petStore);
    SharedKey::userInfo().set(reward->userInfo);
    const auto client = arch::dependency<FirestoreClientProvider>();
    co_await client->petStoreClient->savePetStore(reward->petStore);
    co_await client->userClient->saveUserInfo(reward->userInfo);
    co_await publishTask(std::move(*task));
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
    task->projectID = task->sectionID = deletedID;
    task->hadChanges = true;
    co_await updateTask(std::move(*task));
}

QCoro::Task<> TaskDatabase::moveTask(QString id, QString toSection)
{
    std::optional<TaskDo> task = co_await fetchTask(std::move(id));
    if (!task)
        co_return;
    if (isBuiltInList(toSection)) {
        task->projectID = task->sectionID = task->beforeDoneProjectID = task->beforeDoneSectionID = toSection;
        task->hadChanges = true;
    } else {
        const std::optional<ProjectSection> section = co_await database()->fetchSection(toSection);
        const std::optional<Project> project = co_await database()->fetchProject(toSection);
        if (!section && !project)
            co_return;
        task->sectionID = task->beforeDoneSectionID = toSection;
        task->projectID = task->beforeDoneProjectID = section ? section->projectID : toSection;
    }
    co_await updateTask(std::move(*task));
}

QCoro::Task<QList<TaskDo>> TaskDatabase::reindexTasks(QString sectionID)
{
    QList<TaskDo> tasks = co_await database()->fetchSectionTasks(sectionID);
    const Date now = arch::dependency<arch::DateProvider>()();
    // The trash is "deleted"; finished lists put the most recently finished first.
    const bool byCompletion = sectionID == completedID || sectionID == deletedID
        || sectionID == QLatin1String("recentlyDeleted");
    std::stable_sort(tasks.begin(), tasks.end(), [&](const TaskDo& a, const TaskDo& b) {
        if (a.index != b.index)
            return a.index < b.index;
        if (byCompletion)
            return a.completionDate.value_or(now) > b.completionDate.value_or(now);
        return a.startDate.value_or(now) > b.startDate.value_or(now);
    });
    for (qsizetype position = 0; position < tasks.size(); ++position) {
        TaskDo& task = tasks[position];
        if (task.index == position)
            continue;
        task.index = position;
        co_await updateTask(task);
    }
    co_return tasks;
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
    const Date now = arch::dependency<arch::DateProvider>()();
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    if (isOverdue(*task->startDate, now, zone)) {
        // The end keeps its distance from the start, so it never lies before it.
        if (task->endDate)
            task->endDate = task->endDate->addingTimeInterval(now.timeIntervalSince(*task->startDate));
        task->startDate = now;
        task->startDateIncludesTime = false;
        task->hadChanges = true;
        co_await updateTask(*task);
    }
    if (task->deadline && isOverdue(*task->deadline, now, zone)) {
        task->deadline = now;
        task->hadChanges = true;
        co_await updateTask(*task);
    }
}

QCoro::Task<TaskDatabase::Tasks> TaskDatabase::fetchTasksForDaySummary(Date date)
{
    QList<TaskDo> tasks;
    try {
        tasks = co_await database()->fetchDayTasks(date);
    } catch (const std::exception&) {
        co_return Tasks();
    }
    Tasks result;
    for (TaskDo& task : tasks)
        result.set(std::move(task));
    const Date now = arch::dependency<arch::DateProvider>()();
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
        return recurrence.days.contains(day.toString(QStringLiteral("MM-dd")));
    }
    return false;
}

} // namespace

QCoro::Task<> TaskDatabase::createDueRepeatingTasks()
{
    const Tasks repeating = repeatingTasks(co_await fetchAllTasks());
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    for (const TaskDo& task : repeating) {
        const Recurrence& recurrence = *task.recurrence;
        if (recurrence.periodicity < 1) {
            // It would never get past today.
            std::printf("Skipping repeating task %s: periodicity %lld is below 1\n", qPrintable(task.id),
                        static_cast<long long>(recurrence.periodicity));
            std::fflush(stdout);
            continue;
        }
        const Date clock = arch::dependency<arch::DateProvider>()();
        QDateTime candidate = task.lastRepeatDate.value_or(clock).toQDateTime(zone);
        const QDateTime now = clock.toQDateTime(zone);
        const std::optional<QDate> lastDay =
            task.endRepeatDate ? std::optional(task.endRepeatDate->toQDateTime(zone).date()) : std::nullopt;
        try {
            while (candidate < now || candidate.date() == now.date()) {
                QDateTime next = candidate.addDays(recurrence.periodicity);
                if (!next.isValid() || next <= candidate)
                    next = now.addDays(1); // no later date to be had: stop after today
                if (isDue(recurrence, candidate.date()) && (!lastDay || candidate.date() <= *lastDay)) {
                    TaskDo occurrence = task;
                    occurrence.id = arch::dependency<arch::UUIDProvider>()();
                    occurrence.startDate = clock;
                    occurrence.recurrence.reset();
                    occurrence.isRepeating = false;
                    occurrence.lastRepeatDate.reset();
                    const QString id = occurrence.id;
                    co_await addTask(id, std::move(occurrence), task.projectID, false);
                }
                candidate = next;
            }
            TaskDo updated = task;
            updated.lastRepeatDate = Date::fromQDateTime(candidate);
            co_await updateTask(std::move(updated));
        } catch (const std::exception& error) {
            printFailure("Error adding repeating task: ", error);
            co_return;
        }
    }
}

QCoro::Task<> TaskDatabase::repairTaskReferences()
{
    const Tasks tasks = co_await fetchAllTasks();
    QStringList projectIDs{inboxID, completedID, deletedID};
    for (const Project& project : co_await database()->fetchProjects()) {
        if (!projectIDs.contains(project.id))
            projectIDs.append(project.id);
    }
    QStringList sectionIDs;
    for (const ProjectSection& section : co_await database()->fetchSections())
        sectionIDs.append(section.id);
    auto now = [] { return arch::dependency<arch::DateProvider>()(); };

    for (const TaskDo& original : tasks) {
        TaskDo copy = original;
        if (copy.projectID == inboxID) {
            if (copy.sectionID != inboxID && !co_await database()->fetchSection(copy.sectionID)) {
                copy.projectID = copy.sectionID = inboxID;
                co_await updateTask(copy);
            }
        } else if (copy.projectID == completedID || copy.projectID == deletedID) {
            if (copy.sectionID != copy.projectID) {
                copy.sectionID = copy.projectID;
                co_await updateTask(copy);
            }
            const bool completed = copy.projectID == completedID;
            if (completed && !copy.done) {
                copy.projectID = copy.sectionID = inboxID;
                co_await updateTask(copy);
            } else {
                std::optional<Date>& finished = completed ? copy.completionDate : copy.deletionDate;
                if (!finished) {
                    finished = now();
                    co_await updateTask(copy);
                }
                if (!projectIDs.contains(copy.beforeDoneProjectID) || copy.beforeDoneProjectID == copy.projectID) {
                    copy.beforeDoneProjectID = copy.beforeDoneSectionID = inboxID;
                    co_await updateTask(copy);
                }
            }
        } else {
            const std::optional<ProjectSection> section = co_await database()->fetchSection(copy.sectionID);
            const std::optional<Project> project = co_await database()->fetchProject(copy.projectID);
            if (!project) {
                copy.projectID = copy.sectionID = inboxID;
                co_await updateTask(copy);
            } else if (!section) {
                copy.sectionID = copy.projectID;
                co_await updateTask(copy);
            }
        }

        if (copy.recurrence) {
            if (copy.startDate) {
                copy.startDate.reset();
                co_await updateTask(copy);
            }
            if (copy.endDate) {
                copy.endDate.reset();
                co_await updateTask(copy);
            }
            if (copy.isRepeating == false) {
                copy.isRepeating = true;
                co_await updateTask(copy);
            }
        } else if (copy.isRepeating == true) {
            copy.isRepeating = false;
            co_await updateTask(copy);
        }
    }

    for (const QString& id : std::as_const(projectIDs))
        co_await reindexTasks(id);
    for (const QString& id : std::as_const(sectionIDs))
        co_await reindexTasks(id);
}
