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
    EXPECT_EQ(SDMigrationPlan::schemas().size(), 2);
    EXPECT_EQ(SDMigrationPlan::plan().stages.size(), 1);
    EXPECT_EQ(SDMigrationPlan::plan().currentVersion(), 2);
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
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), 2);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM sqlite_master WHERE name = 'CloudOutbox'"), 1);
    EXPECT_EQ(text(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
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
