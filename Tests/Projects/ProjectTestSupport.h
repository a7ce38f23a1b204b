#pragma once

#include "Tasks/TaskTestSupport.h"

#include "Projects/ProjectFeature/ProjectFeature.h"
#include "Tasks/Editor/TaskSaveQueue.h"

#include <sqlite3.h>

namespace ProjectTest {

using TaskTest::placed;
using TaskTest::wait;

// A page over the real store file: `P` is a stored project with section `S`.
class PageFixture : public TaskTest::StoreFixture {
protected:
    void SetUp() override
    {
        Project p = Build::project("P");
        p.title = "Garden";
        p.notes = "Beds and paths";
        wait(db->addProject(p));
        wait(db->addProject(Build::project("Q")));
        wait(db->addSection(Build::section("S", "P", 1)));
        publish();
    }

    template <typename F>
    arch::Store<F> storeOf(typename F::State state)
    {
        DataManager m = manager;
        return arch::Store<F>(std::move(state), [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    }
    // In ProjectTestSupport.cpp: a store of the page is compiled once.
    arch::Store<ProjectFeature> page(const QString& id = "P");
    // Every save of the project has run and the actor has done what was queued.
    void settle(const QString& projectID = "P")
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return TaskSaveQueue::shared().waiting(QStringLiteral("project:") + projectID) == 0; }));
        wait(db->save());
        QCoreApplication::processEvents();
    }
    Project storedProject(const QString& id = "P") { return *wait(db->fetchProject(id)); }
    // Makes every `operation` (INSERT, UPDATE or DELETE) on the table fail, as a full disk would.
    void failOn(const char* operation, const char* table)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        const QByteArray sql = QByteArray("CREATE TRIGGER fail") + operation + table + " BEFORE " + operation + " ON "
            + table + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";
        EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    void failDeletes(const char* table) { failOn("DELETE", table); }
    std::optional<TaskDo> storedTask(const QString& id) { return wait(db->fetchTask(id)); }
    TaskDo completed(const QString& id, const QString& from, Date when)
    {
        TaskDo task = placed(id, from, 0, from);
        task.done = true;
        task.completionDate = when;
        task.projectID = task.sectionID = Project::completedID;
        return task;
    }
};

} // namespace ProjectTest
