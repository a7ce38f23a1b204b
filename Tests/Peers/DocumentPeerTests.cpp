// The official document client and our task client meet over the emulator:
// a task document written by one is read, field by field, by the other.
#include "PeerRunner.h"

#include "Cloud/CloudTestSupport.h"
#include "Models/SharedKeys.h"

#include <gtest/gtest.h>

using namespace CloudTest;

namespace {

class DocumentPeer : public ::testing::Test {
protected:
    Emulator emulator;
    // Set after emulator, because members are initialised in the order they are declared and
    // account() is called on it.
    QString token = emulator.account("peer");
    QProcessEnvironment environment;

    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is then not run, so a machine without
        // the clients skips instead of failing.
        if (const auto why = Peers::prepare())
            GTEST_SKIP() << "peer check skipped: " << why->toStdString();
        ASSERT_TRUE(emulator.server->start(0));
        SharedKey::cloudSync().set(true);
        // The address is read only after the server has started; node learns it from this
        // variable.
        environment.insert("FIRESTORE_EMULATOR_HOST", emulator.server->hostAndPort());
        environment.insert("GCLOUD_PROJECT", emulator.server->options().projectId);
    }

    // Passes the same token, user id and code that signInAs gets, so both clients act as one user.
    Peers::Result node(const QString& mode, const QString& id)
    {
        return Peers::run("task-document.mjs", {mode, token, "peer", id, "peer code"}, environment);
    }
};

TEST_F(DocumentPeer, theNodeClientReadsOurTaskDocumentAndWeReadItsOwn)
{
    Device app(TestSupport::testRoot() + QStringLiteral("/app.sqlite"), emulator.config());
    app.signInAs("peer", token, "peer code");
    await(app.taskDB().addTask("OURS", task("OURS", "Ours", "Our notes"), "inbox", false));
    // The task has to be in the emulator before node looks for it.
    ASSERT_TRUE(await(app.store->flush()));
    const Peers::Result read = node("read", "OURS");
    ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
    EXPECT_TRUE(read.json().value("ok").toBool()) << read.output.toStdString();
    // The offset turns the app's seconds into Unix seconds, and 1000 turns those into
    // milliseconds. The .5 checks that fractions of a second survive.
    EXPECT_EQ(read.json().value("startMillis").toDouble(), (800003600.5 + Date::unixEpochOffset) * 1000);

    const Peers::Result write = node("write", "NODE");
    ASSERT_TRUE(write.json().value("ok").toBool()) << write.output.toStdString() << write.errors.toStdString();
    // A second device with its own database file, so NODE can reach it only through the sync.
    Device reader(TestSupport::testRoot() + QStringLiteral("/reader.sqlite"), emulator.config());
    reader.signInAs("peer", token, "peer code");
    await(reader.tasks->syncTasks());
    const auto stored = await(reader.database->fetchTask("NODE"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "Title from Node");
    EXPECT_EQ(stored->notes, "Notes from Node");
    EXPECT_EQ(stored->coins, 3);
    EXPECT_EQ(stored->index, 7);
    EXPECT_TRUE(stored->startDateIncludesTime);
    EXPECT_EQ(stored->recurrence, Recurrence(RecurrenceType::weekly, 2, {"Monday"}));
    EXPECT_EQ(stored->creationDate, Date::fromUnix(1767323045.678));
}

} // namespace
