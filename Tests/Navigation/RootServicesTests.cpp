// The live root services over the assistant of their scope: the day summary
// the root asks for is requested over loopback HTTP and published.
#include "DaySummary/FakeChatServer.h"

#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/Sync/SyncManager.h"
#include "DaySummary/Assistant/ChatCompletionClient.h"
#include "DaySummary/Assistant/GPTManager.h"
#include "Models/SharedKeys.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"
#include "Utilities/AwaitTask.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The clock, the calendar and the test's own date comparison share this zone, so the day does not
// shift with the zone of the machine.
const QTimeZone newYork("America/New_York");

// Drives generateDaySummary from the root's services through a real GPTManager to a local chat
// server and on to the shared summary key. Each test sets that key to nullopt before it asks, so a
// value found afterwards comes from its own request.
class RootServicesDaySummaryTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud cloud;
    DataManager data = DataManager::make(false);
    FakeChatServer server;
    KeychainStore keychain = KeychainStore::inMemory();
    const Date now = Date::fromQDateTime(QDateTime(QDate(2026, 12, 15), QTime(9, 30), newYork));

    void SetUp() override { awaitTask(KeychainHelper(keychain).save("sk-test", "openAiKey")); }

    // The lambdas capture the time and the URL by value, so the manager does not reach back into
    // the fixture for them. The keychain given here shares its entries with the fixture's: a key
    // saved after the manager is made still ends up in the request header.
    std::shared_ptr<GPTManager> assistant()
    {
        GPTManager::Services s;
        const Date at = now;
        s.fetchEvents = [at](Date day) -> QCoro::Task<QList<Event>> {
            QList<Event> events;
            // Calendar dates are compared, not instants, so any moment of 15 December in New York
            // finds the event and other days get an empty list.
            if (day.toQDateTime(newYork).date() == at.toQDateTime(newYork).date()) {
                Event standUp;
                standUp.id = standUp.title = QStringLiteral("Stand-up");
                // Half an hour after the 9:30 clock: the event runs from 10:00 to 10:30.
                standUp.startDate = at.addingTimeInterval(1800);
                standUp.endDate = at.addingTimeInterval(3600);
                events.append(standUp);
            }
            co_return events;
        };
        s.fetchTasks = [](Date) -> QCoro::Task<QList<TaskDo>> { co_return QList<TaskDo>{}; };
        s.firestoreClient = cloud.client;
        s.keychain = keychain;
        const QUrl url = server.baseURL();
        s.settings = [url] { return AssistantSettings{url, "gpt-4o"}; };
        s.now = [at] { return at; };
        s.calendar = arch::CalendarValue{newYork, QLocale(QLocale::English, QLocale::UnitedStates), 1};
        return std::make_shared<GPTManager>(std::move(s));
    }

    // Kept in the fixture so that a test can signal the end of the sync on the same object that
    // the services were given.
    std::shared_ptr<SyncManager> sync = std::make_shared<SyncManager>(SyncManager::Services{});

    // The live services made in a scope whose assistant is `manager`.
    RootServices services(std::shared_ptr<GPTManager> manager)
    {
        DataManager store = data;
        // The first lambda fills the scope and the second reads the live services inside it. Made
        // outside, they would not find this store, assistant and sync.
        return arch::withDependencies(
            [store, manager, this](arch::DependencyValues& d) {
                d.set<SwiftDataProvider>(store);
                d.set<GPTManagerProvider>(manager);
                d.set<SyncManagerProvider>(sync);
            },
            [] { return RootServicesProvider::liveValue(); });
    }
};

TEST_F(RootServicesDaySummaryTest, TheSummaryIsAskedOfTheServiceOnceAndPublished)
{
    server.replyContent(R"({"greeting": "Good morning", "onThisDay": "A quiet day in 1791.", "meetings": ["Stand-up"],
                            "classes": []})");
    SharedKey::daySummary().set(std::nullopt);
    // Called outside the scope it was made in, as the root's effect calls it.
    const RootServices root = services(assistant());
    awaitTask(root.generateDaySummary());

    const QList<FakeChatServer::Request> requests = server.requests();
    // An assertion, because first() below must not be called on an empty list.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().path, "/v1/chat/completions");
    EXPECT_EQ(requests.first().authorization, "Bearer sk-test");
    // The event's title in the first message shows that the fetched events went into the prompt.
    EXPECT_TRUE(requests.first().json().value("messages").toArray().first().toObject().value("content").toString().contains(
        "Stand-up"));
    const std::optional<DaySummary> published = SharedKey::daySummary().value();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->onThisDay, "A quiet day in 1791.");
    EXPECT_EQ(published->meetings, QStringList{"Stand-up"});
}

// The service key arrives with the start-up sync: a summary asked for before
// then waits for the sync's end instead of failing for want of the key.
TEST_F(RootServicesDaySummaryTest, ASummaryAskedBeforeTheSyncBroughtTheKeyWaitsForIt)
{
    server.replyContent(R"({"greeting": "Hi", "onThisDay": "Nothing.", "meetings": [], "classes": []})");
    SharedKey::daySummary().set(std::nullopt);
    awaitTask(keychain.remove("openAiKey"));
    const RootServices root = services(assistant());
    // Kept without awaiting it: a QCoro task starts at the call, and waiting here would block,
    // since the sync ends further down.
    QCoro::Task<> asked = root.generateDaySummary();
    // The sync fetches the key, then ends.
    awaitTask(KeychainHelper(keychain).save("sk-fetched", "openAiKey"));
    // The key is already there but no request has gone out, so it is the end of the sync that
    // releases the summary.
    EXPECT_TRUE(server.requests().isEmpty());
    sync->setFinishedSwiftDataSync(true);
    awaitTask(std::move(asked));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().authorization, "Bearer sk-fetched");
    EXPECT_TRUE(SharedKey::daySummary().value());

    // After the sync, a missing key is the answer: nothing waits.
    awaitTask(keychain.remove("openAiKey"));
    // The finished flag is still set on the shared sync, so this call throws where the first one
    // waited.
    EXPECT_THROW(awaitTask(root.generateDaySummary()), KeychainHelper::KeychainError);
}

TEST_F(RootServicesDaySummaryTest, AFailingServiceIsReportedToTheRootAndPublishesNothing)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"server error", 500, R"({"error": {"message": "Overloaded"}})"},
        {"bad key", 401, R"({"error": {"message": "Incorrect API key provided"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.status, c.body);
        SharedKey::daySummary().set(std::nullopt);
        // A new assistant per case, so nothing it holds after the 500 can colour the result of the
        // 401.
        const RootServices root = services(assistant());
        EXPECT_THROW(awaitTask(root.generateDaySummary()), ChatCompletionError);
        EXPECT_EQ(SharedKey::daySummary().value(), std::nullopt);
    }
}

} // namespace
