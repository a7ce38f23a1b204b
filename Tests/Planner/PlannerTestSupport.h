#pragma once

#include "Data/Cases/Builders.h"
#include "Data/Cases/StoreTestSupport.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/Store.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Planner/PlannerGeometry.h"
#include "Support/DarkPalette.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

class QPalette;
class QWidget;

namespace PlannerTest {

inline const QTimeZone& newYork()
{
    static const QTimeZone zone("America/New_York");
    return zone;
}
inline arch::CalendarValue calendar(int firstWeekday = 1)
{
    return {newYork(), QLocale(QLocale::English, QLocale::UnitedStates), firstWeekday};
}
// A wall-clock time in New York.
inline Date at(int y, int m, int d, int h = 0, int min = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), newYork()));
}
inline std::string text(Date date)
{
    return date.toQDateTime(newYork()).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
}

// A calendar folder of the local calendar store in the test's data folder,
// with one writable calendar "home" (and a read-only "holidays").
inline QString calendarRoot()
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    QDir().mkpath(root + QStringLiteral("/home"));
    QFile name(root + QStringLiteral("/home/displayname"));
    if (name.open(QIODevice::WriteOnly))
        name.write("Home");
    QDir().mkpath(root + QStringLiteral("/holidays"));
    QFile readOnly(root + QStringLiteral("/holidays/readonly"));
    if (readOnly.open(QIODevice::WriteOnly))
        readOnly.write("");
    return root;
}

// The fixture's members that make stores and wait on them are in
// PlannerTestSupport.cpp, compiled once.
std::shared_ptr<CalendarControl> calendarControl(const QString& root);

inline void writeEvent(const QString& root, const QString& calendar, const QString& uid, const QString& title,
                       const char* start, const char* end)
{
    const QString body = QStringLiteral(
                             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                             "DTSTAMP:20250101T000000Z\r\nDTSTART;TZID=America/New_York:%2\r\n"
                             "DTEND;TZID=America/New_York:%3\r\nSUMMARY:%4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                             .arg(uid, QLatin1String(start), QLatin1String(end), title);
    QFile file(root + u'/' + calendar + u'/' + uid + QStringLiteral(".ics"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(body.toUtf8());
}

// The local task store and calendar store of a test; every store made with
// `dependencies` reaches them.
class PlannerFixture : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud recordingCloud;
    DataManager manager = DataManager::make(false);
    QString root = calendarRoot();
    std::shared_ptr<CalendarControl> control = calendarControl(root);
    std::shared_ptr<arch::BackgroundTasks> background = std::make_shared<arch::BackgroundTasks>();

    void TearDown() override { background->drain(); }

    std::function<void(arch::DependencyValues&)> dependencies(int firstWeekday = 1, Date now = at(2025, 3, 5, 10, 15));
    void storeTasks(const QList<TaskDo>& tasks);
    std::optional<TaskDo> storedTask(const QString& id);
    // The system events of the day of `day`, read from the folder into the shared file.
    void loadDay(Date day);
    // The store's event with the identifier (its first occurrence).
    std::optional<SystemEvent> storedEvent(const QString& identifier);
};

using TestSupport::darkPalette;
// Light and dark pictures of the widget in VELBIN_SCREENSHOT_DIR (build/screenshots).
void screenshots(QWidget* widget, const QString& name);

} // namespace PlannerTest
