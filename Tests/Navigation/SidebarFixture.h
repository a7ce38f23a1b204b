/*
 * Supplies the areas, projects and store access that the sidebar tests start from. SidebarTest
 * hands its data manager to a store under test as a dependency and can make inserts into a chosen
 * table fail; SidebarViewTest adds filled shared keys and a running version for views to read. The
 * shared keys and the version belong to the whole process, so a test has to set what it relies on.
 */
#pragma once

#include "Tasks/TaskTestSupport.h"
#include "Arch/TestStore.h"
#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Navigation/Sidebar/ProjectRowFeature.h"
#include "Navigation/Sidebar/SidebarAreaButtonView.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Navigation/Sidebar/SidebarNewFeaturesCardView.h"
#include "Support/OpenedUrls.h"
#include "Navigation/Sidebar/SidebarUserProjects.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Support/TestEnvironment.h"
#include "ViewHelpers.h"
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <sqlite3.h>

using TaskTest::wait;
using S = SidebarFeature;

namespace SidebarTests {

// An empty title counts as none given: area("A", 0) is titled "Area A".
inline Area area(const QString& id, qint64 index, const QString& title = QString())
{
    Area a = Build::area(id, index);
    a.title = title.isEmpty() ? QStringLiteral("Area ") + id : title;
    a.isExpanded = true;
    return a;
}

// As with areas, an empty title is replaced: the "kitchen" project below passes "" and becomes
// "Project kitchen".
inline Project project(const QString& id, const QString& areaID, qint64 index, const QString& title = QString())
{
    Project p = Build::project(id, index, areaID);
    p.title = title.isEmpty() ? QStringLiteral("Project ") + id : title;
    p.icon = QStringLiteral("folder.fill");
    return p;
}

using NavigationTest::lightAndDark;

// The stores over a file of the test's folder, so that a write can be made to fail.
class SidebarTest : public TaskTest::StoreFixture {
protected:
    arch::DependencyModifier dependencies()
    {
        DataManager m = manager;
        return [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); };
    }
    // Adds the trigger over a second connection to the same file. A trigger is part of the
    // database's schema, so it also stops inserts made by the store's own connection, and it stays
    // for the rest of the test. The table's name is part of the trigger's name, which lets one
    // test block several tables.
    void failInserts(const char* table)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        const QByteArray sql = QByteArray("CREATE TRIGGER failInsert") + table + " BEFORE INSERT ON " + table
            + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";
        EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    // The stored areas by index, as stored (a load would number them again).
    QStringList areaIndexes()
    {
        QList<Area> areas = wait(db->fetchAreas());
        // Sorted here so that the result does not depend on the order of the fetch. An area "A"
        // with index 1 reads "A1".
        std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.index < b.index; });
        QStringList out;
        for (const Area& a : areas)
            out.append(a.id + QString::number(a.index));
        return out;
    }
};

class SidebarViewTest : public SidebarTest {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationVersion("3.2");
        // Work stands before Home although its index is higher, so array order and index order
        // differ.
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>{area("noArea", 0, "No Area"), area("work", 2, "Work"),
                                                              area("home", 1, "Home")});
        SharedKey::allProjects().set(arch::IdentifiedArray<Project>{
            project("loose", "noArea", 0, "Reading list"), project("garden", "home", 0, "Garden"),
            project("kitchen", "home", 1, ""), project("report", "work", 0, "Quarterly report")});
        SharedKey::selectedPage().set(Panel::today());
        UserInfo user = SharedKey::userInfo().value();
        // Differs from the running 3.2, as for a user who last closed the notice in an earlier
        // version.
        user.updateNotification = "3.1";
        SharedKey::userInfo().set(user);
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(QString()); }
};

} // namespace SidebarTests
