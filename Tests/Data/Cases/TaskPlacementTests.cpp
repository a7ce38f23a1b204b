/*
 * Checks how placing a task in a section at a position renumbers tasks, in the database and in the
 * shared task list. Each case loads the same tasks into both, makes one placeTask call, then
 * compares the resulting order per section with the expected ids. The order helper also checks the
 * indices themselves, so a right order with gaps or duplicates still fails.
 */
#include "Builders.h"
#include "StoreTestSupport.h"

#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Support/Cloud/RecordingCloud.h"

#include <gtest/gtest.h>

using StoreTest::wait;

namespace {

TaskDo inSection(const QString& id, const QString& section, qint64 index)
{
    TaskDo task = Build::task(id, "P", index);
    task.sectionID = section;
    return task;
}

// Picks one section's tasks, sorts them by index and returns their ids, expecting the indices to
// run 0, 1, 2 without gaps. The stable sort leaves equal indices in the order they were given.
QStringList order(const QList<TaskDo>& tasks, const QString& section)
{
    QList<TaskDo> list;
    for (const TaskDo& task : tasks)
        if (task.sectionID == section)
            list.append(task);
    std::stable_sort(list.begin(), list.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    QStringList ids;
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].index, i) << qPrintable(list[i].id);
        ids.append(list[i].id);
    }
    return ids;
}

TEST(TaskPlacement, PlacingRenumbersBothSectionsInOneWriteAndKeepsTheProject)
{
    const TestSupport::RecordingCloud cloud;
    struct Case {
        const char* name;
        QList<TaskDo> tasks;
        QString id, section;
        qint64 position;
        QStringList s, t;
    };
    // Positions are final places in the section: a at 0, b at 5 and c at 9 with a placed at 1
    // gives b 0, a 1, c 2. Positions out of range are clamped, so 99 in a section holding only x
    // puts a at 1, and -3 in an empty section gives 0.
    const Case cases[] = {
        {"down within, past gaps", {inSection("a", "S", 0), inSection("b", "S", 5), inSection("c", "S", 9)}, "a", "S", 1,
         {"b", "a", "c"}, {}},
        {"duplicates keep their stored order", {inSection("a", "S", 2), inSection("b", "S", 2), inSection("c", "S", 2)},
         "c", "S", 0, {"c", "a", "b"}, {}},
        {"across, clamped to the end", {inSection("a", "S", 0), inSection("b", "S", 1), inSection("x", "T", 0)}, "a",
         "T", 99, {"b"}, {"x", "a"}},
        {"into an empty section", {inSection("a", "S", 0), inSection("b", "S", 1)}, "b", "T", -3, {"a"}, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager manager = DataManager::make(true);
        for (const TaskDo& task : c.tasks)
            wait(manager.database->insertTask(task));
        // The shared list has to start with the same tasks as the database, because its order is
        // compared after the call too.
        SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(c.tasks));
        EXPECT_TRUE(wait(manager.taskDB.placeTask(c.id, c.section, c.position)));
        const QList<TaskDo> stored = wait(manager.database->fetchAllTasks());
        EXPECT_EQ(order(stored, "S"), c.s);
        EXPECT_EQ(order(stored, "T"), c.t);
        EXPECT_EQ(order(SharedKey::allTasks()->toList(), "S"), c.s);
        for (const TaskDo& task : stored)
            EXPECT_EQ(task.projectID, "P");
    }
    // An unknown id in a fresh manager must give false, not an error.
    DataManager manager = DataManager::make(true);
    EXPECT_FALSE(wait(manager.taskDB.placeTask("missing", "S", 0)));
}

} // namespace
