/*
 * Drives the Apple sign-in through the onboarding feature with a test store, from the finished
 * authorization to the stage the user lands on. Each flow starts at servicesSignIn with one
 * completion action; where follow-up actions come, the test receives them in order and states what
 * each changes. Afterwards it looks at what was left outside the state: the keychain, the saved
 * cloud records or the shared warning. Whether an account is new or existing depends on the
 * subject, so an existing one is made with the auth service before the flow starts.
 */
#include "FlowFixture.h"

#include "Auth/AuthFixture.h"

using namespace OnboardingTest;

namespace {

const QString kNonce = QStringLiteral("raw-nonce-of-this-attempt");

// Builds the action of a successful authorization. The identity token carries the SHA-256 hash of
// the nonce and the action carries the raw nonce, the pair that a nonce check compares, so both
// must come from kNonce.
F::HandleSignInWithAppleCompletion completion(const QString& subject, const QString& email,
                                              std::optional<QString> fullName)
{
    AppleIDCredential credential;
    credential.user = subject;
    credential.identityToken = appleIdentityToken(subject, email, sha256Hex(kNonce)).toUtf8();
    credential.email = email;
    credential.fullName = std::move(fullName);
    return F::HandleSignInWithAppleCompletion{AppleAuthorization{credential}, kNonce};
}

// Makes a predicate that accepts an action of type Case and copies it out, for values the test
// cannot know beforehand, such as a new code. It keeps a reference, so the optional must outlive
// the receive call.
template <typename Case>
std::function<bool(const F::Action&)> capture(std::optional<Case>& into)
{
    return [&into](const F::Action& action) {
        if (const auto* found = std::get_if<Case>(&action))
            into = *found;
        // Give each expected action a fresh optional: one that is already filled answers true for
        // whatever action comes next.
        return into.has_value();
    };
}

} // namespace

class SignInWithAppleFlowTest : public OnboardingFlowTest {
protected:
    // An Apple account signed in once on another device: its uid.
    QString existingAppleAccount(const QString& subject)
    {
        // Signing in once creates the account, and the same subject later leads back to the same
        // uid.
        const QString token = appleIdentityToken(subject, QString(), QString());
        const AuthDataResult made =
            CloudTest::await(service->signIn(OAuthProvider::credential(appleProviderID, token, QString())));
        // Leaves nobody signed in, so the flow under test does its own sign-in.
        CloudTest::await(service->signOut());
        return made.user.uid;
    }
};

TEST_F(SignInWithAppleFlowTest, ANewAccountGetsACodeInTheKeychainAndARecordWithoutIt)
{
    auto store = makeStore(at(S::servicesSignIn));
    store->send(completion("apple-ivy", "ivy@example.com", QString("Ivy Example")),
                [](F::State& s) { s.isAuthenticating = true; });
    store->receive(F::UpdateIsNewUser{true}, [](F::State& s) { s.isNewUser = true; });
    std::optional<F::UpdateRecoveryCode> code;
    // The predicate has filled the optional by the time this change is applied, so its value can
    // be used as the expected one.
    store->receiveWhere(capture(code), "UpdateRecoveryCode", [&](F::State& s) { s.recoveryCode = code->value; });
    std::optional<F::UpdateAuthState> signedIn;
    store->receiveWhere(capture(signedIn), "UpdateAuthState", [&](F::State& s) {
        s.authState = signedIn->newState;
        s.isAuthenticating = false;
        // A new account stops at recoveryCode, where its code is shown, and not at a later stage.
        s.stage = S::recoveryCode;
    });
    receiveRefresh(*store);
    store->finish();

    const QString uid = signedIn->newState.user.id;
    EXPECT_EQ(code->value.size(), 32);
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), code->value);
    ASSERT_FALSE(cloud.usersSaved().isEmpty());
    const UserInfo record = cloud.usersSaved().first();
    EXPECT_EQ(record.id, uid);
    // "Ivy Example" is cut to its first name for both the nickname and the user name.
    EXPECT_EQ(record.nickname, "Ivy");
    EXPECT_EQ(record.userName, "Ivy");
    EXPECT_EQ(record.email, "ivy@example.com");
    // The code is kept in the keychain, checked above, and must not travel with the record.
    EXPECT_EQ(record.recoveryCode, std::nullopt);
}

TEST_F(SignInWithAppleFlowTest, AFailedOrTokenlessAuthorizationWarnsAndGivesTheChoiceBack)
{
    struct Case {
        F::HandleSignInWithAppleCompletion action;
        QString warning;
    };
    const QList<Case> cases{
        {F::HandleSignInWithAppleCompletion{
             AppleAuthorizationError(AppleAuthorizationError::Code::canceled, "The user canceled."), kNonce},
         "Error signing in with Apple: The user canceled."},
        {F::HandleSignInWithAppleCompletion{AppleAuthorization{AppleIDCredential{}}, kNonce},
         "Error signing in with Apple: Unable to fetch identity token."},
    };
    for (const Case& c : cases) {
        // The warning is shared and outlives each store; one left by the first case would spoil
        // the text of the second.
        SharedKey::warning().set(std::nullopt);
        F::State initial = at(S::servicesSignIn);
        // Starts as if the Apple dialog were still open, so the change to false can be seen.
        initial.isAuthenticating = true;
        auto store = makeStore(initial);
        store->send(c.action, [](F::State& s) { s.isAuthenticating = false; });
        store->finish();
        EXPECT_EQ(warningText(), c.warning);
    }
    // Another kind of credential ends quietly.
    F::State initial = at(S::servicesSignIn);
    initial.isAuthenticating = true;
    auto store = makeStore(initial);
    store->send(F::HandleSignInWithAppleCompletion{AppleAuthorization{std::nullopt}, kNonce},
                [](F::State& s) { s.isAuthenticating = false; });
    store->finish();
}

// An existing account whose code is not on this machine (item missing or
// "Error") is asked for it; no new code is made.
TEST_F(SignInWithAppleFlowTest, AnExistingAccountWithoutItsCodeIsAskedForIt)
{
    // The two cases part ways: with no keychain item the code on the cloud record is used and the
    // flow reaches allSet; with "Error" stored it stops at recoveryCodeRequest.
    for (const std::optional<QString>& item : {std::optional<QString>(), std::optional<QString>("Error")}) {
        SCOPED_TRACE(item.value_or("missing").toStdString());
        // A subject for each case gives each its own account and keychain item.
        const QString subject = QStringLiteral("apple-") + item.value_or("missing");
        const QString uid = existingAppleAccount(subject);
        cloudRecord(uid, "Jo", QString("CODE-ON-RECORD"));
        if (item)
            CloudTest::await(keychain.saveRecoveryCode(*item, uid));
        auto store = makeStore(at(S::servicesSignIn));
        store->send(completion(subject, QString(), std::nullopt), [](F::State& s) { s.isAuthenticating = true; });
        if (!item) {
            // The record's code is there to go on with: both blocks report the signed-in state.
            store->finish();
            store->receive(F::UpdateNickname{"Jo"}, [](F::State& s) { s.userName = "Jo"; });
            std::optional<F::UpdateAuthState> first;
            store->receiveWhere(capture(first), "UpdateAuthState", [&](F::State& s) {
                s.authState = first->newState;
                s.isAuthenticating = false;
                s.stage = S::allSet;
            });
            // The first report already set the stage and ended the waiting, so the second changes
            // the auth state alone.
            std::optional<F::UpdateAuthState> second;
            store->receiveWhere(capture(second), "UpdateAuthState", [&](F::State& s) { s.authState = second->newState; });
            // Two reports of the signed-in state bring two refreshes.
            receiveRefresh(*store, 2);
            store->finish();
            EXPECT_EQ(first->newState.recoveryCode, QString("CODE-ON-RECORD"));
            EXPECT_EQ(auth->authState->recoveryCode(), QString("CODE-ON-RECORD"));
        } else {
            store->receive(F::UpdateStage{S::recoveryCodeRequest},
                           [](F::State& s) { s.stage = S::recoveryCodeRequest; });
            receiveRefresh(*store);
            store->finish();
            // Asking for the code leaves the stored item as it was.
            EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), "Error");
        }
        // Takes the record away again, so it does not stay behind for the next case.
        cloud.documents->removeRemote(QStringLiteral("users"), uid);
    }
}

TEST_F(SignInWithAppleFlowTest, AnExistingAccountWithoutAnyCodeIsAskedForItRatherThanGivenANewOne)
{
    const QString uid = existingAppleAccount("apple-kim");
    // Unlike the missing-item case above, the record has no code to go on with either.
    cloudRecord(uid, "Kim", std::nullopt);
    auto store = makeStore(at(S::servicesSignIn));
    store->send(completion("apple-kim", QString(), std::nullopt), [](F::State& s) { s.isAuthenticating = true; });
    store->receive(F::UpdateStage{S::recoveryCodeRequest}, [](F::State& s) { s.stage = S::recoveryCodeRequest; });
    receiveRefresh(*store);
    store->finish();
    // A code made during this sign-in would show up here or in the auth state.
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), std::nullopt);
    EXPECT_EQ(auth->authState->recoveryCode(), std::nullopt);
}
