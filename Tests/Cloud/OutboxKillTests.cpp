// A write queued while the cloud cannot be reached survives the kill of the
// process that queued it and is sent at the next start.
#include "CloudTestSupport.h"

#include "Support/RecordingNotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

using namespace CloudTest;

namespace {

TEST(OutboxKill, writesQueuedOfflineSurviveAKilledProcessAndAreSentInOrderAtTheNextStart)
{
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    ASSERT_TRUE(emulator.server->start(0));
    const QString token = emulator.account("alice");
    const QString path = TestSupport::testRoot() + QStringLiteral("/killed.sqlite");

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 1 on loopback refuses every connection: the writes stay in the outbox.
    writer.start(QStringLiteral(VELBIN_OUTBOX_WRITER),
                 {path, QStringLiteral("http://127.0.0.1:1"), emulator.server->options().projectId, "alice", token});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray output;
    while (!output.contains("queued\n") && writer.waitForReadyRead(30000))
        output += writer.readAllStandardOutput();
    ASSERT_TRUE(output.contains("queued\n"));
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished());
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(emulator.storedFields("petStores", "PET-1"), QByteArray()) << "nothing reached the server";

    // The next start, with the server reachable.
    Device app(path, emulator.config());
    app.signInAs("alice", token, "code");
    EXPECT_EQ(await(app.store->pendingCount()), 4) << "PET-1's second write waits in its first one's row";
    ASSERT_TRUE(await(app.store->flush()));
    const auto coins = [&](const char* id) {
        const QJsonObject fields = QJsonDocument::fromJson(emulator.storedFields("petStores", id)).object();
        return fields["userCoins"].toObject()["integerValue"].toString();
    };
    EXPECT_EQ(coins("PET-1"), "8") << "the later write of the same document last";
    EXPECT_TRUE(emulator.storedFields("petStores", "PET-2").isEmpty()) << "saved, then deleted";
    EXPECT_EQ(coins("PET-3"), "7");
    EXPECT_EQ(await(app.store->pendingCount()), 0);
}

} // namespace
