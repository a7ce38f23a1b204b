/*
 * Checks the plain value types for the user, sign-in state, pet store, pages, warnings and planner
 * layout. The tests build a sample, change one field at a time to see whether equality notices,
 * and send the records through JSON and back. Key sets and raw texts are pinned exactly, because
 * stored data depends on them. The tests share no state except the application version, which one
 * of them sets and resets.
 */
#include "JsonTestHelpers.h"

#include "Models/AuthState.h"
#include "Models/Panel.h"
#include "Models/PetStore.h"
#include "Models/PlannerLayout.h"
#include "Models/UserInfo.h"
#include "Models/Warning.h"

#include <QCoreApplication>
#include <QSet>

namespace {

UserInfo sampleUser()
{
    return UserInfo(QMap<QString, bool>{{"betaTester", true}}, 12, "ann@example.com", false, "uid-1",
                    Date(700000000.5), "Annie", QString("code"), "ann");
}

TEST(UserInfoTest, InitialiserSetsOwnerAndVersion)
{
    const UserInfo user = sampleUser();
    EXPECT_EQ(user.userID, "uid-1");
    EXPECT_EQ(user.completedTasks, 12);
    // With no application version set, the record falls back to "0.0.0".
    EXPECT_EQ(user.updateNotification, "0.0.0");

    QCoreApplication::setApplicationVersion("2.3.1");
    const UserInfo versioned = sampleUser();
    // The version belongs to the whole process, so it is reset as soon as the second sample is
    // built. Left in place, it would change the samples of later tests.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(versioned.updateNotification, "2.3.1");
    // The two samples differ in nothing but the version text, so this shows that equality includes
    // updateNotification.
    EXPECT_NE(versioned, user);

    UserInfo otherOwner = user;
    otherOwner.userID = "someone";
    EXPECT_NE(otherOwner, user);

    const UserInfo empty = UserInfo::empty();
    EXPECT_EQ(empty.badges, (QMap<QString, bool>{}));
    EXPECT_EQ(empty.completedTasks, 0);
    EXPECT_TRUE(empty.hadChanges);
    EXPECT_EQ(empty.recoveryCode, std::nullopt);
    // The empty record joins at the current time, so an exact comparison is not possible.
    EXPECT_LE(std::abs(empty.memberSince.timeIntervalSince(Date::now())), 5.0);
}

TEST(UserInfoTest, Json)
{
    const UserInfo user = sampleUser();
    const QJsonValue json = user.toJson();
    // Pins the full set of eleven keys. A renamed or added field changes the stored format and has
    // to be changed here too.
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"badges", "completedTasks", "email", "hadChanges", "id",
                                                   "memberSince", "nickname", "recoveryCode", "updateNotification",
                                                   "userID", "userName"}));
    EXPECT_EQ(UserInfo::fromJson(json), user);
    checkKeyRules<UserInfo>(json.toObject(), {"badges", "completedTasks", "recoveryCode"});

    UserInfo bare = user;
    bare.badges.reset();
    bare.completedTasks.reset();
    bare.recoveryCode.reset();
    // Absent optionals are left out instead of being written as null: eleven keys less the three
    // reset above leaves eight.
    EXPECT_EQ(keysOf(bare.toJson()).size(), 8u);
    EXPECT_EQ(UserInfo::fromJson(bare.toJson()), bare);

    QJsonObject badBadge = json.toObject();
    // One badge with a string in place of a bool makes the whole record fail to decode. The bad
    // entry is not skipped.
    badBadge.insert("badges", QJsonObject{{"x", "yes"}});
    EXPECT_TRUE(decodingError<UserInfo>(badBadge));
}

TEST(AuthStateTest, EqualityCoversTheUserRecord)
{
    AuthState a{AuthenticationState::unauthenticated, "", "", "", std::nullopt, UserInfo::empty()};
    AuthState b = a;
    EXPECT_EQ(a, b);
    // A difference of one second inside the nested user is enough to make the states unequal.
    b.user.memberSince = a.user.memberSince.addingTimeInterval(1);
    EXPECT_NE(a, b);
    // Starts again from a, so that the recovery code is the sole difference in the next
    // comparison.
    b = a;
    // An optional holding a null string is not the same as an empty optional, so the states
    // differ.
    b.recoveryCode = QString();
    EXPECT_NE(a, b);
}

TEST(PetStoreTest, Initialiser)
{
    const PetStore store = PetStore::starting();
    EXPECT_EQ(store.ownedPets, (QMap<QString, bool>{{"dog", true}}));
    EXPECT_EQ(store.currentPet, "dog");
    EXPECT_TRUE(store.hadChanges);
    EXPECT_TRUE(store.ownedPetsNames.isEmpty());
    EXPECT_FALSE(store.currentHat);
    EXPECT_EQ(store.userCoins, 0);
    // The id has the length of a UUID written with hyphens, 32 hex digits and 4 hyphens, and the
    // next line requires upper case.
    EXPECT_EQ(store.id.size(), 36);
    EXPECT_EQ(store.id, store.id.toUpper());
    EXPECT_NE(PetStore::starting().id, store.id);
    // Two starting stores are unequal because their ids differ, so a test that needs equal stores
    // must copy one.
    EXPECT_NE(PetStore::starting(), store);

    // An explicitly empty map of owned pets is kept as it is. The dog belongs to starting() and is
    // not filled in here.
    const PetStore ownsNothing("u", "cat", {}, {}, {}, {}, QMap<QString, bool>{}, 5);
    EXPECT_TRUE(ownsNothing.ownedPets.isEmpty());
    EXPECT_EQ(ownsNothing.userCoins, 5);
}

TEST(PetStoreTest, Json)
{
    // The cap is stored as false, so the comparison below also shows that a false entry is kept
    // and not dropped.
    PetStore store("u1", "cat", {"beach"}, {{"scarf", true}}, {{"red-collar", true}}, {{"cap", false}});
    store.currentHat = "cap";
    store.ownedPetsNames = {{"cat", "Tom"}};
    store.userCoins = 40;
    const QJsonValue json = store.toJson();
    EXPECT_EQ(keysOf(json).size(), 12u);
    EXPECT_EQ(PetStore::fromJson(json), store);
    checkKeyRules<PetStore>(json.toObject(), {"currentBackground", "currentClothes", "currentCollar", "currentHat"});
}

TEST(PetStoreTest, PetTypeNames)
{
    EXPECT_EQ(petTypeName(PetType::dog), "dog");
    EXPECT_EQ(petTypeName(PetType::cat), "cat");
    EXPECT_EQ(petTypeName(PetType::parrot), "parrot");
}

TEST(PanelTest, EqualityAndHash)
{
    EXPECT_EQ(Panel::project("p1"), Panel::project("p1"));
    EXPECT_EQ(qHash(Panel::project("p1")), qHash(Panel::project("p1")));
    EXPECT_NE(Panel::project("p1"), Panel::project("p2"));
    // The kind of panel counts as well as its id: a project whose id happens to be "inbox" is not
    // the inbox page.
    EXPECT_NE(Panel::project("inbox"), Panel::inbox());
    EXPECT_EQ(Panel(), Panel::today());
    const QSet<Panel> all{Panel::today(), Panel::planner(), Panel::inbox(), Panel::completed(), Panel::project(""),
                          Panel::profile(), Panel::recentlyDeleted(), Panel::allProjects()};
    // A QSet drops equal members, so a size of 8 means that no two of these panels are equal. A
    // project with an empty id still counts as a panel of its own.
    EXPECT_EQ(all.size(), 8);
}

TEST(WarningTest, EqualityAndTypeText)
{
    const Warning plain{std::nullopt, LocalizedText("Sync failed"), WarningType::error};
    Warning described = plain;
    described.description = LocalizedText("Try again");
    EXPECT_NE(plain, described);
    Warning withArgs = plain;
    withArgs.title = LocalizedText("Sync failed", {"x"});
    EXPECT_NE(plain, withArgs);
    // Raw texts are matched with case: "warning" is known and "Warning" gives no value.
    EXPECT_EQ(fromRawValue<WarningType>("warning"), WarningType::warning);
    EXPECT_EQ(fromRawValue<WarningType>("Warning"), std::nullopt);
    // The arguments fill the numbered places in order, "Today" for %1 and "09:05" for %2.
    EXPECT_EQ(LocalizedText("Reminder: %1 at %2", {"Today", "09:05"}).toString(), "Reminder: Today at 09:05");
}

TEST(PlannerLayoutTest, RawTexts)
{
    EXPECT_EQ(rawValue(PlannerLayout::month), "Month");
    EXPECT_EQ(fromRawValue<PlannerLayout>("Week"), PlannerLayout::week);
    // The raw text starts with a capital, so "week" is not recognised and gives no value instead
    // of a near match.
    EXPECT_EQ(fromRawValue<PlannerLayout>("week"), std::nullopt);
}

} // namespace
