/*
 * Tests the day summary from the choice of days, through the prompt and the HTTP request, to the
 * shared value and the cloud copy. The fixture supplies events and tasks from maps, a fixed clock,
 * an in-memory keychain, a loopback chat server and a recording cloud. A test changes the
 * fixture's fields first and then calls manager(), which builds a new GPTManager from them.
 * Results are read back from the server's recorded requests, the published value and the cloud.
 */
#include "FakeChatServer.h"

#include "Data/Cases/StoreTestSupport.h"

#include "DaySummary/Assistant/ChatCompletionClient.h"
#include "DaySummary/Assistant/GPTManager.h"
#include "Models/DateFormats.h"
#include "Models/SharedKeys.h"
#include "Platform/Settings/TypedSettings.h"
#include "Support/Cloud/RecordingCloud.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>

using StoreTest::wait;

namespace {

const QTimeZone newYork("America/New_York");

// Builds the instant for a New York wall clock time, so the expectations don't depend on the time
// zone of the machine running the tests.
Date local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), newYork));
}

// Tuesday 15 December 2026, 09:30 in New York.
const Date now = local(2026, 12, 15, 9, 30);

// The title doubles as the id, and the end is one hour after the start even for an all-day event.
Event event(const QString& title, Date start, bool allDay = false)
{
    Event e;
    e.id = title;
    e.title = title;
    e.startDate = start;
    e.endDate = start.addingTimeInterval(3600);
    e.isAllDay = allDay;
    return e;
}

// The project id also tells a task's state here: the tests pass "completed" or "deleted" for tasks
// that must stay out of the prompt, while the default "inbox" counts as open.
TaskDo task(const QString& title, std::optional<Date> start = std::nullopt, std::optional<Date> deadline = std::nullopt,
            const QString& project = "inbox")
{
    TaskDo t;
    t.id = title;
    t.title = title;
    t.startDate = start;
    t.deadline = deadline;
    t.projectID = project;
    return t;
}

// Formats a time as the prompt is expected to show it: medium date, comma, short time, in US
// English and New York time. The locale is spelled out so that the system's own locale has no
// influence.
QString dateTime(Date date)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QDateTime at = date.toQDateTime(newYork);
    return DateFormats::mediumDate(at.date(), en) + ", " + en.toString(at.time(), QLocale::ShortFormat);
}

// The reply says "seen" is true on purpose, since the tests expect a new summary to be unseen
// whatever the model claims. The entry under "upcoming" has no emoji, so decoding must accept its
// absence.
const char* goodSummary = R"({"greeting": "Good morning", "onThisDay": "On this day in 1791 the Bill of Rights was ratified.",
    "meetings": ["Stand-up at 10"], "classes": [], "seen": true,
    "importantEvents": [{"title": "Launch", "description": "The release goes out", "emoji": "🚀"}],
    "upcoming": [{"title": "Trip", "description": "Friday's train"}]})";

class GPTManagerTest : public ::testing::Test {
protected:
    TestSupport::RecordingCloud cloud;
    FakeChatServer server;
    KeychainStore keychain = KeychainStore::inMemory();
    // Both maps are looked up by the exact Date of a day, so tests take their keys from
    // summaryDays(). A day without an entry gives an empty list.
    QMap<Date, QList<Event>> events;
    QMap<Date, QList<TaskDo>> tasks;
    // Days listed in these two lists make the matching fetch throw instead of returning a list.
    QList<Date> failingEventDays;
    QList<Date> failingTaskDays;
    int firstWeekday = 1;
    Date clock = now;
    // Reads the server's port, so it must be declared after server: members are initialised in the
    // order of their declaration.
    QUrl baseURL = server.baseURL();
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    arch::Shared<std::optional<DaySummary>> published = SharedKey::daySummary();

    // Stores a key before each test, so a test about a missing key has to remove or replace it
    // itself.
    void SetUp() override { wait(KeychainHelper(keychain).save("sk-test", "openAiKey")); }

    // Builds a manager from the fixture as it is now. The address, clock, first weekday and
    // time-out are copied, so later changes to them don't reach a manager already built. The fetch
    // functions read the maps and failing days through this when they run, so those can still
    // change.
    GPTManager manager()
    {
        GPTManager::Services s;
        // A coroutine lambda reaches its captures through the closure object, not through its own
        // frame. The stored function therefore has to outlive the task it returns, which holds
        // when a test waits for the result while the manager still exists.
        s.fetchEvents = [this](Date day) -> QCoro::Task<QList<Event>> {
            if (failingEventDays.contains(day))
                throw std::runtime_error("calendar unreadable");
            QList<Event> found = events.value(day);
            co_return found;
        };
        s.fetchTasks = [this](Date day) -> QCoro::Task<QList<TaskDo>> {
            if (failingTaskDays.contains(day))
                throw std::runtime_error("store unreadable");
            QList<TaskDo> found = tasks.value(day);
            co_return found;
        };
        s.firestoreClient = cloud.client;
        s.keychain = keychain;
        const QUrl url = baseURL;
        s.settings = [url] { return AssistantSettings{url, "gpt-4o"}; };
        const Date at = clock;
        s.now = [at] { return at; };
        s.calendar = arch::CalendarValue{newYork, QLocale(QLocale::English, QLocale::UnitedStates), firstWeekday};
        s.timeout = timeout;
        return GPTManager(std::move(s));
    }

    // Turns any failure to fetch into an empty result, so a test can compare with nullopt when
    // nothing was saved.
    std::optional<DaySummary> savedInCloud()
    {
        try {
            return wait(cloud.client->userClient->fetchDaySummary());
        } catch (...) {
            return std::nullopt;
        }
    }
};

// The range includes both today and the week start that ends it. From Sunday the 13th with weeks
// starting on Sunday, the 20th is exactly seven days off, giving 13 to 20, or 8 days. From Monday
// the 14th the 20th is only six days off, so the range runs on to the 27th, giving 14 days.
TEST_F(GPTManagerTest, SummaryDaysRunToTheFirstWeekStartAtLeastAWeekAway)
{
    struct Case {
        Date today;
        int firstWeekday;
        int days;
    };
    const Case cases[] = {
        {local(2026, 12, 13, 8), 1, 8},   // Sunday, weeks from Sunday
        {local(2026, 12, 14, 23, 59), 1, 14}, // Monday
        {local(2026, 12, 19), 1, 9},     // Saturday
        {local(2026, 12, 14), 2, 8},     // Monday, weeks from Monday
        {local(2026, 12, 15, 9, 30), 2, 14},
    };
    for (const Case& c : cases) {
        clock = c.today;
        firstWeekday = c.firstWeekday;
        const QList<Date> days = manager().summaryDays();
        SCOPED_TRACE(c.today.toString().toStdString());
        ASSERT_EQ(days.size(), c.days);
        const QDate first = c.today.toQDateTime(newYork).date();
        // Each day must be the New York midnight of the next calendar date, even when today's
        // clock reads 23:59.
        for (qsizetype i = 0; i < days.size(); ++i)
            EXPECT_EQ(days[i].toQDateTime(newYork), QDateTime(first.addDays(i), QTime(0, 0), newYork));
    }
}

// Events are given out of order and expected sorted by start, while tasks are expected in the
// order given. The holiday started at midnight, before the 09:30 clock, yet stays because it lasts
// all day; "Begun" started a minute ago and is dropped.
TEST_F(GPTManagerTest, ThePromptListsWhatIsStillToComeAndEveryOpenTask)
{
    const QList<Event> listed = {
        event("Later", now.addingTimeInterval(3600)),
        event("Holiday", local(2026, 12, 15), true),
        event("Begun", now.addingTimeInterval(-60)),
        event("Early", now.addingTimeInterval(600)),
    };
    const QList<TaskDo> open = {
        task("Plain"),
        task("Both", local(2026, 12, 16, 0, 0), local(2026, 12, 18, 17, 0)),
        task("Due", std::nullopt, local(2026, 12, 20, 12, 0)),
    };
    const QString prompt = manager().makeDaySummaryPrompt(listed, open);
    const QString eventText = "• Holiday at " + dateTime(local(2026, 12, 15)) + "\n• Early at "
                              + dateTime(now.addingTimeInterval(600)) + "\n• Later at "
                              + dateTime(now.addingTimeInterval(3600)) + "\n";
    // The three tasks cover the forms of a line: title alone, title with start and deadline, and
    // title with a deadline only.
    const QString taskText = "• Plain\n• Both at " + dateTime(local(2026, 12, 16)) + " (due "
                             + dateTime(local(2026, 12, 18, 17)) + ")\n• Due (due " + dateTime(local(2026, 12, 20, 12))
                             + ")\n";
    EXPECT_TRUE(prompt.contains(eventText)) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(taskText)) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains("Begun"));
    EXPECT_TRUE(prompt.startsWith("Today is Tuesday, " + dateTime(now) + "."));
    EXPECT_TRUE(prompt.contains("onThisDay"));

    // With nothing to list, both headings remain and are followed directly by the blank line.
    const QString empty = manager().makeDaySummaryPrompt({}, {});
    EXPECT_TRUE(empty.contains("days ahead:\n\nThese are the user's open tasks:\n\n"));
}

// Follows one whole run: fetches for several days, two of them failing in part, then a single
// request, and the same summary in the shared value and in the cloud.
TEST_F(GPTManagerTest, OneRequestOfTheGivenShapeGivesThePublishedAndSavedSummary)
{
    // This manager only supplies the days. The one that generates the summary is built from the
    // same clock and weekday, so its days match these map keys.
    const QList<Date> days = manager().summaryDays();
    events[days[0]] = {event("Stand-up", now.addingTimeInterval(1800))};
    events[days[3]] = {event("Concert", days[3].addingTimeInterval(20 * 3600))};
    tasks[days[0]] = {task("Write report", now.addingTimeInterval(7200)), task("Done already", now, {}, "completed")};
    tasks[days[1]] = {task("In the bin", now, {}, "deleted")};
    // The two failures differ in effect. When a day's events can't be read, its tasks are not
    // listed either, whereas a day whose tasks can't be read keeps its events.
    failingEventDays = {days[2]};
    tasks[days[2]] = {task("Never asked for")};
    failingTaskDays = {days[4]};
    events[days[4]] = {event("Still listed", days[4].addingTimeInterval(9 * 3600))};
    server.replyContent(goodSummary);

    // A failed fetch doesn't end the run: its message goes to standard output, and the request is
    // still sent with what the other days gave.
    testing::internal::CaptureStdout();
    wait(manager().generateDaySummary());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("calendar unreadable"), std::string::npos);
    EXPECT_NE(printed.find("store unreadable"), std::string::npos);

    const QList<FakeChatServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const FakeChatServer::Request& request = requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.authorization, "Bearer sk-test");
    EXPECT_EQ(request.contentType, "application/json");
    const QJsonObject body = request.json();
    // QJsonObject returns its keys sorted, so this compares the full set and fails if a further
    // field is ever sent.
    EXPECT_EQ(body.keys(), QStringList({"messages", "model"}));
    EXPECT_EQ(body.value("model").toString(), "gpt-4o");
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toObject().keys(), QStringList({"content", "role"}));
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "user");
    const QString prompt = messages[0].toObject().value("content").toString();
    for (const char* listed : {"Stand-up", "Concert", "Write report", "Still listed"})
        EXPECT_TRUE(prompt.contains(listed)) << listed;
    for (const char* left : {"Done already", "In the bin", "Never asked for"})
        EXPECT_FALSE(prompt.contains(left)) << left;

    // Stops the test if nothing was published, because the next line dereferences the optional.
    ASSERT_TRUE(published.value());
    const DaySummary summary = *published.value();
    // The reply carried "seen": true, so this shows that the model's value is not taken over.
    EXPECT_FALSE(summary.seen);
    EXPECT_EQ(summary.greeting, QString("Good morning"));
    EXPECT_EQ(summary.meetings, QStringList{"Stand-up at 10"});
    EXPECT_EQ(summary.importantEvents->first().emoji, QString("🚀"));
    EXPECT_EQ(summary.userID, "");
    EXPECT_FALSE(summary.id.isEmpty());
    EXPECT_FALSE(summary.isEncrypted);
    // Compares the whole summary, including its generated id, so the saved and the published one
    // must be the same and not two built from one reply.
    EXPECT_EQ(savedInCloud(), summary);
}

// Each reply the service may give, and what the request makes of it.
TEST_F(GPTManagerTest, EveryFixtureReplyEndsAsItShould)
{
    // The possible outcomes, spread over a returned summary and two exception types. A status of 0
    // in a case means that no particular status is expected.
    enum class Ends { summary, noResult, jsonParsing, invalidReply, http, timeout };
    struct Case {
        const char* name;
        std::function<void(FakeChatServer&)> answer;
        Ends ends;
        int status = 0;
    };
    // The first helper wraps text in a valid completion, so a fault lies in what the model wrote.
    // The second sets the entire body, so a fault lies in the service's reply. Both keep bare
    // pointers, so the text must live until the case has run: literals do, and overlong is
    // declared outside the loop for the same reason.
    auto content = [](const char* text) { return [text](FakeChatServer& s) { s.replyContent(text); }; };
    auto raw = [](int status, const char* body) { return [status, body](FakeChatServer& s) { s.reply(status, body); }; };
    // The JSON inside the fence is the good summary, so this case shows that fences are not
    // stripped and lead to a parsing error.
    const QString fenced = QStringLiteral("```json\n%1\n```").arg(goodSummary);
    const std::string fencedText = fenced.toStdString();
    // Well-formed, but longer than any reply is read.
    const std::string overlong = R"({"choices": [{"message": {"content": ")"
        + std::string(size_t(ChatCompletionClient::maxReplyBytes), 'x') + R"("}}]})";
    const Case cases[] = {
        {"good", content(goodSummary), Ends::summary},
        {"only onThisDay", content(R"({"onThisDay": "Quiet."})"), Ends::summary},
        {"no choices", raw(200, R"({"choices": []})"), Ends::noResult},
        {"no content", raw(200, R"({"choices": [{"message": {"role": "assistant", "content": null}}]})"), Ends::noResult},
        {"code fences", [fencedText](FakeChatServer& s) { s.replyContent(QString::fromStdString(fencedText)); },
         Ends::jsonParsing},
        {"truncated", content(R"({"greeting": "Hi", "onThisDay": "On this day in 17)"), Ends::jsonParsing},
        {"content not JSON", content("Here is your summary: a calm day."), Ends::jsonParsing},
        {"wrong shape", content(R"({"summary": "A calm day", "meetings": "none"})"), Ends::jsonParsing},
        {"a list for an object", content(R"([{"onThisDay": "x"}])"), Ends::jsonParsing},
        {"reply not JSON", raw(200, "<html>gateway</html>"), Ends::invalidReply},
        {"reply cut off", raw(200, R"({"choices": [{"message": {"content": "{\"onThisDay)"), Ends::invalidReply},
        {"bad key", raw(401, R"({"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}})"),
         Ends::http, 401},
        {"rate limited", raw(429, R"({"error": {"message": "Rate limit reached"}})"), Ends::http, 429},
        {"server error", raw(500, ""), Ends::http, 500},
        {"reply too long", raw(200, overlong.c_str()), Ends::invalidReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer(server);
        const GPTManager gpt = manager();
        testing::internal::CaptureStdout();
        // Where the fault lies decides the exception. GPTManagerError stands for a completion that
        // arrived intact but held no content or no readable summary, ChatCompletionError for a bad
        // status or a body that is no usable completion. Returning normally is right for the
        // summary cases alone.
        try {
            const DaySummary summary = wait(gpt.requestDaySummary("the prompt"));
            EXPECT_EQ(c.ends, Ends::summary);
            EXPECT_FALSE(summary.seen);
        } catch (const GPTManagerError& error) {
            EXPECT_EQ(error.errorCase() == GPTManagerError::noResult ? Ends::noResult : Ends::jsonParsing, c.ends);
        } catch (const ChatCompletionError& error) {
            EXPECT_EQ(error.kind() == ChatCompletionError::Kind::http ? Ends::http : Ends::invalidReply, c.ends);
            // Without an expected status the value is compared with itself, which leaves it
            // unchecked.
            EXPECT_EQ(error.status(), c.status ? c.status : error.status());
        }
        // Placed after the handlers so that it runs whichever way the call ended. GoogleTest
        // allows one capture of standard output at a time, so each pass must end its own before
        // the next begins.
        const std::string printed = testing::internal::GetCapturedStdout();
        // The reply's texts never reach the output.
        EXPECT_EQ(printed.find("calm day"), std::string::npos);
        // This text occurs in the good summary and in the truncated one, so it covers content that
        // parsed as well as content that failed.
        EXPECT_EQ(printed.find("On this day"), std::string::npos);
    }
}

// The error status must reach the caller as an exception, with both the shared value and the cloud
// still empty afterwards.
TEST_F(GPTManagerTest, AFailedRequestPublishesAndSavesNothing)
{
    server.reply(503, R"({"error": {"message": "Overloaded"}})");
    EXPECT_THROW(wait(manager().generateDaySummary()), ChatCompletionError);
    EXPECT_EQ(published.value(), std::nullopt);
    EXPECT_EQ(savedInCloud(), std::nullopt);
}

TEST_F(GPTManagerTest, ASlowServiceEndsInATimeOut)
{
    // Has to be set before manager() copies it. The server holds its answer until the fixture is
    // destroyed, so the request can end only through this limit, and the test takes about 300 ms
    // instead of a minute.
    timeout = std::chrono::milliseconds(300);
    server.replySlowly();
    try {
        wait(manager().requestDaySummary("the prompt"));
        ADD_FAILURE() << "no time-out";
    } catch (const ChatCompletionError& error) {
        EXPECT_EQ(error.kind(), ChatCompletionError::Kind::timeout);
    }
}

// Covers a key that is absent and one made of blanks; both must end as noApiKey before anything is
// sent.
TEST_F(GPTManagerTest, WithoutAKeyNothingLeavesTheMachine)
{
    for (const QString& stored : {QString(), QStringLiteral("  ")}) {
        // The null string stands for having no entry, so the key saved by SetUp is deleted. The
        // blank string is not null and is stored as it is.
        if (stored.isNull())
            wait(KeychainHelper(keychain).deletePassword("openAiKey"));
        else
            wait(KeychainHelper(keychain).save(stored, "openAiKey"));
        // A good reply is ready, so a request sent by mistake would succeed and be noticed instead
        // of failing for another reason.
        server.replyContent(goodSummary);
        try {
            wait(manager().generateDaySummary());
            ADD_FAILURE() << "generated without a key";
        } catch (const KeychainHelper::KeychainError& error) {
            EXPECT_EQ(error.kind(), KeychainHelper::KeychainError::Kind::noApiKey);
        }
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(published.value(), std::nullopt);
    }
}

TEST_F(GPTManagerTest, TheKeyNeverTravelsInClearToAnotherMachine)
{
    // Each address is refused for a different reason: plain http to a host other than this
    // machine, a scheme other than http or https, a user and password in the address, and no
    // scheme or host.
    for (const char* url : {"http://192.0.2.1/v1", "ftp://127.0.0.1/v1", "https://user:pw@api.example.com/v1", "relative"}) {
        SCOPED_TRACE(url);
        baseURL = QUrl(url);
        try {
            wait(manager().requestDaySummary("the prompt"));
            ADD_FAILURE() << "sent";
        } catch (const ChatCompletionError& error) {
            EXPECT_EQ(error.kind(), ChatCompletionError::Kind::unsafeEndpoint);
        }
    }
    const AssistantSettings remote{QUrl("https://api.example.com/v1"), "m"};
    // Plain http is accepted for localhost. The trailing slash must not lead to a double one when
    // the path is added.
    const AssistantSettings ownMachine{QUrl("http://localhost:11434/v1/"), "m"};
    EXPECT_TRUE(remote.isSafe());
    EXPECT_TRUE(ownMachine.isSafe());
    EXPECT_EQ(ownMachine.completionsURL(), QUrl("http://localhost:11434/v1/chat/completions"));
}

// The request succeeds and the save fails, so the new summary must not show up in the shared value
// without a cloud copy. The earlier summary has its own text, so replacing or clearing it would be
// noticed.
TEST_F(GPTManagerTest, AFailedCloudSaveLeavesTheSharedSummaryAsItWas)
{
    DaySummary before;
    before.onThisDay = "yesterday's";
    published.set(before);
    server.replyContent(goodSummary);
    cloud.documents->failNext("daySummaries", std::make_exception_ptr(std::runtime_error("No recovery code found")));
    EXPECT_THROW(wait(manager().generateDaySummary()), std::runtime_error);
    EXPECT_EQ(published.value(), before);
    // The one request shows that the run got as far as the save and did not fail earlier.
    EXPECT_EQ(server.requests().size(), 1);
}

// The defaults are read first, because the values stored next take their place. Calling current()
// again is what picks them up; the settings object read earlier is a copy.
TEST(AssistantSettings, StoredValuesOverTheDefaults)
{
    AssistantSettings settings = AssistantSettings::current();
    EXPECT_EQ(settings.baseURL, QUrl("https://api.openai.com/v1"));
    EXPECT_EQ(settings.model, "gpt-4o");
    TypedSettings::instance().setValue(AssistantSettings::baseURLKey(), QStringLiteral("http://127.0.0.1:11434/v1"));
    TypedSettings::instance().setValue(AssistantSettings::modelKey(), QStringLiteral("llama3"));
    settings = AssistantSettings::current();
    EXPECT_EQ(settings.baseURL, QUrl("http://127.0.0.1:11434/v1"));
    EXPECT_EQ(settings.model, "llama3");
}

} // namespace
