/*
 * Checks a day's record both as JSON and as sealed text. full builds a sample with fixed ids and
 * date; tests change fields of it, send it through toJson and fromJson or through encrypt and
 * decrypt, and compare whole records. On reading, a missing key gets a default unless it is
 * required, and a wrong type throws DecodingError. Sealing works in place, is guarded by
 * isEncrypted, and a failed decrypt has to leave the record as it was.
 */
#include "Models/DaySummary.h"

#include "VelCore/Crypto/CryptoUtils.h"
#include "VelCore/Json.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object without an error. The rejected replies below
// therefore have to be valid JSON, or they would fail for lack of onThisDay instead of their own
// reason.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

DayEvent event(const QString& id, const QString& title, std::optional<QString> emoji = std::nullopt)
{
    return DayEvent{id, title, title + " explained", std::move(emoji), false};
}

DaySummary full()
{
    DaySummary s;
    // The half second shows whether fractions survive JSON. A fixed date and fixed ids make two
    // calls of full() equal.
    s.creationDate = Date(789000000.5);
    s.id = "S";
    s.greeting = "Good morning";
    s.onThisDay = "A calm day.";
    s.meetings = {"Stand-up at 9", "Review at 3"};
    s.classes = {"Piano"};
    s.importantEvents = QList<DayEvent>{event("E1", "Launch", "🚀"), event("E2", "Dentist")};
    s.upcoming = QList<DayEvent>{event("U1", "Trip")};
    s.userID = "U";
    // The opposite of the default for a missing key, so a value lost on the way would show.
    s.seen = false;
    return s;
}

TEST(DaySummaryCoding, AReplyWithOnlyOnThisDayGetsEveryDefault)
{
    // Read before decoding, so that the default date can be held between two readings of the
    // clock.
    const Date before = Date::now();
    const DaySummary s = DaySummary::fromJson(object(R"({"onThisDay": "Quiet."})"));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(s.id).hasMatch());
    EXPECT_GE(s.creationDate, before);
    EXPECT_LE(s.creationDate, Date::now());
    EXPECT_EQ(s.greeting, std::nullopt);
    EXPECT_EQ(s.onThisDay, "Quiet.");
    EXPECT_TRUE(s.meetings.isEmpty());
    EXPECT_TRUE(s.classes.isEmpty());
    EXPECT_EQ(s.importantEvents, std::nullopt);
    EXPECT_EQ(s.upcoming, std::nullopt);
    EXPECT_TRUE(s.seen);
    EXPECT_EQ(s.userID, "");
    EXPECT_FALSE(s.isEncrypted);
}

TEST(DaySummaryCoding, RejectsAReplyThatIsNotTheRecord)
{
    const char* rejected[] = {
        R"({"meetings": []})",                                                        // no onThisDay
        R"({"onThisDay": null})",                                                     // required null
        R"({"onThisDay": "x", "importantEvents": [{"title": "T"}]})",                 // event without description
        R"({"onThisDay": "x", "upcoming": [{"description": "D"}]})",                  // event without title
        R"({"onThisDay": "x", "creationDate": "2026-12-15T07:00:00Z"})",              // a date as text
        R"({"onThisDay": "x", "seen": "yes"})",                                       // wrong type
        R"({"onThisDay": "x", "meetings": ["a", 3]})",                                // wrong element type
        R"({"onThisDay": "x", "importantEvents": {}})",                               // object for a list
        R"({"onThisDay": 7})",
    };
    for (const char* json : rejected) {
        SCOPED_TRACE(json);
        EXPECT_THROW(DaySummary::fromJson(object(json)), DecodingError);
    }
    // Passed as a bare value, since object() can only give objects.
    EXPECT_THROW(DaySummary::fromJson(QJsonValue(QStringLiteral("text"))), DecodingError);
}

TEST(DaySummaryCoding, ReadsSeenDatesAndListsAsGiven)
{
    const DaySummary s = DaySummary::fromJson(object(
        R"({"onThisDay": "x", "seen": false, "creationDate": 789000000.5, "importantEvents": [], "unknown": 1,
            "greeting": null, "upcoming": [{"title": "T", "description": "D", "emoji": "🎉"}]})"));
    EXPECT_FALSE(s.seen);
    EXPECT_EQ(s.creationDate, Date(789000000.5));
    ASSERT_TRUE(s.importantEvents);
    // An empty list stays apart from an absent one, in reading and in comparison.
    EXPECT_TRUE(s.importantEvents->isEmpty());
    EXPECT_EQ(s.greeting, std::nullopt);
    ASSERT_EQ(s.upcoming->size(), 1);
    EXPECT_EQ(s.upcoming->first().emoji, QString("🎉"));
    // The event came without an id, so decoding gave it one.
    EXPECT_FALSE(s.upcoming->first().id.isEmpty());

    DaySummary without = s;
    without.importantEvents = std::nullopt;
    EXPECT_NE(without, s);
}

TEST(DaySummaryCoding, WritesEveryFieldButAbsentOptionalsAndReadsItBack)
{
    DaySummary bare = full();
    bare.greeting = std::nullopt;
    bare.importantEvents = std::nullopt;
    bare.upcoming = std::nullopt;
    bare.meetings.clear();
    bare.classes.clear();
    const QJsonObject json = bare.toJson();
    EXPECT_FALSE(json.contains("greeting"));
    EXPECT_FALSE(json.contains("importantEvents"));
    EXPECT_FALSE(json.contains("upcoming"));
    // Empty lists are still written, as arrays; absent optionals are what lose their key.
    EXPECT_TRUE(json.value("meetings").isArray());
    EXPECT_TRUE(json.value("classes").isArray());
    for (const char* key : {"id", "creationDate", "onThisDay", "seen", "userID", "isEncrypted"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(DaySummary::fromJson(json), bare);
    EXPECT_EQ(DaySummary::fromJson(full().toJson()), full());
    EXPECT_FALSE(event("E", "T").toJson().contains("emoji"));
}

TEST(DaySummaryCrypto, SealsEveryTextAndOpensItAgain)
{
    DaySummary s = full();
    s.encrypt("code");
    EXPECT_TRUE(s.isEncrypted);
    EXPECT_NE(s.onThisDay, full().onThisDay);
    EXPECT_EQ(CryptoUtils::decryptData(s.meetings.at(1), "code"), "Review at 3");
    EXPECT_EQ(CryptoUtils::decryptData(*s.greeting, "code"), "Good morning");
    EXPECT_TRUE(s.importantEvents->at(0).isEncrypted);
    // The emoji, id, creation date and user stay readable after sealing.
    EXPECT_EQ(s.importantEvents->at(0).emoji, QString("🚀"));
    EXPECT_EQ(s.importantEvents->at(0).id, "E1");
    EXPECT_EQ(s.creationDate, full().creationDate);
    EXPECT_EQ(s.userID, "U");

    const DaySummary once = s;
    // With isEncrypted set, a second call does nothing, so one decrypt is enough to get the texts
    // back.
    s.encrypt("code");
    EXPECT_EQ(s, once);

    s.decrypt("code");
    EXPECT_EQ(s, full());
    s.decrypt("code"); // a plain record: nothing to open
    EXPECT_EQ(s, full());
}

// Absence does not survive sealing: a missing greeting is sealed as empty text and missing lists
// become empty ones, so decrypt gives an empty greeting where there was none.
TEST(DaySummaryCrypto, AbsentGreetingAndListsComeOutPresent)
{
    DaySummary s = full();
    s.greeting = std::nullopt;
    s.importantEvents = std::nullopt;
    s.upcoming = std::nullopt;
    s.encrypt("code");
    ASSERT_TRUE(s.greeting);
    EXPECT_EQ(CryptoUtils::decryptData(*s.greeting, "code"), "");
    EXPECT_EQ(s.importantEvents, QList<DayEvent>());
    EXPECT_EQ(s.upcoming, QList<DayEvent>());
    s.decrypt("code");
    EXPECT_EQ(s.greeting, QString(""));
}

TEST(DaySummaryCrypto, AnEventAlreadyMarkedSealedIsLeftAsItIs)
{
    DaySummary s = full();
    // The title is plain text and only the flag is set, so an unchanged event shows that the flag
    // alone decides.
    DayEvent marked = event("M", "already sealed");
    marked.isEncrypted = true;
    s.upcoming = QList<DayEvent>{marked};
    s.encrypt("code");
    EXPECT_EQ(s.upcoming->first(), marked);
}

TEST(DaySummaryCrypto, AFailedCallLeavesTheRecordAsItWas)
{
    DaySummary s = full();
    s.encrypt("code");
    const DaySummary sealed = s;
    // The first meeting can still be opened and the second cannot. Whatever decrypt had opened
    // before it failed must not show in the record.
    s.meetings[1] = "not ciphertext";
    const DaySummary broken = s;
    EXPECT_ANY_THROW(s.decrypt("code"));
    EXPECT_EQ(s, broken);
    EXPECT_ANY_THROW(s.decrypt("wrong code"));
    EXPECT_EQ(s, broken);
    s = sealed;
    // Here the texts are all properly sealed and the code alone is wrong.
    EXPECT_ANY_THROW(s.decrypt("other"));
    EXPECT_EQ(s, sealed);
}

} // namespace
