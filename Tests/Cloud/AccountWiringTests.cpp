// The document clients over the real sign-in state: its user and refreshed
// ID token, the recovery code in its keychain.
#include "Auth/AuthFixture.h"
#include "CloudTestSupport.h"

#include "Data/Cloud/Authentication/CloudAccountOfAuth.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

using namespace CloudTest;

namespace {

// Checks that one account object, built from the app's client before anyone signs in, follows the
// sign-in state through its whole life. The test goes from no user to a new account, a forced
// token refresh, a recovery code read and replaced, an area written to the emulator, and a
// sign-out. Each step relies on the state the one before it left, so their order matters.
class AccountWiring : public AuthEmulatorTest {
protected:
    TestSupport::RecordingNotifications notifications;

    cloud::CloudConfig documentsConfig() const
    {
        cloud::CloudConfig config;
        config.baseUrl = emulator.baseUrl();
        config.projectID = emulator.options().projectId;
        // Far longer than the test runs, so no timed poll adds requests of its own. Retries wait
        // only 20 to 200 ms, which keeps a failed send from using up the waits in await.
        config.pollInterval = std::chrono::minutes(10);
        config.requestTimeout = std::chrono::milliseconds(3000);
        config.retryFirst = std::chrono::milliseconds(20);
        config.retryLast = std::chrono::milliseconds(200);
        return config;
    }
};

TEST_F(AccountWiring, theClientsSignWithTheCurrentUsersTokenAndReadTheCodeFromItsKeychain)
{
    SharedKey::cloudSync().set(true);
    Client app = makeClient();
    const CloudAccount account = cloudAccountOf(app.client);
    EXPECT_FALSE(await(account.credentials(false)).isValid()) << "nobody signed in";

    ASSERT_TRUE(await(app.client->createAccount("alice@example.com", "a password")));
    const cloud::CloudCredentials signedIn = await(account.credentials(false));
    ASSERT_TRUE(signedIn.isValid());
    EXPECT_EQ(signedIn.userID, app.client->authState->user().id);
    EXPECT_TRUE(await(account.credentials(true)).isValid()) << "a refreshed token";

    // Saved under the signed-in user's ID, since the account is then expected to find the code for
    // that user without being given an ID.
    await(app.keychain.saveRecoveryCode("the code", signedIn.userID));
    EXPECT_EQ(await(account.recoveryCode()), std::optional<QString>("the code"));
    await(account.setRecoveryCode(QString("restored")));
    // Read from the sign-in state rather than through the account, which shows that the setter
    // reached it.
    EXPECT_EQ(app.client->authState->recoveryCode(), std::optional<QString>("restored"));

    // A document written through them belongs to the signed-in user.
    ModelConfiguration configuration;
    configuration.path = TestSupport::testRoot() + QStringLiteral("/wiring.sqlite");
    const auto database = std::make_shared<ModelActorDatabase>(configuration);
    const auto store = cloud::DocumentStore::make(documentsConfig(), account.credentials,
                                                  std::make_shared<LocalOutbox>(database));
    LiveAreaFirestoreClient areas(LiveDocuments(store, account));
    await(areas.saveArea(Area(Area::Arguments{.id = "A", .title = "Home"})));
    // The row is looked up in the emulator next, so the write must have been sent by then.
    ASSERT_TRUE(await(store->flush()));
    const auto rows = emulator.database().query(
        QStringLiteral("SELECT owner FROM documents WHERE collection = 'areas' AND id = 'A'"), {});
    // Stops the test here if the row is missing, because the next line indexes it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), signedIn.userID);

    await(app.client->signOut());
    EXPECT_FALSE(await(account.credentials(false)).isValid()) << "signed out: nothing more is sent";
    // errorOf catches only this error type; any other exception would escape and fail the test.
    EXPECT_TRUE(errorOf<cloud::DocumentStoreError>(areas.fetchAreas()));
}

} // namespace
