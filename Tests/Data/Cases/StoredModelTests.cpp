/*
 * Checks how the stored records convert to and from the app's value types and JSON, and what
 * stands in for a field that is absent. Most tests build a value, pass it through the record and
 * compare, then start again from a bare record or minimal JSON to see the fallbacks. The record
 * types differ in which keys they require and in how they treat the hadChanges flag, so each has
 * expectations of its own. Nothing here opens a database.
 */
#include "Builders.h"

#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDPetStore.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Schema/SDUserInfo.h"

#include "VelCore/DesignSystem/Color.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace SDSchemaV1;

namespace {

// Text that isn't valid JSON gives an empty object, so a typo in a test's JSON looks like a
// missing id.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Goes through the written bytes, so the writer is tested too. QJsonObject sorts its keys, which
// is why order is checked with keysInOrder on the unwritten object.
QJsonObject written(const OrderedJson::Object& object)
{
    return QJsonDocument::fromJson(OrderedJson::write(object)).object();
}

QStringList keysInOrder(const OrderedJson::Object& object)
{
    QStringList keys;
    for (const auto& [key, value] : object.members)
        keys.append(key);
    return keys;
}

} // namespace

TEST(StoredTask, RoundTripKeepsEveryStoredField)
{
    TaskDo value = Build::task(QStringLiteral("T"));
    value.deadline = Date(77);
    value.recurrence = Recurrence(RecurrenceType::daily, 2, {});
    TaskDo back = SDTaskDo(value).toTaskDo();
    EXPECT_EQ(back.recurrence, value.recurrence);
    // The repeating flag is worked out from the stored recurrence, and hadChanges comes back true
    // here. The value is given both below, so that the final comparison covers the remaining
    // fields.
    EXPECT_EQ(back.isRepeating, std::optional<bool>(true));
    EXPECT_TRUE(back.hadChanges);
    EXPECT_TRUE(back.userID.isEmpty());
    value.isRepeating = true;
    value.hadChanges = true;
    EXPECT_EQ(back, value);
}

TEST(StoredTask, FallBacksForMissingPriorityCreationAndRecurrence)
{
    TaskDo value = Build::task(QStringLiteral("T"));
    value.priority.reset();
    value.creationDate.reset();
    // Taken before the record is made, so it is a lower bound for the creation date filled in by
    // the constructor.
    const Date before = Date::now();
    const SDTaskDo record(value);
    EXPECT_EQ(record.priority, 1);
    EXPECT_GE(record.creationDate, before);
    EXPECT_FALSE(record.repeatInterval);
    EXPECT_EQ(record.toTaskDo().isRepeating, std::optional<bool>(false));

    SDTaskDo unreadable = record;
    // Any stored text counts as repeating, even when no recurrence can be read from it. Updating
    // the record from that result then clears the text, because the value carries no recurrence to
    // write.
    unreadable.repeatInterval = QStringLiteral("fortnightly|x|"); // not a recurrence text
    const TaskDo read = unreadable.toTaskDo();
    EXPECT_EQ(read.isRepeating, std::optional<bool>(true));
    EXPECT_FALSE(read.recurrence);
    unreadable.update(read);
    EXPECT_FALSE(unreadable.repeatInterval);
}

TEST(StoredTask, JsonWritesAllKeysAndReadsFallBacks)
{
    SDTaskDo record;
    record.id = QStringLiteral("X");
    record.creationDate = Date(60);
    const auto json = record.toJson();
    // Absent fields are counted as well: they are written as null instead of being left out, as
    // the deadline shows.
    EXPECT_EQ(json.members.size(), 25);
    EXPECT_EQ(keysInOrder(json).first(), QStringLiteral("beforeDoneProjectID"));
    EXPECT_TRUE(written(json).value(QStringLiteral("deadline")).isNull());
    EXPECT_EQ(written(json).value(QStringLiteral("creationDate")).toDouble(), 60.0);
    EXPECT_EQ(SDTaskDo::fromJson(written(json)), record);

    // The id alone is enough; the other keys fall back when they are absent.
    const SDTaskDo minimal = SDTaskDo::fromJson(parse(R"({"id":"only"})"));
    EXPECT_EQ(minimal.projectID, QStringLiteral("inbox"));
    EXPECT_EQ(minimal.beforeDoneSectionID, QStringLiteral("inbox"));
    EXPECT_EQ(minimal.coins, 1);
    EXPECT_EQ(minimal.priority, 1);
    EXPECT_FALSE(minimal.hadChanges);
    // The id may be neither absent nor null. A fallback covers an absent key but not one of the
    // wrong type: a string for coins or a number for done throws.
    for (const char* bad : {R"({})", R"({"id":null})", R"({"id":"a","coins":"3"})", R"({"id":"a","done":1})"})
        EXPECT_THROW(SDTaskDo::fromJson(parse(bad)), DecodingError) << bad;
}

TEST(StoredSection, ConversionsAndFallBacks)
{
    const ProjectSection value = Build::section(QStringLiteral("S"), QStringLiteral("P"), 3);
    const ProjectSection back = SDProjectSection(value).toProjectSection();
    EXPECT_EQ(back, value); // the owner survives
    // The record keeps its optional fields empty, and the fallbacks appear only in the value made
    // from it.
    SDProjectSection empty;
    empty.id = QStringLiteral("E");
    const ProjectSection filled = empty.toProjectSection();
    EXPECT_EQ(filled.title, QStringLiteral("Error"));
    EXPECT_EQ(filled.index, 0);
    EXPECT_EQ(filled.color, Color::customAccent().toHexString());
    empty.title = QString(); // present but empty stays empty
    EXPECT_EQ(empty.toProjectSection().title, QString());
    SDProjectSection updated(value);
    updated.update(value);
    EXPECT_FALSE(updated.hadChanges);

    const auto decoded = SDProjectSection::fromJson(parse(R"({"id":"s","title":null})"));
    EXPECT_EQ(decoded.projectID, QStringLiteral("inbox"));
    EXPECT_FALSE(decoded.title);
    // The absent index is written as null, not as the 0 that toProjectSection gives.
    EXPECT_TRUE(written(SDProjectSection(decoded).toJson()).value(QStringLiteral("index")).isNull());
}

TEST(StoredProject, ConversionsKeepTheFlagAndFallBack)
{
    Project value = Build::project(QStringLiteral("P"));
    value.internalID = QStringLiteral("internal");
    value.hadChanges = false;
    SDProject record(value);
    EXPECT_EQ(record.toProject(), value); // hadChanges false is carried through
    // An update writes the internal id like every other field, absent or not.
    Project other = value;
    other.internalID = QStringLiteral("changed");
    record.update(other);
    EXPECT_EQ(record.internalID, std::optional<QString>(QStringLiteral("changed")));
    other.internalID.reset();
    record.update(other);
    EXPECT_FALSE(record.internalID);

    // A project falls back to the standard blue, where sections and areas use the custom accent.
    record.color.reset();
    record.icon.reset();
    EXPECT_EQ(record.toProject().color, Color::standardBlue().toHexString());
    EXPECT_EQ(record.toProject().icon, QStringLiteral("square.fill"));

    const auto minimal = SDProject::fromJson(parse(R"({"id":"p","index":4})"));
    EXPECT_EQ(minimal.areaID, QStringLiteral("noArea"));
    EXPECT_FALSE(minimal.hadChanges);
    // Unlike a section, a project needs its index as well as its id, and null counts as missing.
    for (const char* bad : {R"({"id":"p"})", R"({"id":"p","index":null})", R"({"index":1})"})
        EXPECT_THROW(SDProject::fromJson(parse(bad)), DecodingError) << bad;
    EXPECT_TRUE(written(record.toJson()).value(QStringLiteral("color")).isNull());
}

TEST(StoredArea, ConversionsKeepOwnerAndFlag)
{
    Area value = Build::area(QStringLiteral("A"), 4);
    value.hadChanges = false;
    EXPECT_EQ(SDArea(value).toArea(), value);

    SDArea bare;
    bare.id = QStringLiteral("B");
    const Area filled = bare.toArea();
    EXPECT_EQ(filled.color, Color::customAccent().toHexString());
    EXPECT_EQ(filled.icon, QStringLiteral("square.on.square.fill"));
    EXPECT_EQ(filled.index, 1);
    EXPECT_TRUE(filled.isExpanded);
    EXPECT_EQ(filled.title, QStringLiteral("Error"));
    EXPECT_TRUE(filled.userID.isEmpty());

    const auto json = SDArea(value).toJson();
    // The flag stays out of the JSON, so a decoded area can't carry the sender's state and starts
    // with hadChanges true.
    EXPECT_FALSE(keysInOrder(json).contains(QStringLiteral("hadChanges")));
    EXPECT_EQ(keysInOrder(json).size(), 8);
    const SDArea decoded = SDArea::fromJson(parse(R"({"id":"a"})"));
    EXPECT_TRUE(decoded.hadChanges);
    EXPECT_FALSE(decoded.title);
    EXPECT_THROW(SDArea::fromJson(parse(R"({"id":null})")), DecodingError);
}

TEST(StoredUser, ConversionsKeepIdentityAndLeaveTheRecoveryCodeOut)
{
    UserInfo value = Build::user(QStringLiteral("U"), QStringLiteral("u@x.org"));
    // Differs from the id on purpose: the record takes its userID from the id, so "someone else"
    // is dropped.
    value.userID = QStringLiteral("someone else");
    value.recoveryCode = QStringLiteral("secret");
    value.badges.reset();
    value.completedTasks.reset();
    SDUserInfo record(value);
    EXPECT_EQ(record.userID, QStringLiteral("U"));
    EXPECT_FALSE(record.recoveryCode);
    EXPECT_TRUE(record.badges.isEmpty());
    EXPECT_EQ(record.completedTasks, 0);
    // An empty email does not overwrite the stored address, unlike the project's internal id,
    // which an update can clear.
    UserInfo noEmail = value;
    noEmail.email.clear();
    // Set first, so that the check below shows the update clearing it.
    record.hadChanges = true;
    record.update(noEmail);
    EXPECT_EQ(record.email, QStringLiteral("u@x.org"));
    EXPECT_FALSE(record.hadChanges);
    EXPECT_EQ(record.toUserInfo().userID, QStringLiteral("U"));
}

TEST(StoredPetStore, RoundTripAndUpdate)
{
    PetStore value = Build::pet(QStringLiteral("P"), 9);
    value.hadChanges = true;
    value.currentHat = QStringLiteral("cap");
    // The constructor carries hadChanges through, while the update further down clears it. The
    // update also takes over the id, so the caller must pick the right record beforehand.
    EXPECT_EQ(SDPetStore(value).toPetStore(), value);
    SDPetStore record(value);
    PetStore other = value;
    other.currentHat.reset();
    other.id = QStringLiteral("Q");
    record.update(other);
    EXPECT_FALSE(record.hadChanges);
    EXPECT_FALSE(record.currentHat);
    EXPECT_EQ(record.id, QStringLiteral("Q"));
}
