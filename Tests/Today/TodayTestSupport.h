#pragma once

#include "Tasks/TaskTestSupport.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/Cloud/Analytics/FirebaseAnalyticsClient.h"
#include "Today/TodayFeature.h"

#include <sqlite3.h>

namespace TodayTest {

using TaskTest::placed;
using TaskTest::wait;

// The task store over a file of the test's folder, with the recording
// notification centre and cloud of the task tests; stores of the Today
// feature reach it and run their background work on `background`.
class TodayFixture : public TaskTest::StoreFixture {
protected:
    std::shared_ptr<arch::BackgroundTasks> background = std::make_shared<arch::BackgroundTasks>();
    const Date now = arch::dependency<arch::DateProvider>()();
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    RecordingNotificationCenter* center = notifications.center.get();

    // In TodayTestSupport.cpp: a store of the page is compiled once.
    arch::DependencyModifier dependencies();
    arch::Store<TodayFeature> todayStore(TodayFeature::State state = {});

    Date at(int dayOffset, int hour, int minute) const
    {
        const QDate day = now.toQDateTime(zone).date().addDays(dayOffset);
        return Date::fromQDateTime(QDateTime(day, QTime(hour, minute), zone));
    }

    // Makes every write of `table` fail, as a full disk would.
    void failInserts(const char* table, bool fail = true)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        const QByteArray name = QByteArray("failInsert") + table;
        const QByteArray sql = fail ? "CREATE TRIGGER " + name + " BEFORE INSERT ON " + table
                                          + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                                    : "DROP TRIGGER " + name;
        EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
};

} // namespace TodayTest
