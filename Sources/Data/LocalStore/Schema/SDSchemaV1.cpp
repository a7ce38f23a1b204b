#include "Data/LocalStore/Schema/SDSchemaV1.h"
#include "Data/LocalStore/Schema/SDSchemaV2.h"

namespace SDSchemaV1 {

QStringList models()
{
    return {QStringLiteral("SDArea"), QStringLiteral("SDPetStore"), QStringLiteral("SDProject"),
            QStringLiteral("SDProjectSection"), QStringLiteral("SDTaskDo"), QStringLiteral("SDUserInfo")};
}

// The tables of version 1 as they were shipped; later versions change them
// only through migration stages, never by editing this text.
void create(sql::Connection& connection)
{
    connection.exec(R"sql(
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
)sql");
}

} // namespace SDSchemaV1

MigrationPlan SDMigrationPlan::plan()
{
    MigrationPlan plan;
    plan.createFirst = SDSchemaV1::create;
    plan.firstVersion = SDSchemaV1::storeVersion;
    plan.stages.append(SDSchemaV2::fromV1());
    return plan;
}
