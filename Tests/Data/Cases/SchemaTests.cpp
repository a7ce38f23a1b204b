/*
 * Checks the on-disk schema of the store from three sides: the column lists the models declare,
 * the tables an opened store really holds, and a fixed text of the version 1 statements. The
 * file-based tests let the store go out of scope at the end of a block or lambda, then look at the
 * file by its path through a plain connection or the scalar and text helpers. Two files count as
 * having the same schema when schemaRows gives equal lists, which is how created and migrated
 * stores are compared. The last test turns to the data and sends whole records through an
 * in-memory store.
 */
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

// Gives the column names in the order M::fields() lists them. That order matters, because the
// result is compared as a list with the columns of the real table.
template <typename M>
QStringList declaredColumns()
{
    QStringList names;
    // The fold over the comma operator runs left to right, one append for each field of the tuple,
    // so the names keep their declared order.
    std::apply([&](const auto&... f) { (names.append(QString::fromLatin1(f.name)), ...); }, M::fields());
    return names;
}

// Reads the columns of a table in table order. A table that does not exist yields no rows and no
// error, so the result is an empty list, which then fails against the declared columns.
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

// Five schemas go with four stages because a stage leads from one version to the next. A new
// version changes all three numbers here, and also the literal 5 that the tests below expect in
// user_version.
TEST(Schema, VersionModelsAndPlan)
{
    EXPECT_EQ(versionIdentifier.toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(models(), (QStringList{"SDArea", "SDPetStore", "SDProject", "SDProjectSection", "SDTaskDo", "SDUserInfo"}));
    EXPECT_EQ(SDMigrationPlan::schemas().size(), 5);
    EXPECT_EQ(SDMigrationPlan::plan().stages.size(), 4);
    EXPECT_EQ(SDMigrationPlan::plan().currentVersion(), 5);
}

// The column list that every statement is built from must match the shipped tables.
TEST(Schema, TablesMatchTheStoredModels)
{
    const QString path = storePath();
    { auto db = openStore(path); }
    // These are ordered comparisons: a column that is present but in another place fails like a
    // missing one. Only names are compared here, so a changed type, default or NOT NULL does not
    // show in these lines.
    EXPECT_EQ(tableColumns(path, "SDArea"), declaredColumns<SDArea>());
    EXPECT_EQ(tableColumns(path, "SDPetStore"), declaredColumns<SDPetStore>());
    EXPECT_EQ(tableColumns(path, "SDProject"), declaredColumns<SDProject>());
    EXPECT_EQ(tableColumns(path, "SDProjectSection"), declaredColumns<SDProjectSection>());
    EXPECT_EQ(tableColumns(path, "SDTaskDo"), declaredColumns<SDTaskDo>());
    EXPECT_EQ(tableColumns(path, "SDUserInfo"), declaredColumns<SDUserInfo>());
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), 5);
    // The outbox is not one of the models, so the column comparisons above do not cover it; this
    // only makes sure that it exists.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM sqlite_master WHERE name = 'CloudOutbox'"), 1);
    // The day reads of the tasks go through their date indexes, not a walk over every task.
    {
        sql::Connection connection;
        connection.open(path, false);
        // SQLite can answer an OR with one index search for each side and join the row sets. That
        // works only if both sides have an index: without one on deadline, say, the startDate
        // index would be of no use and the whole table would be walked.
        auto plan = connection.prepare(
            "EXPLAIN QUERY PLAN SELECT * FROM \"SDTaskDo\" WHERE ((\"startDate\" >= 1 AND \"startDate\" < 2) "
            "OR (\"deadline\" >= 1 AND \"deadline\" < 2)) ORDER BY rowid ASC");
        QStringList details;
        // Column 3 of a query plan row is its readable detail. It names the index used, and a walk
        // over a table shows there as SCAN.
        while (plan.step())
            details << plan.text(3);
        const QString joined = details.join(QStringLiteral(" | "));
        EXPECT_TRUE(joined.contains(QStringLiteral("SDTaskDo_startDate"))) << joined.toStdString();
        EXPECT_TRUE(joined.contains(QStringLiteral("SDTaskDo_deadline"))) << joined.toStdString();
        EXPECT_FALSE(joined.contains(QStringLiteral("SCAN"))) << joined.toStdString();
        // The id side can use the index behind its UNIQUE constraint, so what is tested is the
        // reminder side. Without its own index the OR would fall back to walking the table.
        auto reminded = connection.prepare(
            "EXPLAIN QUERY PLAN SELECT * FROM \"SDTaskDo\" WHERE (\"id\" IN ('a')) OR (\"reminder\" > 1)");
        QStringList steps;
        while (reminded.step())
            steps << reminded.text(3);
        EXPECT_TRUE(steps.join(u' ').contains(QStringLiteral("SDTaskDo_reminder"))) << steps.join(u' ').toStdString();
    }
    // Write-ahead logging is recorded in the file itself, so a separate connection sees it after
    // the store that set it has closed.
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

// Lists every object in the file with its stored SQL text. Sorting by name takes out the order of
// creation, while the text is compared as SQLite keeps it, so even different spacing inside a
// column list makes two schemas unequal. The indexes SQLite makes for UNIQUE columns appear as
// rows too.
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
    // The raw string starts with a line break before the first CREATE and ends with one after the
    // last statement. Both are part of the comparison, so createStatements has to produce them as
    // well.
    EXPECT_EQ(SDSchemaV1::createStatements().toStdString(), std::string(shippedVersion1));

    // A store made at version 1 now holds the same schema as one made from the shipped text.
    MigrationPlan version1;
    // This plan gets a creation step and a first version but no stages, so nothing from a later
    // version can enter the file.
    version1.createFirst = SDSchemaV1::create;
    version1.firstVersion = SDSchemaV1::storeVersion;
    const QString made = storePath();
    { auto db = openStore(made, version1); }
    const QString shipped = storePath(QStringLiteral("shipped.sqlite"));
    {
        sql::Connection connection;
        connection.open(shipped, true);
        // The whole script runs in one call, on a file that the store code has not touched.
        connection.exec(shippedVersion1);
    }
    const QStringList rows = schemaRows(made);
    // Two empty lists would be equal, so this makes sure that a schema was really read before the
    // comparison counts.
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows, schemaRows(shipped));
}

// A store file written by the version 3 program, tasks and outbox in it,
// opens at the current version with every row kept (an outbox row as one
// that adds to no counter and goes alone) and the schema a fresh store has; the
// first and last place of a section are then read through the section's index.
TEST(Schema, AVersion3StoreFileMigratesToTheSchemaOfAFreshStoreKeepingItsRows)
{
    MigrationPlan version3 = SDMigrationPlan::plan();
    // Cutting the stages that lead past version 3 makes the current code produce an old file. The
    // assertion below stops the test if the shortened plan ends anywhere else.
    version3.stages.removeIf([](const MigrationStage& stage) { return stage.toVersion > 3; });
    ASSERT_EQ(version3.currentVersion(), 3);
    const QString path = storePath(QStringLiteral("version3.sqlite"));
    QList<SDTaskDo> tasks;
    // The numbers passed run 0, 0, 1, 1 up to 19, 19, so they repeat in pairs. Every fourth task,
    // i = 0, 4 up to 36, gets "inbox": 10 tasks there and 30 in S1.
    for (int i = 0; i < 40; ++i)
        tasks << task(QStringLiteral("T%1").arg(i), i / 2, i % 4 ? QStringLiteral("S1") : QStringLiteral("inbox"));
    {
        auto db = openStore(path, version3);
        for (const SDTaskDo& t : tasks)
            wait(db->insertTask(t));
        sql::Connection connection;
        connection.open(path, false);
        // Plain SQL writes the outbox row with these five columns only. The values of increments
        // and groupID checked further down therefore do not come from this insert.
        connection.exec("INSERT INTO \"CloudOutbox\" (\"owner\", \"collection\", \"documentID\", \"kind\", "
                        "\"fields\") VALUES ('U', 'tasks', 'T1', 'set', '{}')");
    }
    ASSERT_EQ(scalar(path, "PRAGMA user_version"), 3);
    // Pins the starting point: the index covers sectionID alone. If it already had its later form,
    // the check after the migration would prove nothing.
    ASSERT_EQ(text(path, "SELECT sql FROM sqlite_master WHERE name = 'SDTaskDo_sectionID'"),
              QStringLiteral("CREATE INDEX \"SDTaskDo_sectionID\" ON \"SDTaskDo\" (\"sectionID\")"));

    // Opening with the full plan runs the remaining stages. The lambda closes the store once the
    // tasks are fetched, so the checks below read the file after the migrating store is gone.
    const QList<SDTaskDo> read = [&] {
        auto db = openStore(path);
        return wait(db->fetch<SDTaskDo>());
    }();
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), 5);
    // List equality covers order and every compared field, so the 40 tasks must also come back in
    // the order they were inserted.
    EXPECT_EQ(read, tasks);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM \"CloudOutbox\""), 1);
    EXPECT_EQ(text(path, "SELECT \"increments\" FROM \"CloudOutbox\""), QStringLiteral("{}"));
    EXPECT_EQ(scalar(path, "SELECT \"groupID\" FROM \"CloudOutbox\""), 0);
    const QString fresh = storePath(QStringLiteral("fresh.sqlite"));
    { auto db = openStore(fresh); }
    // The stored SQL text has to match, not just the columns. A stage that ends with an equivalent
    // table written differently from that of a new store fails here.
    EXPECT_EQ(schemaRows(path), schemaRows(fresh));
    EXPECT_EQ(text(path, "SELECT sql FROM sqlite_master WHERE name = 'SDTaskDo_sectionID'"),
              QStringLiteral("CREATE INDEX \"SDTaskDo_sectionID\" ON \"SDTaskDo\" (\"sectionID\", \"index\")"));

    sql::Connection connection;
    connection.open(path, false);
    for (const char* order : {"ASC", "DESC"}) {
        // With sectionID fixed, the entries of the index on (sectionID, index) already lie in
        // index order, so reading forwards gives the first place and backwards the last, and LIMIT
        // 1 can stop at once. The condition on id needs the table row, which is why the plan says
        // USING INDEX and not USING COVERING INDEX.
        const QByteArray query = QByteArray("EXPLAIN QUERY PLAN SELECT \"index\" FROM \"SDTaskDo\" WHERE \"sectionID\" = 'S1' "
                                            "AND \"id\" <> 'x' AND \"index\" IS NOT NULL ORDER BY \"index\" ")
            + order + " LIMIT 1";
        auto plan = connection.prepare(query.constData());
        QStringList steps;
        while (plan.step())
            steps << plan.text(3);
        const std::string joined = steps.join(QStringLiteral(" | ")).toStdString();
        EXPECT_NE(joined.find("USING INDEX SDTaskDo_sectionID"), std::string::npos) << joined;
        // SQLite reports a separate sort as a TEMP B-TREE. Its absence shows that the order comes
        // from the index, in both directions.
        EXPECT_EQ(joined.find("TEMP B-TREE"), std::string::npos) << joined;
    }
}

TEST(Schema, EveryModelRoundTripsThroughItsTable)
{
    auto db = openMemoryStore();
    SDPetStore pet;
    pet.id = QStringLiteral("pet");
    pet.currentPet = QStringLiteral("dog");
    pet.currentHat = QStringLiteral("cap");
    pet.ownedBackgrounds = {QStringLiteral("park"), QStringLiteral("beach")};
    // The values are picked to strain the encoding: a false entry that must not vanish from the
    // map, quotes inside a pet's name, and a negative number of coins.
    pet.ownedPets = {{QStringLiteral("dog"), true}, {QStringLiteral("cat"), false}};
    pet.ownedPetsNames = {{QStringLiteral("dog"), QStringLiteral("Rex \"the\" dog")}};
    pet.userCoins = -3;
    wait(db->insert(pet));
    EXPECT_EQ(wait(db->fetch<SDPetStore>()), QList<SDPetStore>{pet});

    // 12.25, like -5.5 below, has an exact binary form, so the date can be compared for equality
    // after its trip through a REAL column.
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
    // An absent optional must come back absent and not as an empty text or a zero, otherwise the
    // comparison fails.
    wait(db->insert(area));
    EXPECT_EQ(wait(db->fetch<SDArea>()), QList<SDArea>{area});
}
