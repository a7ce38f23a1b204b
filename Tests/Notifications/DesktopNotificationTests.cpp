/*
 * Checks what the desktop notification code sends over D-Bus and what it reports about
 * authorisation. Most of the work runs over the fixture's private bus: the client connection goes
 * either straight to FreedesktopNotifications or, through the options of SystemNotificationCenter,
 * to a NotificationManager. The fake server records what arrives, and the tests read its calls.
 * Calls arrive asynchronously, so a test has to wait for them before it looks at the first one.
 */
#include "ControllableTime.h"
#include "NotificationBusTest.h"

#include "Notifications/NotificationManager.h"
#include "Platform/AppPaths.h"
#include "Notifications/FreedesktopNotifications.h"
#include "Notifications/SystemNotificationCenter.h"
#include "Support/TestEnvironment.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fake notification service and a client connection on a private bus.
class DesktopTest : public NotificationBusTest {
protected:
    // A skip or failed assertion in startBus returns from startBus only; nothing may follow the
    // call here that relies on a running bus.
    void SetUp() override { startBus(QStringLiteral("velbin-client")); }

    // Passes as soon as at least `count` calls are there, so a test that needs an exact number has
    // to check the size afterwards.
    bool waitForCalls(int count) { return TestSupport::waitUntil([&] { return server.calls.size() >= count; }, 5000); }
};

TEST_F(DesktopTest, showsTitleBodyAndUrgencyOfEachLevel)
{
    struct Case {
        const char* name;
        InterruptionLevel level;
        std::optional<QString> body;
        // Decides whether the server announces "body-markup". With it the body must arrive
        // escaped, so "&" becomes "&amp;"; without it the same text must arrive unchanged.
        bool serverReadsMarkup;
        uchar urgency;
        QString shownBody;
    };
    const Case cases[] = {
        {"passive", InterruptionLevel::passive, QStringLiteral("Soon"), false, 0, "Soon"},
        {"active", InterruptionLevel::active, std::nullopt, false, 1, ""},
        {"time-sensitive", InterruptionLevel::timeSensitive, std::nullopt, false, 2, ""},
        {"critical", InterruptionLevel::critical, QStringLiteral("Now"), false, 2, "Now"},
        {"markup kept as text", InterruptionLevel::active, QStringLiteral("<b>A</b> & B"), false, 1, "<b>A</b> & B"},
        {"markup escaped", InterruptionLevel::active, QStringLiteral("<b>A</b> & B"), true, 1,
         "&lt;b&gt;A&lt;/b&gt; &amp; B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server lives through the whole loop. Without this, the wait below would pass on the
        // previous case's call and first() would return that one.
        server.calls.clear();
        // Set before the client object is made, so that it cannot pick up the previous case's
        // list.
        server.capabilities = c.serverReadsMarkup ? QStringList{"body", "body-markup"} : QStringList{"body"};
        FreedesktopNotifications desktop(client);
        desktop.show({QStringLiteral("Water <the> plants"), c.body, c.level});
        ASSERT_TRUE(waitForCalls(1));
        const auto& call = server.calls.first();
        EXPECT_EQ(call.appName, "Velbin");
        EXPECT_EQ(call.appIcon, "com.velbin.Velbin");
        EXPECT_EQ(call.replacesId, 0u);
        // The title keeps its angle brackets in both modes; only the body is escaped.
        EXPECT_EQ(call.summary, "Water <the> plants");
        EXPECT_EQ(call.body, c.shownBody);
        EXPECT_TRUE(call.actions.isEmpty());
        EXPECT_EQ(call.expireTimeout, -1);
        ASSERT_TRUE(call.hints.contains("urgency"));
        // The type is checked apart from the value because value<uchar>() would also convert an
        // int, hiding a hint sent with the wrong D-Bus type.
        EXPECT_EQ(call.hints.value("urgency").userType(), QMetaType::UChar);
        EXPECT_EQ(call.hints.value("urgency").value<uchar>(), c.urgency);
    }
}

TEST_F(DesktopTest, authorisedWhileTheServiceAnswers)
{
    SystemNotificationCenter::Options options;
    options.connection = client;
    NotificationManager manager(std::make_shared<SystemNotificationCenter>(options), QTimeZone::systemTimeZone());
    EXPECT_TRUE(QCoro::waitFor(manager.checkNotificationAuthorization()));
    EXPECT_TRUE(QCoro::waitFor(manager.center->requestAuthorization()));

    // Only the service name goes away; the client's bus connection stays up. The status therefore
    // has to come from the service and not from the connection.
    ASSERT_TRUE(serverConnection.unregisterService(QString::fromLatin1(FreedesktopNotifications::serviceName)));
    EXPECT_FALSE(QCoro::waitFor(manager.checkNotificationAuthorization()));
    EXPECT_EQ(QCoro::waitFor(manager.center->authorizationStatus()), NotificationAuthorizationStatus::denied);
}

TEST_F(DesktopTest, noBusMeansNoAuthorisation)
{
    SystemNotificationCenter::Options options;
    options.connection = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere");
    NotificationManager manager(std::make_shared<SystemNotificationCenter>(options), QTimeZone::systemTimeZone());
    EXPECT_FALSE(QCoro::waitFor(manager.checkNotificationAuthorization()));
    // Qt keeps a connection under its name for the whole process, so it has to be dropped by name.
    QDBusConnection::disconnectFromBus("nowhere");
}

TEST_F(DesktopTest, aScheduledReminderIsShownWhenDueReplacedOrRemoved)
{
    const QTimeZone newYork("America/New_York");
    // Starts 300 ms before nine, so the reminders fall due in real time shortly after they are
    // scheduled.
    ControllableTime time(QDateTime(QDate(2026, 1, 1), QTime(8, 59, 59, 700), newYork));
    SystemNotificationCenter::Options options;
    options.connection = client;
    options.now = time.source();
    options.timeZone = newYork;
    NotificationManager manager(std::make_shared<SystemNotificationCenter>(options), QTimeZone::systemTimeZone());

    const Date nine = Date::fromQDateTime(QDateTime(QDate(2026, 1, 1), QTime(9, 0), newYork));
    manager.scheduleNotification("Old title", std::nullopt, nine, "TASK-1", InterruptionLevel::timeSensitive);
    // Same identifier as the request before, so it takes that one's place: with TASK-2 removed as
    // well, one of the three requests is left.
    manager.scheduleNotification("Water the plants", std::nullopt, nine, "TASK-1", InterruptionLevel::timeSensitive);
    manager.scheduleNotification("Removed", std::nullopt, nine, "TASK-2", InterruptionLevel::timeSensitive);
    manager.center->removePendingNotificationRequests({"TASK-2"});
    EXPECT_EQ(manager.center->pendingNotificationRequests().size(), 1);

    ASSERT_TRUE(waitForCalls(1));
    // The condition is never true, so this just gives a replaced or removed reminder, due at the
    // same second, time to show up wrongly.
    TestSupport::waitUntil([] { return false; }, 300);
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_EQ(server.calls.first().summary, "Water the plants");
    EXPECT_EQ(server.calls.first().hints.value("urgency").value<uchar>(), 2);
    EXPECT_TRUE(manager.center->pendingNotificationRequests().isEmpty());
}

} // namespace
