/*
 * Drives the settings features one action at a time and checks their state together with what they
 * leave in the user defaults, the local store, the cloud and the account service. A send or
 * receive may carry a closure that makes the expected change to the state; without one, no change
 * is expected. The actions run against the fixture's services, so results are read back from there
 * and not from the state alone. Shared values, such as the user record and the cloud sync switch,
 * are set before the action that depends on them.
 */
#include "SettingsFixture.h"

#include "Platform/Settings/TypedSettings.h"
#include "Settings/SettingsFeature.h"
#include "Style/Fonts/FontManager.h"
#include "Utilities/UserDefaultsManager.h"

#include <QDir>
#include <QFile>

using namespace SettingsTest;
using S = SettingsFeature;
using P = ProfileFeature;

namespace {

// Adds nothing to the fixture: the tests build their own stores, since one drives the whole
// settings feature and the other the appearance part alone.
class SettingsFeatureTest : public SettingsFixture {};

TEST_F(SettingsFeatureTest, EachPageActionChangesOnlyItsOwnPartOfTheSettings)
{
    // Expected and actual states are compared by value, so two fresh ones must be equal before the
    // comparisons below mean anything.
    EXPECT_EQ(S::State{}, S::State{});
    // Changed in the shared value alone, not in the local store: UpdateUserStrings further down
    // has to take its two names from here.
    SharedKey::userInfo().withLock([](UserInfo& u) {
        u.userName = QStringLiteral("Ada");
        u.nickname = QStringLiteral("ada");
    });
    arch::TestStore<SettingsFeature> store(S::State{}, modifier());
    store.send(S::AppearanceAction{AppearanceFeature::setFontSizeFactor(1.1)},
               [](S::State& s) { s.appearanceState.fontSizeFactor.set(1.1); });
    store.send(S::GeneralSettingsAction{GeneralSettingsFeature::setShowPet(false)},
               [](S::State& s) { s.generalSettingsState.showPet.set(false); });
    // The names move from the shared record into the page's fields in one step, with no follow-up
    // action to receive.
    store.send(S::ProfileAction{P::UpdateUserStrings{}}, [](S::State& s) {
        s.profileState.userName = QStringLiteral("Ada");
        s.profileState.userNickname = QStringLiteral("ada");
    });
    store.finish();
    // The switches are the user defaults themselves.
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("fontSizeFactor")), QVariant(1.1));
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("showPet")), QVariant(false));
}

TEST_F(SettingsFeatureTest, AChosenDesignReachesTheFontManagerAndTheUserDefaults)
{
    // The font manager is shared by the whole process, so the start is fixed. From Rounded, the
    // loop's order makes each step a real change (Serif, Monospaced, Default, Rounded) and ends
    // where it began.
    FontManager::shared().setFontDesign(FontDesign::Rounded);
    arch::TestStore<AppearanceFeature> store(AppearanceFeature::State{}, [this](arch::DependencyValues& d) {
        install(d);
        // Added on top of install(), which does not supply it; that is why this store gets its own
        // closure in place of modifier().
        d.set<UserDefaultsManager>(UserDefaultsManager::liveValue());
    });
    for (FontDesign design : {FontDesign::Serif, FontDesign::Monospaced, FontDesign::Default, FontDesign::Rounded}) {
        // No state change is expected: the choice is looked up in the font manager and, by its
        // name, in the user defaults.
        store.send(AppearanceFeature::FontDesignButtonTapped{design});
        EXPECT_EQ(FontManager::shared().fontDesign(), design);
        EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("fontDesign")), QVariant(fontDesignName(design)));
    }
    store.finish();
}

// Gives the profile tests one store, remade for each test, and the two sequences they share:
// filling the fields and tapping sign-out.
class ProfileFeatureTest : public SettingsFixture {
protected:
    std::unique_ptr<arch::TestStore<ProfileFeature>> store;
    void SetUp() override
    {
        // The base goes first because it creates the account client that modifier() hands to the
        // store.
        SettingsFixture::SetUp();
        store = std::make_unique<arch::TestStore<ProfileFeature>>(P::State{}, modifier());
    }
    void TearDown() override
    {
        // The store goes before the base drains the background tasks and the fixture's services
        // are destroyed.
        store.reset();
        SettingsFixture::TearDown();
    }
    // Ada's record stored and shown in the page's fields.
    void showStoredUser()
    {
        storeUser(QStringLiteral("Ada"), QStringLiteral("ada"));
        store->send(P::UpdateUserStrings{}, [](P::State& s) {
            s.userName = QStringLiteral("Ada");
            s.userNickname = QStringLiteral("ada");
        });
    }
    // The sign-out row: the outbox is sent first (this cloud has none), then
    // the sign-out goes on or asks.
    void tapSignOut(bool asks)
    {
        // With asks false the caller has to receive UserSignedOut next; with true the flow stops
        // at the alert until the test answers it.
        store->send(P::SignOutButtonTapped{}, [](P::State& s) { s.isSendingOutbox = true; });
        store->receive(P::OutboxSent{0}, [asks](P::State& s) {
            s.isSendingOutbox = false;
            s.showSignOutAlert = asks;
        });
    }
};

TEST_F(ProfileFeatureTest, EveryEditIsSavedToTheStoreTheCloudAndTheSharedRecord)
{
    showStoredUser();
    // An edit through the binding changes the field and starts a save at once, counted in
    // savesRunning until SaveFinished takes it down again.
    store->send(VEL_BINDING(P::State, userName, QStringLiteral("Adam")), [](P::State& s) {
        s.userName = QStringLiteral("Adam");
        s.savesRunning = 1;
    });
    store->receive(P::SaveFinished{}, [](P::State& s) { s.savesRunning = 0; });
    store->finish();
    const UserInfo stored = awaitTask(data.userDB.fetchUserInfo());
    EXPECT_EQ(stored.userName, QStringLiteral("Adam"));
    // The nickname was not edited, so saving the name must leave it as it was stored.
    EXPECT_EQ(stored.nickname, QStringLiteral("ada"));
    EXPECT_TRUE(stored.hadChanges);
    EXPECT_EQ(SharedKey::userInfo().value().userName, QStringLiteral("Adam"));
    // Stops the test on an empty list, where last() would not be valid.
    ASSERT_FALSE(cloud.usersSaved().isEmpty());
    EXPECT_EQ(cloud.usersSaved().last().userName, QStringLiteral("Adam"));
}

// Keys typed while earlier keys are still being saved: an earlier save's
// record reaching the shared value does not take back what was typed since,
// and once the last save ends the fields and the store hold every key.
TEST_F(ProfileFeatureTest, AnEarlierSavesRecordDoesNotTakeBackLaterKeys)
{
    showStoredUser();
    store->send(VEL_BINDING(P::State, userName, QStringLiteral("Adam")), [](P::State& s) {
        s.userName = QStringLiteral("Adam");
        s.savesRunning = 1;
    });
    // Sent before the first SaveFinished, so two saves overlap. A count is needed, not a flag: it
    // goes 1, 2, then 1 and 0 as they end.
    store->send(VEL_BINDING(P::State, userName, QStringLiteral("Adams")), [](P::State& s) {
        s.userName = QStringLiteral("Adams");
        s.savesRunning = 2;
    });
    // The first save's record, as it reaches the shared value before the second ends.
    UserInfo first = SharedKey::userInfo().value();
    first.userName = QStringLiteral("Adam");
    SharedKey::userInfo().set(first);
    // The shared record now says "Adam", yet no change is expected: with savesRunning at 2 the
    // field keeps "Adams".
    store->send(P::UpdateUserStrings{});
    store->receive(P::SaveFinished{}, [](P::State& s) { s.savesRunning = 1; });
    store->receive(P::SaveFinished{}, [](P::State& s) { s.savesRunning = 0; });
    store->finish();
    EXPECT_EQ(awaitTask(data.userDB.fetchUserInfo()).userName, QStringLiteral("Adams"));
    EXPECT_EQ(SharedKey::userInfo().value().userName, QStringLiteral("Adams"));
}

TEST_F(ProfileFeatureTest, WithCloudSyncOnTheSignOutHappensAtOnce)
{
    SharedKey::cloudSync().set(true);
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"));
    tapSignOut(false);
    store->receive(P::UserSignedOut{});
    store->finish();
    EXPECT_FALSE(signedIn());
}

// With sync off the local data exists nowhere else: the sign-out asks first,
// and an export it was asked for must succeed before anything is deleted.
TEST_F(ProfileFeatureTest, WithCloudSyncOffTheSignOutAsksAndExportsFirst)
{
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"));
    Area area;
    area.id = QStringLiteral("A1");
    area.title = QStringLiteral("Home");
    // The export writes what the store holds.
    awaitTask(data.database->addArea(area));
    SharedKey::allAreas().withLock([&](auto& areas) { areas.set(area); });
    // Kept as a starting point, so the check at the end counts the wipes of this test alone.
    const int wipesBefore = localDataWipeCount();

    tapSignOut(true);
    EXPECT_TRUE(signedIn());
    // Dismissing the alert goes through the same binding as an edit, so it starts a save too, and
    // it does not sign out.
    store->send(VEL_BINDING(P::State, showSignOutAlert, false), [](P::State& s) {
        s.showSignOutAlert = false;
        s.savesRunning = 1;
    });
    // When the last running save ends, the fields are refilled from the shared record. They change
    // here because this test did not load them beforehand.
    store->receive(P::SaveFinished{}, [](P::State& s) {
        s.savesRunning = 0;
        s.userName = SharedKey::userInfo().value().userName;
        s.userNickname = SharedKey::userInfo().value().nickname;
    });
    store->finish();
    EXPECT_TRUE(signedIn());

    // An export that cannot be written keeps the user signed in.
    QFile blocker(TestSupport::testRoot() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tapSignOut(true);
    // The alert closes, but no UserSignedOut is received afterwards: the failed export ends the
    // sign-out there.
    store->send(P::SignOutAlertButtonTapped{blocker.fileName() + QStringLiteral("/inside")},
                [](P::State& s) { s.showSignOutAlert = false; });
    store->finish();
    EXPECT_TRUE(signedIn());
    ASSERT_TRUE(SharedKey::warning().value().has_value());
    EXPECT_EQ(SharedKey::warning().value()->title.key, QStringLiteral("Error exporting data"));
    // It says the sign-out did not happen, and why.
    ASSERT_TRUE(SharedKey::warning().value()->description.has_value());
    EXPECT_EQ(SharedKey::warning().value()->description->toString(),
              QStringLiteral("You are still signed in: the file could not be written (cannot create the folder %1).")
                  .arg(blocker.fileName() + QStringLiteral("/inside")));

    const QString folder = TestSupport::testRoot() + QStringLiteral("/export");
    QDir().mkpath(folder);
    tapSignOut(true);
    store->send(P::SignOutAlertButtonTapped{folder}, [](P::State& s) { s.showSignOutAlert = false; });
    store->receive(P::UserSignedOut{});
    store->finish();
    EXPECT_FALSE(signedIn());
    QFile exported(folder + QStringLiteral("/AppData.json"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().contains("Home"));
    // Background work is finished before the wipes are counted. The result is exactly one more:
    // neither the dismissed alert nor the failed export wiped anything.
    tasks->drain();
    EXPECT_EQ(localDataWipeCount(), wipesBefore + 1);
}

// The account is proved with the password the user types, never with a
// stored one; a wrong one keeps the account and the alert.
TEST_F(ProfileFeatureTest, DeletingTheAccountAsksForItsPasswordAndIgnoresASecondPress)
{
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"));
    store->send(P::DeleteButtonTapped{}, [](P::State& s) { s.showAccountDeletionAlert = true; });

    store->send(P::DeleteAlertButtonTapped{QStringLiteral("wrong-pass")}, [](P::State& s) { s.isDeletingAccount = true; });
    store->send(P::DeleteAlertButtonTapped{QStringLiteral("wrong-pass")}); // ignored while running
    // Two presses give one response. The closure leaves showAccountDeletionAlert alone, so the
    // alert is still open for another try.
    store->receive(P::DeleteAccountResponse{false}, [](P::State& s) { s.isDeletingAccount = false; });
    EXPECT_TRUE(signedIn());
    EXPECT_TRUE(authWarnings.contains(QStringLiteral("Error deleting account")));

    // Sent from the alert that stayed open, without a new DeleteButtonTapped.
    store->send(P::DeleteAlertButtonTapped{QStringLiteral("secret-pass-1")}, [](P::State& s) { s.isDeletingAccount = true; });
    store->receive(P::DeleteAccountResponse{true}, [](P::State& s) {
        s.isDeletingAccount = false;
        s.showAccountDeletionAlert = false;
    });
    store->receive(P::UserSignedOut{});
    store->finish();
    EXPECT_FALSE(signedIn());
}

TEST_F(ProfileFeatureTest, DeletingWithNobodySignedInDeletesNothing)
{
    store->send(P::DeleteButtonTapped{}, [](P::State& s) { s.showAccountDeletionAlert = true; });
    store->send(P::DeleteAlertButtonTapped{QStringLiteral("x")}, [](P::State& s) { s.isDeletingAccount = true; });
    // With no account the answer is false whatever was typed; the alert stays open and no
    // UserSignedOut follows.
    store->receive(P::DeleteAccountResponse{false}, [](P::State& s) { s.isDeletingAccount = false; });
    store->finish();
}

} // namespace
