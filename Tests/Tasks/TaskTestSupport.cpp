/*
 * Fills the test database and copies its rows into the shared keys, builds row stores bound to the
 * fixture's data manager, and reads tasks back through a second store opened on the same file.
 */
#include "Tasks/TaskTestSupport.h"

namespace TaskTest {

void StoreFixture::store(const QList<TaskDo>& tasks)
{
    for (const TaskDo& task : tasks)
        wait(db->insertTask(task));
    publish();
}

void StoreFixture::publish()
{
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(wait(db->fetchAllTasks())));
    SharedKey::allSections().set(arch::IdentifiedArray<ProjectSection>(wait(db->fetchSections())));
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>(wait(db->fetchProjects())));
}

arch::Store<TaskFeature> StoreFixture::rowStore(const TaskDo& task, bool inToday)
{
    // The closure keeps its own copy and so does not capture the fixture.
    DataManager m = manager;
    return arch::Store<TaskFeature>(TaskFeature::State(inToday, task),
                                    [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
}

QList<TaskDo> StoreFixture::reopened()
{
    auto again = StoreTest::openStore(db->configuration().path);
    return wait(again->fetchAllTasks());
}

} // namespace TaskTest
