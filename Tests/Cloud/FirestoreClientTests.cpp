#include "Data/Cloud/FirestoreClient.h"
#include "Support/Cloud/RecordingCloud.h"

#include "Arch/Dependencies.h"
#include "Arch/Issue.h"
#include "Platform/AppPaths.h"
#include "Platform/Settings/TypedSettings.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TaskDo task(const QString& id, const QString& title)
{
    // The fixed creation date lets two tasks built from the same arguments compare equal, as the
    // last check of saved tasks needs.
    return TaskDo(TaskDo::Arguments{.creationDate = Date(0), .id = id, .projectID = "inbox", .sectionID = "inbox", .title = title});
}

// What the task throws. (QCoro::waitFor never returns when a task throws.)
std::exception_ptr errorOf(QCoro::Task<> task)
{
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        // Reached after a throw as well as a normal return, so the wait below ends either way.
        done = true;
    };
    // The coroutine reads its captures through the lambda object, so the lambda needs a name that
    // outlives the call.
    auto running = run();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done; }));
    return error;
}

TEST(FirestoreClient, theTestValueReportsEveryCallAndWritesNothing)
{
    const auto client = arch::dependency<FirestoreClientProvider>();
    TypedSettings::instance().setValue("cloudSync", true);
    arch::IssueCapture issues;
    EXPECT_EQ(errorOf(client->taskClient->saveTask(task("A", "Title"))), nullptr);
    EXPECT_EQ(errorOf(client->taskClient->deleteTask("A")), nullptr);
    EXPECT_EQ(errorOf(client->petClient->savePetStore(PetStore())), nullptr);
    // One message per call; this count is the only check that covers the delete.
    EXPECT_EQ(issues.messages().size(), 3);
    EXPECT_TRUE(issues.contains("firestoreClient.taskClient.saveTask"));
    EXPECT_TRUE(issues.contains("firestoreClient.petClient.savePetStore"));
    EXPECT_TRUE(QDir(AppPaths::applicationSupport()).isEmpty());
}

TEST(FirestoreClient, theTestClientRecordsCallsInOrderAndThrowsQueuedErrors)
{
    const TestSupport::RecordingCloud cloud;
    auto* recording = RecordingTaskFirestoreClient::current();
    ASSERT_EQ(recording, cloud.task);
    const auto client = arch::dependency<FirestoreClientProvider>();

    recording->failNextSave(std::make_exception_ptr(TaskFirestoreClientError()));
    try {
        // Rethrown so that the catch below can check the error's type; a null result falls through
        // to the failure.
        if (auto error = errorOf(client->taskClient->saveTask(task("A", "First"))))
            std::rethrow_exception(error);
        ADD_FAILURE() << "the queued error was not thrown";
    } catch (const TaskFirestoreClientError& error) {
        EXPECT_EQ(error.description(), "No recovery code found");
        EXPECT_EQ(error.errorCase(), TaskFirestoreClientError::error);
    }
    std::unique_ptr<QThread> worker(QThread::create([&] { QCoro::waitFor(client->taskClient->deleteTask("B")); }));
    worker->start();
    // Joining before the next save fixes the order as save, remove, save.
    worker->wait();
    EXPECT_EQ(errorOf(client->taskClient->saveTask(task("A", "Second"))), nullptr);

    using Kind = RecordingTaskFirestoreClient::Call::Kind;
    const auto calls = recording->calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].kind, Kind::save);
    // A failed save is still logged: three calls here, but only "Second" among the saved tasks.
    EXPECT_TRUE(calls[0].failed);
    EXPECT_EQ(calls[1].kind, Kind::remove);
    EXPECT_EQ(calls[1].id, "B");
    EXPECT_EQ(calls[2].task.title, "Second");
    ASSERT_EQ(recording->savedTasks().size(), 1);
    EXPECT_EQ(recording->savedTasks().first(), task("A", "Second"));
    EXPECT_EQ(recording->deletedIDs(), QStringList{"B"});
}

} // namespace
