/*
 * Exercises NotificationScheduler: it keeps requests in due order, delivers them from the event
 * loop and saves them in a JSON file that a later or a second scheduler reads. The fixture gives
 * it a file path, a clock that can jump, a time zone and a callback that collects deliveries. A
 * restart is stop() and then start() over the same file and clock, so `delivered` adds up over
 * both runs. Since delivery needs the event loop, tests wait for it, or settle for a while to show
 * that nothing comes.
 */
#include "ControllableTime.h"

#include "Platform/AppPaths.h"
#include "Notifications/NotificationScheduler.h"
#include "Support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QTimeZone newYork("America/New_York");

QDateTime at(int hour, int minute, int second, int msec = 0)
{
    // Uses one fixed day and the zone that the scheduler's options carry, so the clock, the
    // triggers and the expected wake times can be compared directly.
    return QDateTime(QDate(2026, 1, 1), QTime(hour, minute, second, msec), newYork);
}

NotificationRequest request(const QString& id, const QString& title, const QDateTime& moment)
{
    return {id, {title, std::nullopt, InterruptionLevel::timeSensitive}, NotificationTrigger::matching(moment)};
}

QStringList identifiers(const QList<NotificationRequest>& requests)
{
    QStringList ids;
    for (const auto& r : requests)
        ids << r.identifier;
    return ids;
}

// A scheduler over the pending file in the test's application-support folder,
// on a clock that starts at 08:59:59.800 and can jump.
class SchedulerTest : public ::testing::Test {
protected:
    // Set 200 ms before nine, so a request for 09:00:00 falls due almost at once in real time,
    // while one for 10:00 does not.
    ControllableTime time{at(8, 59, 59, 800)};
    QList<NotificationRequest> delivered;
    // Declared last and so destroyed first: its callback appends to `delivered`, which has to
    // outlive it.
    std::unique_ptr<NotificationScheduler> scheduler;

    QString filePath() const { return AppPaths::applicationSupport() + QStringLiteral("/pendingNotifications.json"); }

    // `maxWait` limits how long the scheduler sleeps before it looks at the clock again; a small
    // value lets a test see a clock jump soon.
    void start(std::chrono::milliseconds maxWait = std::chrono::minutes(1))
    {
        NotificationScheduler::Options options;
        options.filePath = filePath();
        options.now = time.source();
        options.timeZone = newYork;
        options.maxWait = maxWait;
        options.deliver = [this](const NotificationRequest& r) { delivered.append(r); };
        // The new scheduler is built before the old one is released, so call stop() first unless
        // two over one file are wanted.
        scheduler = std::make_unique<NotificationScheduler>(std::move(options));
    }

    // Stops the scheduler as the program would at exit.
    void stop() { scheduler.reset(); }

    // Runs for the full time, as the condition never holds. Used before checks that nothing, or
    // nothing more, was delivered.
    void settle(int ms = 100) { TestSupport::waitUntil([] { return false; }, ms); }
};

TEST_F(SchedulerTest, keepsOneRequestPerIdentifierAndRemovesByIdOrAll)
{
    start();
    scheduler->add(request("a", "First", at(12, 0, 0)));
    scheduler->add(request("b", "Second", at(10, 0, 0)));
    // Replaces the first "a" and moves it from 12:00 to 11:00, which puts it between "b" at 10:00
    // and "c" at 13:00.
    scheduler->add(request("a", "First, moved", at(11, 0, 0)));
    scheduler->add(request("c", "Third", at(13, 0, 0)));
    EXPECT_EQ(identifiers(scheduler->pending()), QStringList({"b", "a", "c"}));
    EXPECT_EQ(scheduler->pending().at(1).content.title, "First, moved");
    EXPECT_EQ(scheduler->nextWake(), at(10, 0, 0));

    // An identifier that is not pending is ignored, and the next wake moves on from 10:00 to
    // 11:00.
    scheduler->remove({"b", "unknown"});
    EXPECT_EQ(identifiers(scheduler->pending()), QStringList({"a", "c"}));
    EXPECT_EQ(scheduler->nextWake(), at(11, 0, 0));

    scheduler->removeAll();
    EXPECT_TRUE(scheduler->pending().isEmpty());
    // An invalid date-time means there is nothing to wake for.
    EXPECT_FALSE(scheduler->nextWake().isValid());
}

TEST_F(SchedulerTest, pendingRequestsSurviveARestartWithTheirContent)
{
    start();
    NotificationRequest withBody = request("a", "Call <Ada> & co", at(12, 0, 0));
    withBody.content.body = QStringLiteral("At 12:00");
    withBody.content.interruptionLevel = InterruptionLevel::passive;
    scheduler->add(withBody);
    scheduler->add(request("b", "No body", at(13, 0, 0)));
    scheduler->add(request("c", "Removed", at(14, 0, 0)));
    scheduler->remove({"c"});
    stop();

    // Qt reports the current user's access in User flags next to the Owner ones, so both are
    // listed. The exact match also rules out access for the group and others.
    EXPECT_EQ(QFile::permissions(filePath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    start();
    const auto pending = scheduler->pending();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending.at(0), withBody);
    EXPECT_EQ(pending.at(1).content.body, std::nullopt);
    EXPECT_EQ(scheduler->nextWake(), at(12, 0, 0));
}

TEST_F(SchedulerTest, aDueRequestFiresOnceThroughTheTimer)
{
    start();
    scheduler->add(request("a", "Soon", at(9, 0, 0)));
    scheduler->add(request("b", "Later", at(10, 0, 0)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !delivered.isEmpty(); }));
    // Leaves time for a second delivery of the same request, which the wait above would not
    // notice.
    settle(300);
    ASSERT_EQ(identifiers(delivered), QStringList({"a"}));
    EXPECT_GE(time.now(), at(9, 0, 0));
    EXPECT_EQ(identifiers(scheduler->pending()), QStringList({"b"}));

    // Gone from the file too: a restart does not deliver it again.
    stop();
    start();
    settle();
    EXPECT_EQ(identifiers(delivered), QStringList({"a"}));
    EXPECT_EQ(identifiers(scheduler->pending()), QStringList({"b"}));
}

TEST_F(SchedulerTest, requestsMissedWhileStoppedFireOnceAtTheNextStartInOrder)
{
    start();
    scheduler->add(request("late", "Due at ten", at(10, 0, 0)));
    scheduler->add(request("early", "Due at half past nine", at(9, 30, 0)));
    scheduler->add(request("future", "Due tomorrow", at(9, 0, 0).addDays(1)));
    stop();

    // Takes the clock from just before nine to about eleven: past 09:30 and 10:00, but well short
    // of nine the next day.
    time.jump(2 * 60 * 60 * 1000); // the program was not running until after eleven
    start();
    EXPECT_TRUE(delivered.isEmpty()) << "missed requests fire on the event loop, not in the constructor";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delivered.size() == 2; }));
    // Ordered by due time and not by the order of adding, in which "late" came first.
    EXPECT_EQ(identifiers(delivered), QStringList({"early", "late"}));
    EXPECT_EQ(identifiers(scheduler->pending()), QStringList({"future"}));

    stop();
    start();
    settle();
    EXPECT_EQ(delivered.size(), 2) << "a missed request fires only once across restarts";
}

TEST_F(SchedulerTest, aJumpOfTheWallClockIsNoticedWithinTheLongestWait)
{
    // With a wait of at most 50 ms the scheduler soon rereads the clock. Sleeping straight through
    // to ten would take a real hour, whatever the clock says after the jump.
    start(std::chrono::milliseconds(50));
    scheduler->add(request("a", "In an hour", at(10, 0, 0)));
    settle();
    EXPECT_TRUE(delivered.isEmpty());
    time.jump(60 * 60 * 1000); // e.g. the machine slept
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delivered.size() == 1; }));
    settle();
    EXPECT_EQ(delivered.size(), 1);
}

TEST_F(SchedulerTest, aRequestForAPastMomentIsAcceptedButNeverFires)
{
    start();
    scheduler->add(request("a", "Moved into the past", at(12, 0, 0)));
    // Replaces the noon request although the new moment has passed, so neither is left pending.
    scheduler->add(request("a", "Moved into the past", at(6, 0, 0)));
    // The clock already reads 08:59:59.800 and the trigger names the whole second, so this request
    // is at least 800 ms late when added.
    scheduler->add(request("b", "This very second", at(8, 59, 59)));
    EXPECT_TRUE(scheduler->pending().isEmpty());
    settle();
    EXPECT_TRUE(delivered.isEmpty());
    stop();
    // A request missed while stopped fires at the next start; one that was already past when added
    // must not be taken for such a miss.
    start();
    settle();
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(SchedulerTest, aDamagedFileStartsEmptyAndIsReplacedByTheNextSave)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList kept;
    };
    // The first content is cut off, the second is valid JSON without a list of requests. In the
    // third only "x" is dropped, for its unknown level "loud", and "y" is kept.
    const Case cases[] = {
        {"not JSON", "{\"requests\": [", {}},
        {"no list", "{\"version\": 1}", {}},
        {"one bad entry",
         "{\"version\":1,\"requests\":[{\"identifier\":\"x\",\"title\":\"X\",\"interruptionLevel\":\"loud\","
         "\"date\":\"2026-01-01\",\"time\":\"12:00:00\"},{\"identifier\":\"y\",\"title\":\"Y\","
         "\"interruptionLevel\":\"active\",\"date\":\"2026-01-01\",\"time\":\"12:00:00\"}]}",
         {"y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        start();
        EXPECT_EQ(identifiers(scheduler->pending()), c.kept);
        scheduler->add(request("new", "New", at(12, 0, 0)));
        stop();
        start();
        EXPECT_EQ(identifiers(scheduler->pending()).contains("new"), true);
        // Ends the scheduler before the next round overwrites the file, so it cannot write over
        // the new content.
        stop();
    }
}

// The program and the reminder agent each keep a scheduler over the one file.
TEST_F(SchedulerTest, twoSchedulersOverOneFileSendADueRequestOnceBetweenThem)
{
    start();
    scheduler->add(request("a", "Missed", at(9, 0, 0)));
    stop();
    time.jump(60 * 1000);

    // Both find it due when they start and wake on the same turn of the event loop.
    start();
    NotificationScheduler::Options options;
    options.filePath = filePath();
    options.now = time.source();
    options.timeZone = newYork;
    // Declared before `other`, whose callback refers to it, so it is still there when that
    // scheduler is destroyed.
    QList<NotificationRequest> deliveredByOther;
    options.deliver = [&](const NotificationRequest& r) { deliveredByOther.append(r); };
    NotificationScheduler other(std::move(options));
    ASSERT_EQ(identifiers(other.pending()), QStringList({"a"}));

    // The clock reads about 09:00:59.8 here, so the marker comes due a little over a second later.
    // By then a second delivery of "a" would have shown up in one of the lists.
    scheduler->add(request("b", "Marker", at(9, 1, 1)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return identifiers(delivered + deliveredByOther).contains("b"); }));
    EXPECT_EQ(identifiers(delivered + deliveredByOther).count("a"), 1);
    EXPECT_EQ(identifiers(delivered + deliveredByOther).count("b"), 1);
}

TEST_F(SchedulerTest, aSaveKeepsWhatAnotherSchedulerChangedInTheFile)
{
    start();
    scheduler->add(request("a", "First", at(12, 0, 0)));
    scheduler->add(request("b", "Taken by the other", at(13, 0, 0)));
    // Makes sure both requests are in the file before the other scheduler opens it.
    scheduler->flush();
    {
        NotificationScheduler::Options options;
        options.filePath = filePath();
        options.now = time.source();
        options.timeZone = newYork;
        NotificationScheduler other(std::move(options));
        other.remove({"b"});
    }
    // Before this scheduler has heard of the change.
    scheduler->add(request("c", "Third", at(14, 0, 0)));
    // This scheduler last knew "a" and "b", while the file now holds only "a". Saving has to merge
    // the two, giving "a" and "c"; writing out its own list would bring "b" back.
    scheduler->flush();
    EXPECT_EQ(identifiers(scheduler->pending()), QStringList({"a", "c"}));
    stop();
    start();
    EXPECT_EQ(identifiers(scheduler->pending()), QStringList({"a", "c"}));
}

} // namespace
