/*
 * Checks NotificationManager against notification centres that record or report calls, without any
 * bus. The tests cover which statuses count as permission, how a date becomes a trigger in local
 * time, and what happens when nothing was set up for notifications. Two tests build the manager
 * around a recording centre; the others take it from the dependencies, where a
 * RecordingNotifications object can put its own.
 */
#include "Notifications/NotificationManager.h"
#include "Support/RecordingNotificationCenter.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Issue.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(NotificationManager, authorisedOnlyWhenAuthorisedOrProvisional)
{
    struct Case {
        NotificationAuthorizationStatus status;
        bool allowed;
    };
    const Case cases[] = {
        {NotificationAuthorizationStatus::authorized, true},
        {NotificationAuthorizationStatus::provisional, true},
        {NotificationAuthorizationStatus::notDetermined, false},
        {NotificationAuthorizationStatus::denied, false},
        {NotificationAuthorizationStatus::ephemeral, false},
    };
    auto center = std::make_shared<RecordingNotificationCenter>();
    // The zone comes from the calendar dependency, the same source the wall-clock test below
    // relies on for its expected times.
    NotificationManager manager(center, arch::dependency<arch::CalendarProvider>().timeZone);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        center->setAuthorizationStatus(c.status);
        EXPECT_EQ(QCoro::waitFor(manager.checkNotificationAuthorization()), c.allowed);
    }
}

TEST(NotificationManager, triggersAtTheWallClockSecondOfTheDateInTheCurrentCalendar)
{
    struct Case {
        const char* name;
        QDateTime utc;
        QDate date;
        QTime time;
    };
    // Expected values are local times of a zone five hours behind UTC in winter and four in
    // summer: 14:30:05 UTC in January gives 09:30:05, while 07:30 UTC on 8 March, half an hour
    // after the clocks went forward, gives 03:30 and not 02:30. On 1 June, 02:00 UTC is still
    // 22:00 of 31 May.
    const Case cases[] = {
        {"winter", QDateTime(QDate(2026, 1, 15), QTime(14, 30, 5), QTimeZone::utc()), QDate(2026, 1, 15), QTime(9, 30, 5)},
        {"fraction of a second dropped", QDateTime(QDate(2026, 1, 15), QTime(14, 30, 5, 999), QTimeZone::utc()),
         QDate(2026, 1, 15), QTime(9, 30, 5)},
        {"after the spring change", QDateTime(QDate(2026, 3, 8), QTime(7, 30), QTimeZone::utc()), QDate(2026, 3, 8),
         QTime(3, 30)},
        {"previous day locally", QDateTime(QDate(2026, 6, 1), QTime(2, 0), QTimeZone::utc()), QDate(2026, 5, 31),
         QTime(22, 0)},
    };
    auto center = std::make_shared<RecordingNotificationCenter>();
    NotificationManager manager(center, arch::dependency<arch::CalendarProvider>().timeZone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.scheduleNotification("Task", std::nullopt, Date::fromQDateTime(c.utc), "T", InterruptionLevel::active);
        // The centre is shared by all cases and keeps every request, even under the same
        // identifier "T", so the newest one is the last.
        const auto trigger = center->requests().last().trigger;
        EXPECT_EQ(trigger.date, c.date);
        EXPECT_EQ(trigger.time, c.time);
    }
}

// Reaching notifications without setting them up is an issue the test reports.
TEST(NotificationManager, theTestValueReportsEveryCall)
{
    const auto manager = arch::dependency<NotificationManagerProvider>();
    // Pairs the text an issue must contain with a call that should raise it. Some calls go through
    // the manager, the others straight to its centre.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"notificationManager.add",
         [&] { manager->scheduleNotification("T", std::nullopt, Date(0), "T", InterruptionLevel::active); }},
        {"notificationManager.authorizationStatus", [&] { (void)QCoro::waitFor(manager->checkNotificationAuthorization()); }},
        {"notificationManager.requestAuthorization", [&] { (void)QCoro::waitFor(manager->center->requestAuthorization()); }},
        {"notificationManager.removePendingNotificationRequests",
         [&] { manager->center->removePendingNotificationRequests({"T"}); }},
        {"notificationManager.removeAllPendingNotificationRequests",
         [&] { manager->center->removeAllPendingNotificationRequests(); }},
        {"notificationManager.pendingNotificationRequests", [&] { (void)manager->center->pendingNotificationRequests(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // A fresh capture for each call, so that an issue raised by an earlier entry cannot
        // satisfy the check.
        arch::IssueCapture issues;
        call();
        EXPECT_TRUE(issues.contains(QString::fromLatin1(name)));
    }
}

TEST(NotificationManager, aRecordingManagerRecordsRequestsFromAnyThread)
{
    // Has to exist before the dependency is read, since it supplies the manager that the next line
    // fetches.
    const TestSupport::RecordingNotifications center;
    const auto manager = arch::dependency<NotificationManagerProvider>();
    EXPECT_EQ(manager, center.manager);

    const Date date = Date::fromUnix(1767268800.0);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        manager->scheduleNotification("From the store", std::nullopt, date, "TASK-1", InterruptionLevel::timeSensitive);
    }));
    worker->start();
    // Waiting here fixes the order of the two requests: the store's is at index 0 and the editor's
    // at index 1.
    worker->wait();
    manager->scheduleNotification("From the editor", QStringLiteral("At 12:00"), date, "TASK-1", InterruptionLevel::timeSensitive);
    // TASK-2 was never scheduled; the centre still records the identifier, and TASK-1 stays
    // pending.
    manager->center->removePendingNotificationRequests({"TASK-2"});

    const auto requests = center->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).content, (NotificationContent{"From the store", std::nullopt, InterruptionLevel::timeSensitive}));
    EXPECT_EQ(requests.at(1).content.body, QStringLiteral("At 12:00"));
    // The history and the pending list differ: two requests for TASK-1 make two entries in
    // requests(), but only the newer one is pending.
    ASSERT_EQ(center->pendingNotificationRequests().size(), 1);
    EXPECT_EQ(center->pendingNotificationRequests().first().content.title, "From the editor");
    EXPECT_EQ(center->removedIdentifiers(), QStringList{"TASK-2"});
}

} // namespace
