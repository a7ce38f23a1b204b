/*
 * Checks the task model from construction through JSON to encryption. Ready-made tasks serve as
 * starting points: a full one with every key present and a plain one with few optionals. The tests
 * change copies and compare them with the untouched original, so they lean on equality covering
 * every field, which one of the tests proves field by field. A new field has to be added to the
 * key sets, the counts of 27 and the list of changes.
 */
#include "VelCore/Models/TaskDo.h"

#include "ModelTestSupport.h"

#include "VelCore/Crypto/CryptoUtils.h"

#include <gtest/gtest.h>

using VelCoreTest::fullTask;
using VelCoreTest::plainTask;

namespace {
// The code that encrypts and decrypts in the tests below; a different one must fail.
const QString code = QStringLiteral("recovery-code-1");
}

TEST(TaskDo, InitialiserFallsBackToProjectAndSection)
{
    // No remembered project or section was given here, so both are taken from the current ones.
    const TaskDo inbox = plainTask(QStringLiteral("A"));
    EXPECT_EQ(inbox.beforeDoneProjectID, QStringLiteral("inbox"));
    EXPECT_EQ(inbox.beforeDoneSectionID, QStringLiteral("inbox"));
    EXPECT_TRUE(inbox.hadChanges);
    EXPECT_TRUE(inbox.userID.isEmpty());
    EXPECT_EQ(inbox.creationDate, Date(700000000.0));
    EXPECT_EQ(inbox.priority, 1);
    EXPECT_FALSE(inbox.isRepeating.has_value()); // the argument was absent

    // Only an absent argument falls back. A string that is present but empty is kept, so "P" and
    // "S" must not show up in the remembered fields.
    const TaskDo emptyRemembered(TaskDo::Arguments{
        .beforeDoneProjectID = QString(), .beforeDoneSectionID = QString(), .projectID = QStringLiteral("P"),
        .sectionID = QStringLiteral("S")});
    EXPECT_EQ(emptyRemembered.beforeDoneProjectID, QString());
    EXPECT_EQ(emptyRemembered.beforeDoneSectionID, QString());

    const TaskDo full = fullTask();
    // The remembered project P0 is kept although the task now lies in P1.
    EXPECT_EQ(full.beforeDoneProjectID, QStringLiteral("P0"));
    EXPECT_TRUE(TaskDo(TaskDo::Arguments{.isEncrypted = true}).hadChanges);
}

TEST(TaskDo, EncodesRequiredKeysAndPresentOptionals)
{
    // These fifteen keys are written for every task, whatever their values. The plain task adds
    // the two optionals it has set, which makes seventeen keys.
    const QSet<QString> required = {"beforeDoneProjectID", "beforeDoneSectionID", "coins", "userID", "done",
                                    "endDateIncludesTime", "hadChanges", "id", "index", "isEncrypted", "notes",
                                    "projectID", "sectionID", "startDateIncludesTime", "title"};
    EXPECT_EQ(VelCoreTest::keysOf(plainTask("A").toJson()), required + QSet<QString>({"creationDate", "priority"}));
    const QJsonValue full = fullTask().toJson();
    // The full task has all twelve optionals set: 15 + 12 = 27.
    EXPECT_EQ(VelCoreTest::keysOf(full).size(), 27);
    // Compared for exact equality, so writing the date with whole seconds or milliseconds would
    // fail.
    EXPECT_EQ(full[QStringLiteral("creationDate")].toDouble(), 787654321.123456789);
    EXPECT_EQ(full[QStringLiteral("recurrence")][QStringLiteral("days")].toArray().size(), 2);
}

TEST(TaskDo, JsonRoundTripKeepsEveryFieldAndFullDatePrecision)
{
    for (const TaskDo& task : {fullTask(), plainTask(QStringLiteral("B"))}) {
        // Going through text, not just through the JSON object, also tests that the numbers are
        // printed with enough digits.
        const TaskDo back = TaskDo::fromJson(VelCoreTest::throughText(task.toJson()));
        EXPECT_TRUE(back == task) << back.debugDescription() << "\n" << task.debugDescription();
    }
}

TEST(TaskDo, DecodingIsStrictAndFillsNothingIn)
{
    const QJsonObject full = fullTask().toJson().toObject();
    // The keys that may be missing. Any other key left out must make decoding fail instead of
    // getting a default.
    const QSet<QString> optional = {"creationDate", "completionDate", "deadline", "deletionDate", "endDate",
                                    "endRepeatDate", "isRepeating", "lastRepeatDate", "priority", "recurrence",
                                    "reminder", "startDate"};
    VelCoreTest::expectStrictKeys<TaskDo>(full, optional);

    // Several edits go into one object: a null and a missing key both read as absent, and an
    // unknown key is ignored. The changed beforeDoneProjectID and hadChanges must come through as
    // stored, because decoding does not apply the constructor's fallbacks and defaults.
    QJsonObject o = full;
    o.insert(QStringLiteral("isRepeating"), QJsonValue::Null);
    o.insert(QStringLiteral("beforeDoneProjectID"), QStringLiteral("other"));
    o.insert(QStringLiteral("hadChanges"), false);
    o.insert(QStringLiteral("unknown"), 1);
    o.remove(QStringLiteral("priority"));
    const TaskDo t = TaskDo::fromJson(o);
    EXPECT_FALSE(t.isRepeating.has_value());
    EXPECT_FALSE(t.priority.has_value());
    EXPECT_EQ(t.beforeDoneProjectID, QStringLiteral("other"));
    EXPECT_EQ(t.projectID, QStringLiteral("P1"));
    EXPECT_FALSE(t.hadChanges);
    EXPECT_EQ(t.userID, QStringLiteral("U1"));

    // index is a whole number, so 1.5 is refused rather than rounded.
    QJsonObject fraction = full;
    fraction.insert(QStringLiteral("index"), 1.5);
    EXPECT_THROW(TaskDo::fromJson(fraction), DecodingError);
    EXPECT_THROW(TaskDo::fromJson(QJsonValue(QStringLiteral("not an object"))), DecodingError);
}

TEST(TaskDo, EveryFieldTakesPartInEqualityAndHashing)
{
    const TaskDo base = fullTask();
    // One change for each field, in the order of the model's field names, because the trace below
    // labels them by position. Each change must really differ from the value in the full task, or
    // the check would fail without a fault in the model.
    const std::function<void(TaskDo&)> changes[] = {
        [](TaskDo& t) { t.beforeDoneProjectID += u'x'; }, [](TaskDo& t) { t.beforeDoneSectionID += u'x'; },
        [](TaskDo& t) { t.coins++; },                     [](TaskDo& t) { t.creationDate.reset(); },
        [](TaskDo& t) { t.completionDate = Date(1); },    [](TaskDo& t) { t.userID = "U2"; },
        [](TaskDo& t) { t.deadline.reset(); },            [](TaskDo& t) { t.deletionDate = Date(2); },
        [](TaskDo& t) { t.done = false; },                [](TaskDo& t) { t.endDate = Date(3); },
        [](TaskDo& t) { t.endDateIncludesTime = false; }, [](TaskDo& t) { t.endRepeatDate.reset(); },
        [](TaskDo& t) { t.hadChanges = false; },          [](TaskDo& t) { t.id = "T2"; },
        [](TaskDo& t) { t.index++; },                     [](TaskDo& t) { t.isEncrypted = true; },
        [](TaskDo& t) { t.isRepeating = false; },         [](TaskDo& t) { t.lastRepeatDate.reset(); },
        [](TaskDo& t) { t.notes.clear(); },               [](TaskDo& t) { t.priority = 3; },
        [](TaskDo& t) { t.projectID = "P2"; },            [](TaskDo& t) { t.recurrence->days.removeLast(); },
        [](TaskDo& t) { t.reminder.reset(); },            [](TaskDo& t) { t.sectionID = "S2"; },
        [](TaskDo& t) { t.startDate = Date(4); },         [](TaskDo& t) { t.startDateIncludesTime = false; },
        [](TaskDo& t) { t.title += u'!'; },
    };
    // Stops before the loop if a change is missing or one too many, as the labels would then be
    // wrong or run out.
    ASSERT_EQ(std::size(changes), 27u);
    int i = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(VelCoreFields::names<TaskDo>().at(i++).toStdString());
        TaskDo other = base;
        change(other);
        EXPECT_FALSE(other == base);
        EXPECT_NE(qHash(other), qHash(base));
    }
    // Two tasks built separately hash alike, so the hash depends on the values and not on where
    // they are stored.
    EXPECT_EQ(qHash(fullTask()), qHash(base));
    EXPECT_EQ(std::hash<TaskDo>{}(base), qHash(base));

    // An absent optional and a present zero are different values.
    TaskDo zero = base, absent = base;
    // Both differ from the base, but the point is that they differ from each other: a comparison
    // that read an absent priority as 0 would call them equal.
    zero.priority = 0;
    absent.priority.reset();
    EXPECT_FALSE(zero == absent);
    EXPECT_NE(qHash(zero), qHash(absent));
}

TEST(TaskDo, EncryptionRoundTripTouchesOnlyNotesAndTitle)
{
    const TaskDo original = fullTask();
    TaskDo task = original;
    task.encrypt(code);
    EXPECT_TRUE(task.isEncrypted);
    EXPECT_NE(task.title, original.title);
    EXPECT_NE(task.notes, original.notes);
    // Puts the three expected changes back and compares the whole task, which proves that no other
    // field was touched without naming each one.
    TaskDo expectedOthers = task;
    expectedOthers.title = original.title;
    expectedOthers.notes = original.notes;
    expectedOthers.isEncrypted = false;
    EXPECT_TRUE(expectedOthers == original);

    // A second pass would wrap the ciphertext again, and a single decrypt would then no longer
    // give the original text.
    const TaskDo encryptedOnce = task;
    task.encrypt(code); // already encrypted: nothing happens
    EXPECT_TRUE(task == encryptedOnce);

    // The same text under the same code must give a different ciphertext each time, so ciphertexts
    // cannot be compared to find equal titles.
    TaskDo again = original;
    again.encrypt(code);
    EXPECT_NE(again.title, task.title); // fresh nonce

    task.decrypt(code);
    EXPECT_TRUE(task == original);
    task.decrypt(code); // already plain: nothing happens, even for a title that is no ciphertext
    EXPECT_TRUE(task == original);
}

TEST(TaskDo, FailedPassesLeaveTheTaskUnchanged)
{
    TaskDo encrypted = fullTask();
    encrypted.encrypt(code);

    const TaskDo wrongCode = encrypted;
    // The pass runs on a copy, so the state before it stays at hand for the comparison.
    TaskDo t1 = wrongCode;
    EXPECT_THROW(t1.decrypt(QStringLiteral("wrong")), CipherError);
    EXPECT_TRUE(t1 == wrongCode);

    // The notes are still valid ciphertext and only the title is broken. A pass that stored the
    // decrypted notes before trying the title would leave a half-decrypted task, and this case
    // would catch it.
    TaskDo badTitle = encrypted;
    badTitle.title = QStringLiteral("plain");
    TaskDo t2 = badTitle;
    EXPECT_THROW(t2.decrypt(code), CryptoError);
    EXPECT_TRUE(t2 == badTitle); // notes stay ciphertext, the flag stays set

    TaskDo badCode = fullTask();
    // A lone surrogate has no valid UTF-8 form, so the code itself is refused before anything is
    // encrypted.
    EXPECT_THROW(badCode.encrypt(QString(QChar(0xD800))), CryptoError);
    EXPECT_TRUE(badCode == fullTask());

    // Here the code and the notes are fine and the title can't be encoded. The notes must not be
    // left encrypted when the title fails.
    TaskDo unencodableTitle = fullTask();
    unencodableTitle.title = QString(QChar(0xDC00));
    const TaskDo before = unencodableTitle;
    EXPECT_THROW(unencodableTitle.encrypt(code), CipherError);
    EXPECT_TRUE(unencodableTitle == before);
}
