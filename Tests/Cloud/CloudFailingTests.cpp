// A cloud that keeps failing is shown, and for as long as it fails: through
// the fault proxy answering 503 in front of the emulator, with short retries.
#include "CloudTestSupport.h"

#include "Components/Warning/WarningBanner.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Cloud/CloudWarning.h"
#include "Models/SharedKeys.h"
#include "Support/FaultProxy.h"
#include "Support/RecordingNotificationCenter.h"

#include "Arch/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace CloudTest;
using TestSupport::Fault;
using TestSupport::FaultProxy;
using TestSupport::FaultRule;

namespace {

class CloudFailing : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    std::unique_ptr<FaultProxy> proxy;
    QString token;
    std::unique_ptr<Device> app;

    void SetUp() override
    {
        SharedKey::cloudSync().set(true);
        SharedKey::lastingWarning().set(std::nullopt);
        SharedKey::warning().set(std::nullopt);
        token = emulator.account("alice");
        ASSERT_TRUE(emulator.server->start(0));
        proxy = std::make_unique<FaultProxy>("127.0.0.1", emulator.server->port());
        ASSERT_TRUE(proxy->start(0));
        cloud::CloudConfig config = emulator.config();
        config.baseUrl = proxy->baseUrl();
        app = std::make_unique<Device>(TestSupport::testRoot() + QStringLiteral("/failing.sqlite"), config);
        app->signInAs("alice", token, "code");
        // What the program itself does with failures, not the recording of the fixture.
        reportCloudWriteFailures(*app->store);
    }
    void TearDown() override
    {
        proxy->clearRules();
        app->store->resume();
        await(app->store->flush());
        app.reset();
        proxy->stop();
        SharedKey::lastingWarning().set(std::nullopt);
    }

    int refusals() const { return proxy->counts().answered503(); }
    // The title the cloud holds for the task (decrypted).
    QString cloudTitle(const QString& id)
    {
        for (const TaskDo& task : await(app->tasks->fetchTasks()))
            if (task.id == id)
                return task.title;
        return QString();
    }
};

// The user edits the same task after every failed send, so each edit takes
// the place of the row that failed: the failures still add up to the
// warning, which stays (past the timed banner's life and over another
// warning's) while the cloud keeps failing and goes once a write gets through.
TEST_F(CloudFailing, editsThatKeepReplacingAFailingWriteStillBringTheWarningAndItStaysWhileTheCloudFails)
{
    QWidget window;
    window.resize(600, 400);
    WarningBanner banner(&window);
    window.show();

    TaskDo edited = task("T", "first");
    await(app->taskDB().addTask("T", edited, "inbox", false));
    ASSERT_TRUE(await(app->store->flush()));

    proxy->setRules({FaultRule::always(Fault::answer(503))});
    const int attempts = app->store->config().warnAfterAttempts;
    int edits = 0;
    // After each edit one more refused request (a send, or the read a send of a
    // versioned write may need first): the next edit replaces a row that failed.
    for (; edits < 6 * attempts && !SharedKey::lastingWarning().value(); ++edits) {
        const int before = refusals();
        edited.title = QStringLiteral("edit %1").arg(edits);
        await(app->taskDB().updateTask(edited));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return refusals() > before; }));
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::lastingWarning().value().has_value(); }))
        << "no warning after " << edits << " edits, each after a refused send";
    // Counted from zero at each edit, the warning would wait for the edits to stop.
    const auto rowsText = [&] {
        QStringList text;
        for (const cloud::OutboxEntry& row : await(app->store->outbox()->entries()))
            text << QStringLiteral("%1:%2:%3").arg(row.sequence).arg(QString::fromLatin1(cloud::kindName(row.kind))).arg(row.attempts);
        return text.join(u' ').toStdString();
    };
    EXPECT_LE(edits, 3 * attempts) << "the failures of the document were not counted across its rows; rows "
                                   << rowsText() << ", refusals " << refusals();
    EXPECT_EQ(*SharedKey::lastingWarning().value(), cloudFailingWarning());
    EXPECT_EQ(await(app->store->pendingCount()), 1) << "the edits share one row";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return banner.shownWarning() == cloudFailingWarning(); }));

    // Another warning comes and goes on its own timer; the cloud still fails, so the warning is back.
    const auto clock = std::make_shared<arch::TestClock>();
    showWarning(LocalizedText("Something else"), std::nullopt, WarningType::info, clock);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return banner.shownWarning() && banner.shownWarning()->title == LocalizedText("Something else");
    }));
    clock->advance(kWarningLifetime);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return banner.shownWarning() == cloudFailingWarning(); }));

    // Many more refusals, each of them a retry: still shown.
    const int later = refusals() + 3 * attempts;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return refusals() >= later; }, 30000));
    EXPECT_EQ(SharedKey::lastingWarning().value(), cloudFailingWarning());
    EXPECT_EQ(banner.shownWarning(), cloudFailingWarning());
    EXPECT_FALSE(SharedKey::warning().value()) << "a write that may still go is not also told as refused";

    // The cloud answers again: the last edit arrives and the warning goes.
    proxy->clearRules();
    app->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return await(app->store->pendingCount()) == 0; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::lastingWarning().value(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !banner.shownWarning(); }));
    EXPECT_EQ(cloudTitle("T"), edited.title);
}

// Counts that outlive the process: a document's failed sends are kept in its
// outbox row and carried into the row of the next edit, so a restart that
// finds the cloud still failing goes on from there rather than from zero.
TEST_F(CloudFailing, theFailuresOfADocumentAreKeptInItsRowAcrossEditsAndARestart)
{
    proxy->setRules({FaultRule::always(Fault::answer(503))});
    TaskDo edited = task("T", "first");
    await(app->taskDB().addTask("T", edited, "inbox", false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return refusals() >= 2; }));
    edited.title = QStringLiteral("second");
    await(app->taskDB().updateTask(edited));
    const QList<cloud::OutboxEntry> rows = await(app->store->outbox()->entries());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_GE(rows.first().attempts, 1) << "the edit's row took over the failed sends";

    // The next start of the program, the cloud failing still.
    const QString file = TestSupport::testRoot() + QStringLiteral("/failing.sqlite");
    app.reset();
    cloud::CloudConfig config = emulator.config();
    config.baseUrl = proxy->baseUrl();
    config.warnAfterAttempts = rows.first().attempts + 1;
    app = std::make_unique<Device>(file, config);
    app->signInAs("alice", token, "code");
    reportCloudWriteFailures(*app->store);
    const int before = refusals();
    app->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::lastingWarning().value().has_value(); }));
    // One more failure after the restart was enough (a retry may be on its way as the warning comes).
    EXPECT_LE(refusals() - before, 2);
}

} // namespace
