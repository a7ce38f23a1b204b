#include "StoreTestSupport.h"

#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDPetStore.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDUserInfo.h"

#include <gtest/gtest.h>

using namespace StoreTest;
using namespace SDSchemaV1;

namespace {

template <typename M>
QStringList declaredColumns()
{
    QStringList names;
    std::apply([&](const auto&... f) { (names.append(QString::fromLatin1(f.name)), ...); }, M::fields());
    return names;
}

QStringList tableColumns(const QString& path, const char* table)
{
    sql::Connection connection;
    connection.open(path, false);
    auto statement = connection.prepare(QByteArray("SELECT name FROM pragma_table_info(?)"));
    statement.bind(1, QString::fromLatin1(table));
    QStringList names;
    while (statement.step())
        names.append(statement.text(0));
    return names;
}

} // namespace

TEST(Schema, VersionModelsAndPlan)
{
    EXPECT_EQ(versionIdentifier.toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(models(), (QStringList{"SDArea", "SDPetStore", "SDProject", "SDProjectSection", "SDTaskDo", "SDUserInfo"}));
    EXPECT_EQ(SDMigrationPlan::schemas().size(), 3);
    EXPECT_EQ(SDMigrationPlan::plan().stages.size(), 2);
    EXPECT_EQ(SDMigrationPlan::plan().currentVersion(), 3);
}

// The column list that every statement is built from must match the shipped tables.
TEST(Schema, TablesMatchTheStoredModels)
{
    const QString path = storePath();
    { auto db = openStore(path); }
    EXPECT_EQ(tableColumns(path, "SDArea"), declaredColumns<SDArea>());
    EXPECT_EQ(tableColumns(path, "SDPetStore"), declaredColumns<SDPetStore>());
    EXPECT_EQ(tableColumns(path, "SDProject"), declaredColumns<SDProject>());
    EXPECT_EQ(tableColumns(path, "SDProjectSection"), declaredColumns<SDProjectSection>());
    EXPECT_EQ(tableColumns(path, "SDTaskDo"), declaredColumns<SDTaskDo>());
    EXPECT_EQ(tableColumns(path, "SDUserInfo"), declaredColumns<SDUserInfo>());
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), 3);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM sqlite_master WHERE name = 'CloudOutbox'"), 1);
    // The day reads of the tasks go through their date indexes, not a walk over every task.
    {
        sql::Connection connection;
        connection.open(path, false);
        auto plan = connection.prepare(
            "EXPLAIN QUERY PLAN SELECT * FROM \"SDTaskDo\" WHERE ((\"startDate\" >= 1 AND \"startDate\" < 2) "
            "OR (\"deadline\" >= 1 AND \"deadline\" < 2)) ORDER BY rowid ASC");
        QStringList details;
        while (plan.step())
            details << plan.text(3);
        const QString joined = details.join(QStringLiteral(" | "));
        EXPECT_TRUE(joined.contains(QStringLiteral("SDTaskDo_startDate"))) << joined.toStdString();
        EXPECT_TRUE(joined.contains(QStringLiteral("SDTaskDo_deadline"))) << joined.toStdString();
        EXPECT_FALSE(joined.contains(QStringLiteral("SCAN"))) << joined.toStdString();
        auto reminded = connection.prepare(
            "EXPLAIN QUERY PLAN SELECT * FROM \"SDTaskDo\" WHERE (\"id\" IN ('a')) OR (\"reminder\" > 1)");
        QStringList steps;
        while (reminded.step())
            steps << reminded.text(3);
        EXPECT_TRUE(steps.join(u' ').contains(QStringLiteral("SDTaskDo_reminder"))) << steps.join(u' ').toStdString();
    }
    EXPECT_EQ(text(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
}

// The tables every existing store was created with, as shipped. The
// statements are written from the records' field lists; a list edited without
// a new schema version changes this text and fails here.
const char* const shippedVersion1 = R"sql(
CREATE TABLE "SDArea" (
    "color" TEXT,
    "userID" TEXT,
    "hadChanges" INTEGER NOT NULL,
    "icon" TEXT,
    "id" TEXT NOT NULL UNIQUE,
    "index" INTEGER,
    "isExpanded" INTEGER,
    "isEncrypted" INTEGER,
    "title" TEXT
);
CREATE INDEX "SDArea_index" ON "SDArea" ("index");

CREATE TABLE "SDPetStore" (
    "userID" TEXT NOT NULL,
    "currentBackground" TEXT,
    "currentClothes" TEXT,
    "currentCollar" TEXT,
    "currentHat" TEXT,
    "currentPet" TEXT NOT NULL,
    "hadChanges" INTEGER NOT NULL DEFAULT 0,
    "id" TEXT NOT NULL UNIQUE,
    "ownedBackgrounds" TEXT NOT NULL DEFAULT '[]',
    "ownedClothes" TEXT NOT NULL DEFAULT '{}',
    "ownedCollars" TEXT NOT NULL DEFAULT '{}',
    "ownedHats" TEXT NOT NULL DEFAULT '{}',
    "ownedPets" TEXT NOT NULL DEFAULT '{}',
    "ownedPetsNames" TEXT NOT NULL DEFAULT '{}',
    "userCoins" INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE "SDProject" (
    "areaID" TEXT NOT NULL,
    "baseProject" INTEGER NOT NULL DEFAULT 0,
    "color" TEXT,
    "userID" TEXT NOT NULL,
    "hadChanges" INTEGER NOT NULL DEFAULT 1,
    "icon" TEXT,
    "id" TEXT NOT NULL UNIQUE,
    "index" INTEGER NOT NULL,
    "internalID" TEXT,
    "isEncrypted" INTEGER NOT NULL,
    "notes" TEXT NOT NULL,
    "title" TEXT NOT NULL
);
CREATE INDEX "SDProject_index" ON "SDProject" ("index");
CREATE INDEX "SDProject_areaID" ON "SDProject" ("areaID");

CREATE TABLE "SDProjectSection" (
    "color" TEXT,
    "userID" TEXT NOT NULL,
    "hadChanges" INTEGER NOT NULL,
    "id" TEXT NOT NULL UNIQUE,
    "index" INTEGER,
    "isEncrypted" INTEGER NOT NULL,
    "projectID" TEXT NOT NULL,
    "title" TEXT
);
CREATE INDEX "SDProjectSection_projectID" ON "SDProjectSection" ("projectID", "index");

CREATE TABLE "SDTaskDo" (
    "beforeDoneProjectID" TEXT NOT NULL,
    "beforeDoneSectionID" TEXT NOT NULL,
    "coins" INTEGER NOT NULL,
    "completionDate" REAL,
    "creationDate" REAL NOT NULL,
    "deadline" REAL,
    "deletionDate" REAL,
    "done" INTEGER NOT NULL DEFAULT 0,
    "endDate" REAL,
    "endDateIncludesTime" INTEGER NOT NULL,
    "endRepeatDate" REAL,
    "hadChanges" INTEGER NOT NULL DEFAULT 1,
    "id" TEXT NOT NULL UNIQUE,
    "index" INTEGER NOT NULL,
    "isEncrypted" INTEGER NOT NULL,
    "lastRepeatDate" REAL,
    "notes" TEXT NOT NULL,
    "priority" INTEGER NOT NULL DEFAULT 1,
    "projectID" TEXT NOT NULL,
    "reminder" REAL,
    "repeatInterval" TEXT,
    "sectionID" TEXT NOT NULL,
    "startDate" REAL,
    "startDateIncludesTime" INTEGER NOT NULL,
    "title" TEXT NOT NULL
);
CREATE INDEX "SDTaskDo_sectionID" ON "SDTaskDo" ("sectionID");
CREATE INDEX "SDTaskDo_beforeDoneProjectID" ON "SDTaskDo" ("beforeDoneProjectID");
CREATE INDEX "SDTaskDo_endDateIncludesTime" ON "SDTaskDo" ("endDateIncludesTime") WHERE "endDateIncludesTime" = 1;

CREATE TABLE "SDUserInfo" (
    "badges" TEXT NOT NULL DEFAULT '{}',
    "completedTasks" INTEGER NOT NULL DEFAULT 0,
    "email" TEXT NOT NULL,
    "hadChanges" INTEGER NOT NULL,
    "id" TEXT NOT NULL UNIQUE,
    "memberSince" REAL NOT NULL,
    "nickname" TEXT NOT NULL,
    "recoveryCode" TEXT,
    "updateNotification" TEXT NOT NULL DEFAULT '',
    "userID" TEXT NOT NULL,
    "userName" TEXT NOT NULL
);
)sql";

QStringList schemaRows(const QString& path)
{
    sql::Connection connection;
    connection.open(path, false);
    auto statement = connection.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    QStringList rows;
    while (statement.step())
        rows << statement.text(0) + u'|' + statement.text(1) + u'|' + statement.text(2) + u'|' + statement.text(3);
    return rows;
}

TEST(Schema, Version1IsTheShippedTextByteForByte)
{
    EXPECT_EQ(SDSchemaV1::createStatements().toStdString(), std::string(shippedVersion1));

    // A store made at version 1 now holds the same schema as one made from the shipped text.
    MigrationPlan version1;
    version1.createFirst = SDSchemaV1::create;
    version1.firstVersion = SDSchemaV1::storeVersion;
    const QString made = storePath();
    { auto db = openStore(made, version1); }
    const QString shipped = storePath(QStringLiteral("shipped.sqlite"));
    {
        sql::Connection connection;
        connection.open(shipped, true);
        connection.exec(shippedVersion1);
    }
    const QStringList rows = schemaRows(made);
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows, schemaRows(shipped));
}

TEST(Schema, EveryModelRoundTripsThroughItsTable)
{
    auto db = openMemoryStore();
    SDPetStore pet;
    pet.id = QStringLiteral("pet");
    pet.currentPet = QStringLiteral("dog");
    pet.currentHat = QStringLiteral("cap");
    pet.ownedBackgrounds = {QStringLiteral("park"), QStringLiteral("beach")};
    pet.ownedPets = {{QStringLiteral("dog"), true}, {QStringLiteral("cat"), false}};
    pet.ownedPetsNames = {{QStringLiteral("dog"), QStringLiteral("Rex \"the\" dog")}};
    pet.userCoins = -3;
    wait(db->insert(pet));
    EXPECT_EQ(wait(db->fetch<SDPetStore>()), QList<SDPetStore>{pet});

    SDUserInfo user({{QStringLiteral("first"), true}}, 7, QStringLiteral("a@b.c"), QStringLiteral("U1"), true,
                    Date(12.25), QStringLiteral("Nick"), QStringLiteral("Name"));
    wait(db->insert(user));
    EXPECT_EQ(wait(db->fetch<SDUserInfo>()), QList<SDUserInfo>{user});

    SDTaskDo t = task(QStringLiteral("T"));
    t.deadline = Date(-5.5);
    t.repeatInterval = QStringLiteral("daily|1|");
    wait(db->insert(t));
    EXPECT_EQ(wait(db->fetch<SDTaskDo>()), QList<SDTaskDo>{t});

    SDArea area; // every optional absent
    wait(db->insert(area));
    EXPECT_EQ(wait(db->fetch<SDArea>()), QList<SDArea>{area});
}
