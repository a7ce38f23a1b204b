#pragma once

#include "Data/Cases/Builders.h"
#include "Data/Cases/StoreTestSupport.h"

#include "Arch/Store.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"
#include "Tasks/TaskFeature.h"

#include <gtest/gtest.h>

#include <QMap>

namespace TaskTest {

using StoreTest::wait;

// The task store over a store file in the test's data folder; `allTasks`,
// `allSections` and `allProjects` hold what it holds.
class StoreFixture : public ::testing::Test {
protected:
    // Before the store, so that its task store records its reminders and uploads.
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud recordingCloud;
    DataManager manager = DataManager::make(false);
    std::shared_ptr<ModelActorDatabase> db = manager.database;

    // The members that wait on the store or make a row store are in
    // TaskTestSupport.cpp, compiled once per test program.
    void store(const QList<TaskDo>& tasks);
    void publish();

    // A store of the row feature whose effects reach this task store.
    arch::Store<TaskFeature> rowStore(const TaskDo& task, bool inToday = false);

    // The ids of each section in index order, from a list of tasks.
    static QMap<QString, QStringList> sections(QList<TaskDo> tasks)
    {
        std::stable_sort(tasks.begin(), tasks.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
        QMap<QString, QStringList> out;
        for (const TaskDo& task : tasks)
            out[task.sectionID].append(task.id);
        return out;
    }
    // Each section's indexes are 0, 1, 2, ...
    static bool dense(const QList<TaskDo>& tasks)
    {
        QMap<QString, QList<qint64>> indexes;
        for (const TaskDo& task : tasks)
            indexes[task.sectionID].append(task.index);
        for (QList<qint64> list : indexes) {
            std::sort(list.begin(), list.end());
            for (qsizetype i = 0; i < list.size(); ++i)
                if (list[i] != i)
                    return false;
        }
        return true;
    }
    QList<TaskDo> reopened();
};

inline TaskDo placed(const QString& id, const QString& section, qint64 index, const QString& project = "P")
{
    TaskDo task = Build::task(id, project, index);
    task.sectionID = section;
    task.beforeDoneProjectID = project;
    task.beforeDoneSectionID = section;
    return task;
}

} // namespace TaskTest
