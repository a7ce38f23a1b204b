/*
 * Runs the real reminder agent as a child process on a private bus and checks which notifications
 * reach the test's own server, how often, and what a click on them does. Requests travel through
 * the pending file, written either by a short-lived scheduler or by a notification centre inside
 * the test, and the server's list of calls shows what was sent. Since processes work side by side,
 * the tests poll for results instead of expecting them at once. To show that something was not
 * sent twice, they wait for a later marker reminder and then count.
 */
#include "NotificationBusTest.h"

#include "App/SingleInstance.h"
#include "Notifications/FreedesktopNotifications.h"
#include "Notifications/NotificationManager.h"
#include "Notifications/NotificationScheduler.h"
#include "Notifications/ReminderAgent.h"
#include "Notifications/SystemNotificationCenter.h"
#include "Notifications/TaskLink.h"
#include "Platform/AppPaths.h"
#include "Support/TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shared by scheduleAndClose and the last test, so that both write to the same file.
QString pendingFile()
{
    return AppPaths::applicationSupport() + QStringLiteral("/pendingNotifications.json");
}

// The timeSensitive level is what the first test expects to arrive as urgency 2. The body is left
// out; the last test fills it in itself.
NotificationRequest reminder(const QString& id, const QString& title, const QDateTime& moment)
{
    return {id, {title, std::nullopt, InterruptionLevel::timeSensitive}, NotificationTrigger::matching(moment)};
}

// Schedules as the program does and closes, leaving the request in the file.
void scheduleAndClose(const QList<NotificationRequest>& requests)
{
    NotificationScheduler::Options options;
    options.filePath = pendingFile();
    NotificationScheduler program(std::move(options));
    for (const NotificationRequest& request : requests)
        program.add(request);
}

// The real reminder agent started as a child process on the private bus.
class ReminderAgentTest : public NotificationBusTest {
protected:
    // The order matters: the bus must be up before an agent can connect, and the data folder must
    // exist before startAgent, because an agent that finds none exits at once and never takes its
    // name. A skip or failure inside startBus ends only that call, so it is asked for here.
    void SetUp() override
    {
        startBus(QStringLiteral("velbin-program"));
        if (IsSkipped() || HasFatalFailure())
            return;
        // The program has run once: its data folder exists.
        AppPaths::applicationSupport();
    }

    void TearDown() override
    {
        // Comes before the base class cleans up, because stopAgent still asks the bus through
        // client whether the name is gone.
        stopAgent();
        NotificationBusTest::TearDown();
    }

    // A runtime folder of this test's own: the program the agent starts finds
    // this test's running instance there, not one of a test run beside it.
    QTemporaryDir runtime;

    QProcessEnvironment agentEnvironment() const
    {
        // Starts from the test's own environment so that the agent inherits the rest, such as
        // XDG_DATA_HOME, and finds the same data folder and pending file. Only the bus and the
        // runtime folder are replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return environment;
    }

    // Starts the agent and waits until it owns its name.
    void startAgent()
    {
        // Each start gets a fresh QProcess. To start again, call stopAgent first: replacing the
        // pointer destroys the old process object, and a name still held by the old agent would
        // pass for the new one.
        agent = std::make_unique<QProcess>();
        agent->setProcessEnvironment(agentEnvironment());
        // The agent's output appears among the test's own, which helps when a wait runs out.
        agent->setProcessChannelMode(QProcess::ForwardedChannels);
        agent->start(QStringLiteral(VELBIN_REMINDER_AGENT), QStringList());
        ASSERT_TRUE(agent->waitForStarted(10000));
        // waitForStarted only proves that the process was launched. Owning the name shows that the
        // agent is up, which the tests that open the program beside it count on.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return ReminderAgent::isRunning(client); }, 20000))
            << "the agent did not take its name on the bus";
    }

    void stopAgent()
    {
        // Makes the call harmless when no agent was started or it has already ended, as TearDown
        // calls this after each test.
        if (!agent || agent->state() == QProcess::NotRunning)
            return;
        // Asks the agent to end and kills it only if it is still there after ten seconds.
        agent->terminate();
        if (!agent->waitForFinished(10000)) {
            agent->kill();
            agent->waitForFinished(10000);
        }
        // The bus may drop the name a little after the process ends. Waiting for that keeps a
        // following startAgent from taking the old name as its sign of success.
        TestSupport::waitUntil([&] { return !ReminderAgent::isRunning(client); }, 10000);
    }

    int callsTitled(const QString& title) const
    {
        int n = 0;
        // Adds one for each call whose summary equals the title, as the comparison counts as 0 or
        // 1.
        for (const auto& call : server.calls)
            n += call.summary == title;
        return n;
    }

    // A later reminder arrives: whatever was due before it has been sent by then.
    void passAMarker()
    {
        // Due one second from now, so after reminders that were already due. It needs someone
        // running to send it, since the scheduler is closed again. Use it once in a test: on a
        // second call the count would already be 1 and the wait would end without waiting.
        scheduleAndClose({reminder(QStringLiteral("MARKER"), QStringLiteral("Marker"),
                                   QDateTime::currentDateTime().addSecs(1))});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return callsTitled(QStringLiteral("Marker")) == 1; }, 20000));
    }

    // Null until startAgent; tests that run an agent of their own leave it so.
    std::unique_ptr<QProcess> agent;
};

TEST_F(ReminderAgentTest, withTheProgramClosedAReminderArrivesOnceWithTheIconAndAClick)
{
    startAgent();
    scheduleAndClose({reminder(QStringLiteral("TASK-1"), QStringLiteral("Water the plants"),
                               QDateTime::currentDateTime().addSecs(1))});

    // Must hold before first() below, which needs a list that is not empty.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.calls.size() == 1; }, 20000));
    const auto call = server.calls.first();
    EXPECT_EQ(call.appName, "Velbin");
    EXPECT_EQ(call.appIcon, "com.velbin.Velbin");
    EXPECT_EQ(call.summary, "Water the plants");
    // The notification specification makes urgency a byte, hence uchar, and 2 is its critical
    // level.
    EXPECT_EQ(call.hints.value("urgency").value<uchar>(), 2);
    // Actions come as pairs of key and label, so a single action already gives two entries, with
    // the key first.
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), "default");

    passAMarker();
    EXPECT_EQ(callsTitled(QStringLiteral("Water the plants")), 1);
    // The reminder and the marker, nothing else.
    EXPECT_EQ(server.calls.size(), 2);
}

TEST_F(ReminderAgentTest, withTheProgramOpenAReminderArrivesOnceInAll)
{
    startAgent();
    // The program's own centre on the same bus, as the running program has it.
    SystemNotificationCenter::Options options;
    options.connection = client;
    NotificationManager program(std::make_shared<SystemNotificationCenter>(options), QTimeZone::systemTimeZone());
    program.scheduleNotification(QStringLiteral("Call Ada"), std::nullopt,
                                 Date::fromQDateTime(QDateTime::currentDateTime().addSecs(1)), QStringLiteral("TASK-2"),
                                 InterruptionLevel::timeSensitive);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return callsTitled(QStringLiteral("Call Ada")) == 1; }, 20000));
    // Actions tell the two senders apart here: this centre was given no programPath, which the
    // last test sets to get its click.
    EXPECT_FALSE(server.calls.first().actions.isEmpty()) << "the agent sends it, not the program";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return program.center->pendingNotificationRequests().isEmpty(); }))
        << "the program sees that it was sent";

    passAMarker();
    EXPECT_EQ(callsTitled(QStringLiteral("Call Ada")), 1);
}

TEST_F(ReminderAgentTest, aReminderAddedWhileTheAgentSleepsFiresAtItsTime)
{
    startAgent();
    const QDateTime inAnHour = QDateTime::currentDateTime().addSecs(3600);
    scheduleAndClose({reminder(QStringLiteral("LATER"), QStringLiteral("Later"), inAnHour)});
    // The agent now sleeps for its longest wait, a minute, unless told of the next change.
    SystemNotificationCenter::Options options;
    // The file path keeps its default. The LATER request, written through pendingFile(), is still
    // found in this centre below, so both use one file.
    options.connection = client;
    NotificationManager program(std::make_shared<SystemNotificationCenter>(options), QTimeZone::systemTimeZone());
    const QDateTime soon = QDateTime::currentDateTime().addSecs(2);
    program.scheduleNotification(QStringLiteral("Soon"), std::nullopt, Date::fromQDateTime(soon),
                                 QStringLiteral("SOON"), InterruptionLevel::active);

    // The reminder is due after two seconds and the wait ends after twenty. An agent that slept on
    // for its full minute would usually come too late, so this passes when the change wakes it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return callsTitled(QStringLiteral("Soon")) == 1; }, 20000));
    EXPECT_EQ(server.calls.size(), 1);
    const auto pending = program.center->pendingNotificationRequests();
    ASSERT_EQ(pending.size(), 1) << "the reminder of later stays";
    EXPECT_EQ(pending.first().identifier, "LATER");
}

TEST_F(ReminderAgentTest, aReminderMissedWhileNothingRanIsSentOnceAcrossRestartsOfTheAgent)
{
    const QDateTime moment = QDateTime::currentDateTime().addSecs(1);
    scheduleAndClose({reminder(QStringLiteral("MISSED"), QStringLiteral("Missed"), moment)});
    // Lets the due time pass by a full second with no agent running, so that the reminder is truly
    // overdue when startAgent comes.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QDateTime::currentDateTime() > moment.addSecs(1); }));

    startAgent();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return callsTitled(QStringLiteral("Missed")) == 1; }, 20000));
    // The new agent reads the same file, so a reminder that was sent but not taken off would go
    // out again before the marker.
    stopAgent();
    startAgent();
    passAMarker();
    EXPECT_EQ(callsTitled(QStringLiteral("Missed")), 1);

    // Nor does the program send it again when it starts.
    SystemNotificationCenter::Options options;
    options.connection = client;
    // Has to come before the centre is made and the next marker is written; otherwise the agent
    // could send that marker and nothing would be learned about the program.
    stopAgent();
    SystemNotificationCenter program(options);
    // Needs a title of its own, because the count for "Marker" is already 1. The centre has to
    // pick this request up from the file, as another scheduler wrote it.
    scheduleAndClose({reminder(QStringLiteral("MARKER-2"), QStringLiteral("Marker 2"),
                               QDateTime::currentDateTime().addSecs(1))});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return callsTitled(QStringLiteral("Marker 2")) == 1; }, 20000));
    EXPECT_EQ(callsTitled(QStringLiteral("Missed")), 1);
}

TEST_F(ReminderAgentTest, aSecondAgentLeavesTheFirstOneSending)
{
    startAgent();
    QProcess second;
    second.setProcessEnvironment(agentEnvironment());
    second.start(QStringLiteral(VELBIN_REMINDER_AGENT), QStringList());
    // The second agent has to end by itself with code 0 while the first still holds the name.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(ReminderAgent::isRunning(client));
    // Holding the name is not enough: the first agent must still deliver.
    passAMarker();
}

TEST_F(ReminderAgentTest, anAgentStartedForAUserWhoNeverRanTheProgramLeaves)
{
    const QString dataFolder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velbin");
    // SetUp made this folder, so it is taken away again to look like a user who never ran the
    // program.
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());
    // Not started through startAgent, which would wait for a name that this agent is expected not
    // to keep.
    QProcess agentAtLogin;
    agentAtLogin.setProcessEnvironment(agentEnvironment());
    agentAtLogin.start(QStringLiteral(VELBIN_REMINDER_AGENT), QStringList());
    ASSERT_TRUE(agentAtLogin.waitForFinished(20000));
    EXPECT_EQ(agentAtLogin.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(dataFolder)) << "no data folder made for a user without reminders";
}

TEST_F(ReminderAgentTest, aClickOnTheReminderOpensTheProgramAtTheTask)
{
    // The running program: a later start hands it its link.
    SingleInstance running(SingleInstance::socketPathIn(runtime.path(), QDir::tempPath()));
    ASSERT_TRUE(running.start({}));
    // Set up before the click, because a spy records only signals sent after it was made.
    QSignalSpy activated(&running, &SingleInstance::activated);

    startAgent();
    // The space and the ampersand have a meaning or need escaping in a URL, so the id must come
    // through the link unchanged.
    scheduleAndClose({reminder(QStringLiteral("TASK 3&x"), QStringLiteral("Pay rent"),
                               QDateTime::currentDateTime().addSecs(1))});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.calls.size() == 1; }, 20000));

    // The service tells of the click on notification 1.
    QDBusMessage click = QDBusMessage::createSignal(QString::fromLatin1(FreedesktopNotifications::objectPath),
                                                    QString::fromLatin1(FreedesktopNotifications::serviceName),
                                                    QStringLiteral("ActionInvoked"));
    // The signal carries an unsigned id and the action's key. A plain 1 would be sent as a signed
    // number and give the message another signature.
    click << 1u << QStringLiteral("default");
    ASSERT_TRUE(serverConnection.send(click));

    // The wait is long because a whole program has to start and reach the running instance first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return activated.size() == 1; }, 60000))
        << "the program was not started with the task's link";
    const auto urls = activated.first().first().value<QList<QUrl>>();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(TaskLink::taskID(urls.first()), QStringLiteral("TASK 3&x"));
}

// Without the agent the program sends its reminders itself: the same
// notification, with the click that opens the program at the task.
TEST_F(ReminderAgentTest, theProgramsOwnReminderOffersTheSameClick)
{
    SingleInstance running(SingleInstance::socketPathIn(runtime.path(), QDir::tempPath()));
    ASSERT_TRUE(running.start({}));
    QSignalSpy activated(&running, &SingleInstance::activated);
    // The program a click starts finds this test's running instance.
    struct Restore {
        const char* name;
        QByteArray value = qgetenv(name);
        ~Restore() { qputenv(name, value); }
    } restoreRuntime{"XDG_RUNTIME_DIR"}, restoreBus{"DBUS_SESSION_BUS_ADDRESS"};
    // Here the click starts the program from the test process itself, not from an agent, so the
    // test's own environment has to lead to the runtime folder and the bus.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());

    SystemNotificationCenter::Options options;
    options.connection = client;
    options.filePath = pendingFile();
    // The program that a click is to start.
    options.programPath = QStringLiteral(VELBIN_PROGRAM);
    SystemNotificationCenter center(options);
    NotificationRequest request = reminder(QStringLiteral("TASK 4"), QStringLiteral("Water plants"),
                                           QDateTime::currentDateTime().addSecs(1));
    request.content.body = QStringLiteral("Today, 12:00.");
    // No agent runs in this test, so this centre has to send the reminder itself and must stay
    // alive until the click has been handled.
    center.add(request);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.calls.size() == 1; }, 20000));
    EXPECT_EQ(server.calls.first().summary, QStringLiteral("Water plants"));
    EXPECT_EQ(server.calls.first().body, QStringLiteral("Today, 12:00."));
    // value(0) gives an empty string when there are no actions, so a missing click fails the
    // comparison without reading past the end.
    EXPECT_EQ(server.calls.first().actions.value(0), QString::fromLatin1(FreedesktopNotifications::defaultAction));

    QDBusMessage click = QDBusMessage::createSignal(QString::fromLatin1(FreedesktopNotifications::objectPath),
                                                    QString::fromLatin1(FreedesktopNotifications::serviceName),
                                                    QStringLiteral("ActionInvoked"));
    click << 1u << QStringLiteral("default");
    ASSERT_TRUE(serverConnection.send(click));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return activated.size() == 1; }, 60000))
        << "the program was not started with the task's link";
    const auto urls = activated.first().first().value<QList<QUrl>>();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(TaskLink::taskID(urls.first()), QStringLiteral("TASK 4"));
}

} // namespace
