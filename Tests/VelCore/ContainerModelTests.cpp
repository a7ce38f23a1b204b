/*
 * Checks how the Area, Project, ProjectSection and ApiKey models are built, written to JSON,
 * decoded strictly, compared and encrypted. The sample functions make a new plaintext value at
 * each call, so a test can alter its own copy and compare it with a fresh one. Round trips send
 * the JSON through real text before decoding it. The three encryptable models share one template
 * for their encryption rules, and the tests add what is special to a model, such as the built-in
 * projects or the order of tasks.
 */
#include "VelCore/Crypto/CryptoUtils.h"
#include "VelCore/DesignSystem/ColorManager.h"
#include "VelCore/Models/ApiKey.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"

#include "ModelTestSupport.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

using VelCoreTest::plainTask;

namespace {

const QString code = QStringLiteral("recovery-code-1");

// hadChanges is not passed here; the tests rely on the initialiser setting it to true.
Area sampleArea()
{
    return Area(Area::Arguments{.color = QStringLiteral("3E95FF"), .userID = QStringLiteral("U1"),
                                .icon = QStringLiteral("folder"), .id = QStringLiteral("A1"), .index = 2,
                                .isExpanded = true, .isEncrypted = false, .title = QStringLiteral("Work")});
}

// The JSON test counts on exactly two tasks in the order T1, T2: index 1 must be T2, and a third
// entry lands at tasks[2]. internalID is filled in so that the encoded object also holds the
// optional key.
Project sampleProject()
{
    return Project(Project::Arguments{
        .areaID = QStringLiteral("A1"), .baseProject = false, .color = QStringLiteral("FE7100"), .userID = QStringLiteral("U1"),
        .icon = QStringLiteral("book"), .id = QStringLiteral("P1"), .index = 4, .internalID = QStringLiteral("I-9"),
        .isEncrypted = false, .notes = QStringLiteral("Reading list"),
        .tasks = IdentifiedArray<TaskDo>{plainTask("T1"), VelCoreTest::fullTask("T2")}, .title = QStringLiteral("Books")});
}

// Unlike the other two samples, this one passes hadChanges, as false, so a test can turn it to
// true and expect an unequal value.
ProjectSection sampleSection()
{
    return ProjectSection(ProjectSection::Arguments{
        .userID = QStringLiteral("U1"), .color = QStringLiteral("54CE44"), .hadChanges = false, .id = QStringLiteral("S1"),
        .index = 1, .isEncrypted = false, .projectID = QStringLiteral("P1"), .title = QStringLiteral("Backlog"),
        .tasks = IdentifiedArray<TaskDo>{plainTask("T1")}});
}

// Takes the object by value, so the caller's JSON stays unchanged. The tasks array must hold at
// least one entry, because its first one is repeated at the end: T1, T2 becomes T1, T2, T1.
QJsonObject withDuplicateTask(QJsonObject object)
{
    QJsonArray tasks = object.value(QStringLiteral("tasks")).toArray();
    tasks.append(tasks.first());
    // value() handed out a copy of the array, so the longer one has to be put back or the object
    // would keep its old tasks.
    object.insert(QStringLiteral("tasks"), tasks);
    return object;
}

// The all-or-nothing rule of every encryptable value, checked the same way for each.
template <typename T>
void expectAllOrNothingEncryption(const T& plain, const std::function<QString&(T&)>& lastField)
{
    // plain must be unencrypted, and lastField should return the field that T handles last. Only
    // then have the earlier fields already been worked on when the bad one fails, which is when a
    // half-changed value could remain.
    T encrypted = plain;
    encrypted.encrypt(code);
    // A failed ASSERT leaves only this helper; the calling test goes on with its remaining checks.
    ASSERT_TRUE(encrypted.isEncrypted);

    // Encryption draws a fresh nonce each time, so a second real pass would give different text
    // and the comparison would notice it.
    T twice = encrypted;
    twice.encrypt(code);
    EXPECT_TRUE(twice == encrypted) << "an encrypted value was encrypted again";

    T restored = encrypted;
    restored.decrypt(code);
    EXPECT_TRUE(restored == plain);
    T plainAgain = plain;
    plainAgain.decrypt(code);
    EXPECT_TRUE(plainAgain == plain) << "decrypting a plain value changed it";

    // The code is right and the other fields are intact, so only this text, which is not base64,
    // can make decryption fail. That counts as CryptoError, while the wrong code below gives
    // CipherError.
    T badLast = encrypted;
    lastField(badLast) = QStringLiteral("not ciphertext");
    // The snapshot is taken after the field is spoiled, so the comparison shows only what the
    // failed call itself changed.
    const T beforeDecrypt = badLast;
    EXPECT_THROW(badLast.decrypt(code), CryptoError);
    EXPECT_TRUE(badLast == beforeDecrypt) << "a failed decryption left fields half done";

    T wrongCode = encrypted;
    EXPECT_THROW(wrongCode.decrypt(QStringLiteral("other")), CipherError);
    EXPECT_TRUE(wrongCode == encrypted);

    T unencodableLast = plain;
    // An unpaired high surrogate has no UTF-8 form, so this field cannot be turned into bytes to
    // encrypt.
    lastField(unencodableLast) = QString(QChar(0xD800));
    const T beforeEncrypt = unencodableLast;
    EXPECT_THROW(unencodableLast.encrypt(code), CipherError);
    EXPECT_TRUE(unencodableLast == beforeEncrypt) << "a failed encryption left fields half done";
}

} // namespace

// The debug text has nine lines, a heading and eight fields; hadChanges is not among them. An
// empty title must keep its line, label and trailing space, so the fields after it stay at the
// same positions.
TEST(Area, InitialiserAndDebugText)
{
    const Area area = sampleArea();
    EXPECT_TRUE(area.hadChanges);
    EXPECT_EQ(area.debugDescription(), QStringLiteral("Area:\n- id: A1\n- title: Work\n- color: 3E95FF\n- icon: folder\n"
                                                      "- userID: U1\n- index: 2\n- isExpanded: true\n- isEncrypted: false"));
    Area untitled = area;
    untitled.title.clear();
    const QStringList lines = untitled.debugDescription().split(u'\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines.at(2), QStringLiteral("- title: "));
}

TEST(Area, Json)
{
    const Area area = sampleArea();
    const QJsonValue json = area.toJson();
    EXPECT_EQ(VelCoreTest::keysOf(json), (QSet<QString>{"color", "userID", "hadChanges", "icon", "id", "index",
                                                         "isExpanded", "isEncrypted", "title"}));
    EXPECT_TRUE(Area::fromJson(VelCoreTest::throughText(json)) == area);
    // The empty set means that no key is optional: removing or nulling any of the nine must fail.
    VelCoreTest::expectStrictKeys<Area>(json.toObject(), {});
}

TEST(Area, EqualityAndEncryption)
{
    // Folding is part of the value, so it must change both equality and the hash.
    Area folded = sampleArea();
    folded.isExpanded = false;
    EXPECT_FALSE(folded == sampleArea());
    EXPECT_NE(qHash(folded), qHash(sampleArea()));
    expectAllOrNothingEncryption<Area>(sampleArea(), [](Area& a) -> QString& { return a.title; });

    Area encrypted = sampleArea();
    encrypted.encrypt(code);
    // The icon is encrypted as well as the title, whereas the id stays readable.
    EXPECT_EQ(CryptoUtils::decryptData(encrypted.icon, code), QStringLiteral("folder"));
    EXPECT_EQ(encrypted.id, QStringLiteral("A1"));
}

// Only "inbox" and "completed" select their own project; the other arguments tried here end up as
// "deleted". Matching is case-sensitive, so "Inbox" gives the deleted project, and
// "recentlyDeleted" comes back with the id "deleted".
TEST(Project, BuiltInProjects)
{
    struct Case {
        QString argument;
        QString id;
        QString title;
        QString icon;
    };
    const Case cases[] = {
        {"inbox", "inbox", "Inbox", "tray.fill"},
        {"completed", "completed", "Completed", "checkmark.seal.fill"},
        {"deleted", "deleted", "Deleted", "xmark.bin.fill"},
        {"recentlyDeleted", "deleted", "Deleted", "xmark.bin.fill"},
        {"Inbox", "deleted", "Deleted", "xmark.bin.fill"},
        {"", "deleted", "Deleted", "xmark.bin.fill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        const Project p = Project::fromBaseProjectID(c.argument);
        EXPECT_EQ(p.id, c.id);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.icon, c.icon);
        EXPECT_EQ(p.areaID, QStringLiteral("baseProjects"));
        EXPECT_TRUE(p.baseProject);
        EXPECT_FALSE(p.hadChanges);
        EXPECT_FALSE(p.isEncrypted);
        EXPECT_FALSE(p.internalID.has_value());
        EXPECT_TRUE(p.tasks.isEmpty());
        EXPECT_TRUE(p.userID.isEmpty());
        EXPECT_EQ(p.index, 0);
    }
    EXPECT_EQ(Project::fromBaseProjectID("inbox").notes, QStringLiteral("All of your unassigned tasks and habits will appear here."));
    EXPECT_EQ(Project::fromBaseProjectID("completed").notes, QStringLiteral("All of your completed tasks will appear here."));
    EXPECT_EQ(Project::fromBaseProjectID("deleted").notes, QStringLiteral("Tasks you deleted will appear here."));
    EXPECT_EQ(Project::fromBaseProjectID("completed").color, QStringLiteral("54CE44"));
    EXPECT_EQ(Project::fromBaseProjectID("deleted").color, QStringLiteral("929597"));
    EXPECT_EQ(Project::fromBaseProjectID("inbox").color, Color::customDarkGray().toHexString());
}

TEST(Project, BuiltInColoursFollowTheCurrentPalette)
{
    // The short form "abc" must come out with each digit doubled and in upper case, as "AABBCC".
    // The resolver captures its own copy of the palette.
    ColorManager custom;
    custom.green = QStringLiteral("abc");
    ColorManagerProvider::setResolver([custom] { return custom; });
    const QString colour = Project::fromBaseProjectID("completed").color;
    // The resolver is shared by the whole process. It is cleared before the checks, and the last
    // one shows that the colour is looked up anew at each call rather than kept from the first.
    ColorManagerProvider::setResolver({});
    EXPECT_EQ(colour, QStringLiteral("AABBCC"));
    EXPECT_EQ(Project::fromBaseProjectID("completed").color, QStringLiteral("54CE44"));
}

TEST(Project, InitialiserAndJson)
{
    const Project project = sampleProject();
    EXPECT_TRUE(project.hadChanges);
    EXPECT_EQ(project.internalID, QStringLiteral("I-9"));
    const QJsonValue json = project.toJson();
    EXPECT_EQ(VelCoreTest::keysOf(json), (QSet<QString>{"areaID", "baseProject", "color", "userID", "hadChanges", "icon",
                                                         "id", "index", "internalID", "isEncrypted", "notes", "tasks",
                                                         "title"}));
    EXPECT_EQ(json[QStringLiteral("tasks")].toArray().at(1)[QStringLiteral("id")].toString(), QStringLiteral("T2"));
    EXPECT_TRUE(Project::fromJson(VelCoreTest::throughText(json)) == project);
    VelCoreTest::expectStrictKeys<Project>(json.toObject(), {"internalID"});

    // An absent internalID is left out of the JSON altogether, not written as null.
    Project noInternal = project;
    noInternal.internalID.reset();
    EXPECT_FALSE(noInternal.toJson().toObject().contains(QStringLiteral("internalID")));

    // The path names the repeated entry, not the first one: with T1, T2, T1 that is index 2.
    try {
        Project::fromJson(withDuplicateTask(json.toObject()));
        ADD_FAILURE() << "duplicate task ids decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("tasks[2]"));
    }
    // A task inside that fails names its place.
    QJsonObject badTask = json.toObject();
    // Qt's JSON values are copies, so the change is carried outwards step by step: from the task
    // to the array, then from the array to the project.
    QJsonArray tasks = badTask.value(QStringLiteral("tasks")).toArray();
    QJsonObject first = tasks.at(0).toObject();
    first.remove(QStringLiteral("index"));
    tasks.replace(0, first);
    badTask.insert(QStringLiteral("tasks"), tasks);
    try {
        Project::fromJson(badTask);
        ADD_FAILURE() << "a task without index decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("tasks[0].index"));
    }
}

TEST(Project, EqualityAndEncryption)
{
    // Sorting by descending id turns T1, T2 into T2, T1. The same tasks in another order make a
    // different project.
    Project reordered = sampleProject();
    reordered.tasks.sort([](const TaskDo& a, const TaskDo& b) { return a.id > b.id; });
    EXPECT_FALSE(reordered == sampleProject());
    EXPECT_NE(qHash(reordered), qHash(sampleProject()));
    expectAllOrNothingEncryption<Project>(sampleProject(), [](Project& p) -> QString& { return p.title; });

    Project encrypted = sampleProject();
    encrypted.encrypt(code);
    EXPECT_TRUE(encrypted.tasks == sampleProject().tasks); // tasks keep their own encryption
    EXPECT_EQ(CryptoUtils::decryptData(encrypted.notes, code), QStringLiteral("Reading list"));

    // Pins the colour and icon of a project built without arguments.
    const Project defaults;
    EXPECT_EQ(defaults.color, QStringLiteral("007AFF"));
    EXPECT_EQ(defaults.icon, QStringLiteral("square.dashed.inset.filled"));
}

TEST(ProjectSection, InitialiserAndJson)
{
    const ProjectSection section = sampleSection();
    EXPECT_EQ(section.userID, QStringLiteral("U1"));
    EXPECT_FALSE(section.hadChanges);
    const QJsonValue json = section.toJson();
    EXPECT_EQ(VelCoreTest::keysOf(json), (QSet<QString>{"color", "hadChanges", "id", "index", "isEncrypted", "projectID",
                                                         "title", "tasks", "userID"}));
    EXPECT_TRUE(ProjectSection::fromJson(VelCoreTest::throughText(json)) == section);
    VelCoreTest::expectStrictKeys<ProjectSection>(json.toObject(), {});
    EXPECT_THROW(ProjectSection::fromJson(withDuplicateTask(json.toObject())), DecodingError);

    // A default section gets an id in upper case without braces. QUuid::toString() on its own
    // gives lower case with braces, which this pattern rejects.
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(ProjectSection().id).hasMatch());
}

TEST(ProjectSection, EqualityAndEncryption)
{
    ProjectSection changed = sampleSection();
    changed.hadChanges = true;
    EXPECT_FALSE(changed == sampleSection());
    EXPECT_NE(qHash(changed), qHash(sampleSection()));
    expectAllOrNothingEncryption<ProjectSection>(sampleSection(), [](ProjectSection& s) -> QString& { return s.title; });
}

TEST(ApiKey, Json)
{
    const ApiKey key(QStringLiteral("openai"), QStringLiteral("sk-123"));
    EXPECT_EQ(VelCoreTest::keysOf(key.toJson()), (QSet<QString>{"id", "key"}));
    VelCoreTest::expectStrictKeys<ApiKey>(key.toJson().toObject(), {});

    // Unknown keys are accepted when decoding but not kept, so writing the value again drops them.
    QJsonObject extra = key.toJson().toObject();
    extra.insert(QStringLiteral("created"), 5);
    const ApiKey decoded = ApiKey::fromJson(extra);
    EXPECT_TRUE(decoded == key);
    EXPECT_FALSE(decoded.toJson().toObject().contains(QStringLiteral("created")));

    try {
        // Both keys are absent, so the path shows which one is read first.
        ApiKey::fromJson(QJsonObject{});
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("id")); // "id" is checked first
    }
    // The id alone does not decide equality, and empty strings are valid for both fields.
    EXPECT_FALSE(ApiKey("a", "1") == ApiKey("a", "2"));
    EXPECT_TRUE(ApiKey("", "") == ApiKey::fromJson(ApiKey("", "").toJson()));
}
