// The account layer and the holder of the sign-in state against the emulator on loopback.
#include "AuthFixture.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/Dependencies.h"
#include "Support/TestEnvironment.h"
#include "Utilities/AuthErrorMessage.h"

#include <QJsonArray>

namespace {

using Code = AuthError::Code;

// Follows one account through the two halves of being signed in: a user known to the service, and
// a recovery code in the keychain. Only both together count as authenticated.
TEST_F(AuthEmulatorTest, SignUpSignInAndTheStateThatFollows)
{
    auto [client, service, keychain] = makeClient();
    EXPECT_TRUE(awaitTask(client->createAccount("ada@example.com", "correct horse")));
    const QString uid = awaitTask(client->userID());
    ASSERT_FALSE(uid.isEmpty());

    // A service user without a recovery code in the keychain is not signed in, but shows the cloud user.
    AuthState state = awaitTask(client->currentAuthState());
    EXPECT_EQ(state.authenticationState, AuthenticationState::unauthenticated);
    EXPECT_EQ(state.user.id, uid);
    EXPECT_EQ(state.user.email, "ada@example.com");

    // The code is stored under the user's id, so it counts for this account only.
    awaitTask(keychain.saveRecoveryCode("alpha beta gamma", uid));
    state = awaitTask(client->currentAuthState());
    EXPECT_EQ(state.authenticationState, AuthenticationState::authenticated);
    EXPECT_EQ(state.recoveryCode, "alpha beta gamma");

    const auto user = awaitTask(service->currentUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, uid);
    // The size is asserted before the first element is read, because an empty list would make that
    // read undefined.
    ASSERT_EQ(user->providerData.size(), 1u);
    EXPECT_EQ(user->providerData[0].providerID, passwordProviderID);
    ASSERT_TRUE(user->metadata.creationDate && user->metadata.lastSignInDate);
    // The difference is taken without its sign and may be up to a minute, so a small gap between
    // the clocks in either direction does not matter.
    EXPECT_LE(qAbs(user->metadata.creationDate->secsTo(QDateTime::currentDateTimeUtc())), 60);

    // A second client signs in to the same account.
    auto second = makeClient();
    EXPECT_TRUE(awaitTask(second.client->signIn(QString("ada@example.com"), QString("correct horse"))));
    EXPECT_EQ(awaitTask(second.client->userID()), uid);
    // The id is checked from the service's side as well: the token must lead the emulator to the
    // same account.
    EXPECT_EQ(emulator.uidForAuthorization("Bearer " + awaitTask(second.client->idToken())), uid);
}

// Stands in for the keychain's read and fails for recovery codes while the flag is set. The
// arguments are taken by value because a coroutine may outlive its caller's temporaries, and the
// flag is shared so that the test can change it after the store has been copied.
QCoro::Task<std::optional<QString>> readFailingCodes(KeychainStore base, std::shared_ptr<bool> failing, QString name)
{
    // Only recovery codes fail. Other entries stay readable, so the failure under test is not
    // mixed with a lost session.
    if (*failing && name.startsWith(QStringLiteral("RecoveryCode-")))
        throw KeychainHelper::KeychainError::unknown(9, QStringLiteral("the service timed out"));
    co_return co_await base.read(std::move(name));
}

// A recovery code that cannot be read is not a missing one: the state says the
// account cannot be read now, with the keychain's reason, and nothing else.
TEST_F(AuthEmulatorTest, AnUnreadableRecoveryCodeLeavesTheAccountUnknown)
{
    const KeychainStore base = KeychainStore::inMemory();
    auto failing = std::make_shared<bool>(true);
    KeychainStore keychain = base;
    // Only the read is replaced, so the code saved below still reaches the base store. The lambda
    // is no coroutine itself: it passes its captures on as arguments, so they need not live as
    // long as the read.
    keychain.read = [base, failing](QString name) { return readFailingCodes(base, failing, std::move(name)); };
    auto [client, service, helper] = makeClient(keychain);
    ASSERT_TRUE(awaitTask(client->createAccount("ada@example.com", "correct horse")));
    const QString uid = awaitTask(client->userID());
    awaitTask(helper.saveRecoveryCode("alpha beta gamma", uid));

    AuthState state = awaitTask(client->currentAuthState());
    EXPECT_EQ(state.authenticationState, AuthenticationState::unavailable);
    // The text carries the status 9 and the message thrown by the failing read.
    EXPECT_EQ(state.errorMessage, "Keychain error (status 9): the service timed out");
    EXPECT_FALSE(state.recoveryCode);
    EXPECT_EQ(state.user.id, uid);

    *failing = false;
    // The same client asks again without a new sign-in. The earlier failure must not stick once
    // the keychain answers.
    state = awaitTask(client->currentAuthState());
    EXPECT_EQ(state.authenticationState, AuthenticationState::authenticated);
    EXPECT_EQ(state.recoveryCode, "alpha beta gamma");
}

TEST_F(AuthEmulatorTest, ServiceErrorsCarryTheirCodes)
{
    // The taken address must exist before the cases run: it serves the wrong password case and
    // both cases of an existing email.
    auto existing = makeClient();
    awaitTask(existing.client->createAccount("taken@example.com", "secret123"));

    struct Case {
        const char* name;
        // Chooses the call: true creates an account, false signs in.
        bool signUp;
        const char* email;
        const char* password;
        qint64 code;
    };
    const Case cases[] = {
        {"wrong password", false, "taken@example.com", "wrong-one", Code::wrongPassword},
        {"unknown user", false, "nobody@example.com", "secret123", Code::userNotFound},
        {"email exists", true, "taken@example.com", "secret123", Code::emailAlreadyInUse},
        {"email exists in other case", true, "TAKEN@example.com", "secret123", Code::emailAlreadyInUse},
        {"badly formed email", true, "not an email", "secret123", Code::invalidEmail},
        {"weak password", true, "new@example.com", "12345", Code::weakPassword},
    };
    for (const Case& c : cases) {
        // Each case starts with a new client, so neither a user nor an error message is carried
        // over from the case before.
        auto [client, service, keychain] = makeClient();
        auto task = c.signUp ? client->createAccount(c.email, c.password)
                             : client->signIn(QString(c.email), QString(c.password));
        // Both calls are expected to end in an error, which is fetched here as a value and not
        // thrown into the test.
        const auto error = authErrorOf(std::move(task));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCode(), c.code) << c.name;
        EXPECT_EQ(error->errorDomain(), authErrorDomain) << c.name;
        // A refused attempt leaves no user behind, not even a partly signed-in one.
        EXPECT_FALSE(awaitTask(service->currentUser())) << c.name;
        // The same error is also put in the observable state, where a screen can show it.
        EXPECT_EQ(client->authState->errorMessage(), error->localizedDescription()) << c.name;
        if (!c.signUp) {
            EXPECT_EQ(client->authState->user().email, "") << c.name;
            // Taking the warning off the list means that the next sign-in case must produce its
            // own.
            EXPECT_EQ(warnings.takeLast(), "Error signing in") << c.name;
        }
    }
    // The sign-in screens' texts of these codes.
    EXPECT_EQ(authErrorMessage(AuthError(Code::wrongPassword)).key, "The email and password do not match. Please try again.");
    EXPECT_EQ(authErrorMessage(AuthError(Code::userNotFound)).key, "No account found with this email. Please sign up first.");
}

TEST_F(AuthEmulatorTest, ARestartKeepsTheUserSignedIn)
{
    const KeychainStore keychain = KeychainStore::inMemory();
    QString uid;
    {
        // The client is destroyed at the end of this block, so the keychain is all that passes to
        // the next one.
        auto first = makeClient(keychain);
        awaitTask(first.client->createAccount("kept@example.com", "secret123"));
        uid = awaitTask(first.client->userID());
        awaitTask(first.keychain.saveRecoveryCode("one two three", uid));
    }
    // A new process: a new client over the same keychain.
    auto again = makeClient(keychain);
    // No password is given again: the session and the recovery code both come from the shared
    // keychain.
    const AuthState state = awaitTask(again.client->currentAuthState());
    EXPECT_EQ(state.authenticationState, AuthenticationState::authenticated);
    EXPECT_EQ(state.user.id, uid);
    EXPECT_EQ(state.user.email, "kept@example.com");
    // Its first token comes from the kept refresh token.
    EXPECT_EQ(emulator.uidForAuthorization("Bearer " + awaitTask(again.client->idToken())), uid);
}

TEST_F(AuthEmulatorTest, ADeadRefreshTokenSignsOutCleanly)
{
    // Two ways for a refresh token to die, each with the code the client must report. The action
    // runs in the middle of the test, once the account is signed in and listened to.
    struct Case {
        const char* name;
        std::function<void(CloudEmulator&, const QString& uid)> kill;
        qint64 code;
    };
    const Case cases[] = {
        {"revoked",
         [this](CloudEmulator&, const QString& uid) {
             EXPECT_EQ(emulatorCall("POST", "/emulator/v1/projects/p/accounts/" + uid + ":revokeRefreshTokens").status, 200);
         },
         Code::userTokenExpired},
        {"expired",
         [](CloudEmulator& emu, const QString&) {
             // The token lives 60 seconds and the clock moves 120, so it has expired by the next
             // refresh.
             emu.setRefreshTokenLifetime(60);
             emu.advanceClock(120);
         },
         Code::userTokenExpired},
    };
    for (const Case& c : cases) {
        const KeychainStore keychain = KeychainStore::inMemory();
        auto [client, service, helper] = makeClient(keychain);
        // The address holds the case's name because the emulator keeps its accounts from one round
        // to the next.
        awaitTask(client->createAccount(QStringLiteral("dead-%1@example.com").arg(c.name), "secret123"));
        const QString uid = awaitTask(client->userID());
        awaitTask(helper.saveRecoveryCode("code", uid));
        // Listening must start before the token dies, or the observable state would not follow the
        // sign-out checked below.
        awaitTask(client->startListening());
        QList<std::optional<AuthUser>> reports;
        // Added after the sign-in, so the sign-out is the one report expected.
        service->addStateListener([&reports](const std::optional<AuthUser>& user) { reports.append(user); });

        c.kill(emulator, uid);
        // The argument forces a refresh. Without it the client could answer with the ID token it
        // still holds and never notice that the session is dead.
        const auto error = authErrorOf(client->idToken(true));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCode(), c.code) << c.name;
        EXPECT_FALSE(awaitTask(service->currentUser())) << c.name;
        // A single report, without a user: the refusal signs out once and does not repeat itself.
        ASSERT_EQ(reports.size(), 1) << c.name;
        EXPECT_FALSE(reports[0]) << c.name;
        // Told once: the one sign-out that may delete the local data without the user.
        EXPECT_TRUE(service->takeSessionRefused()) << c.name;
        EXPECT_FALSE(service->takeSessionRefused()) << c.name;
        EXPECT_EQ(client->authState->authenticationState(), AuthenticationState::unauthenticated) << c.name;
        // Asked afresh, the client agrees with the observable state, although the recovery code is
        // still in the keychain: without a user it does not count.
        EXPECT_EQ(awaitTask(client->currentAuthState()).authenticationState, AuthenticationState::unauthenticated);
        // Nothing of the session is left for the next start.
        EXPECT_FALSE(awaitTask(makeClient(keychain).service->currentUser())) << c.name;
        // Later calls fail for want of a user, not with the expiry again, because the dead session
        // is already forgotten.
        EXPECT_EQ(authErrorOf(client->idToken())->errorCode(), Code::nullUser) << c.name;
        emulator.setRefreshTokenLifetime(0);
    }
}

TEST_F(AuthEmulatorTest, TokensRefreshBeforeExpiryOnceForConcurrentCallers)
{
    auto [client, service, keychain] = makeClient();
    awaitTask(client->createAccount("fresh@example.com", "secret123"));
    const QString uid = awaitTask(client->userID());
    const QString first = awaitTask(client->idToken());
    // While the token is fresh, a second request returns the same one.
    EXPECT_EQ(awaitTask(client->idToken()), first);

    // Tokens that live less than the refresh margin are refreshed at each use, with one
    // refresh for callers that ask together; the expired one is refused by the service.
    emulator.setIdTokenLifetime(60);
    // Refreshed by force, because the token already held was issued with the earlier lifetime and
    // would not expire in time.
    const QString shortLived = awaitTask(client->idToken(true));
    emulator.advanceClock(120);
    EXPECT_FALSE(emulator.uidForAuthorization("Bearer " + shortLived));
    // Only the difference from this count matters, since the steps above have already made
    // requests.
    const int before = emulator.requestCount();
    // Both tasks are started before either is awaited, so the second call comes while the first is
    // still refreshing. Awaiting each at once would test two calls in a row instead.
    auto a = client->idToken();
    auto b = client->idToken();
    const QString tokenA = awaitTask(std::move(a));
    const QString tokenB = awaitTask(std::move(b));
    // Two callers cost one request, and both get its token.
    EXPECT_EQ(emulator.requestCount() - before, 1);
    EXPECT_EQ(tokenA, tokenB);
    EXPECT_EQ(emulator.uidForAuthorization("Bearer " + tokenA), uid);
}

TEST_F(AuthEmulatorTest, AnotherAccountsOrAForgedTokenCannotActAsTheFirst)
{
    auto alice = makeClient();
    auto bob = makeClient();
    awaitTask(alice.client->createAccount("alice@example.com", "secret123"));
    awaitTask(bob.client->createAccount("bob@example.com", "secret123"));
    const QString aliceID = awaitTask(alice.client->userID());
    const QString bobToken = awaitTask(bob.client->idToken());
    EXPECT_NE(emulator.uidForAuthorization("Bearer " + bobToken), aliceID);

    // Bob's signature under a payload naming Alice.
    const QString aliceToken = awaitTask(alice.client->idToken());
    // An ID token has three parts separated by dots: header, payload and signature.
    const QStringList a = aliceToken.split('.');
    const QStringList b = bobToken.split('.');
    // The signature was made over Bob's header and payload, so it cannot match once Alice's
    // payload is put in the middle.
    const QString forged = b[0] + '.' + a[1] + '.' + b[2];
    // A token of the same shape signed by another emulator.
    CloudEmulator other;
    // The token from the other emulator names the right user in the right shape, so only the
    // signing key can give it away. The last two cover text that is no token and no text at all.
    for (const QString& token : {forged, other.signIdToken(aliceID, {}), QString("not.a.token"), QString()})
        EXPECT_FALSE(emulator.uidForAuthorization("Bearer " + token)) << token.left(20).toStdString();

    // Bob deleting with his token leaves Alice's account.
    awaitTask(bob.service->deleteCurrentUser());
    // Bob's token has not expired, but it stops working with his account.
    EXPECT_FALSE(emulator.uidForAuthorization("Bearer " + bobToken));
    // A forced refresh makes the service itself confirm that Alice's account still exists, which a
    // token already held would not show.
    EXPECT_EQ(emulator.uidForAuthorization("Bearer " + awaitTask(alice.client->idToken(true))), aliceID);
}

TEST_F(AuthEmulatorTest, DeletingAnEmailAccountReauthenticatesWithTheKeptPassword)
{
    auto [client, service, keychain] = makeClient();
    awaitTask(client->createAccount("leaving@example.com", "secret123"));
    const QString uid = awaitTask(client->userID());

    // Without the password in the keychain: refused, warned.
    EXPECT_FALSE(awaitTask(client->deleteAccount()));
    // Deletion reports failure through its result and exactly one warning; it does not throw.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Error deleting account: ")) << warnings[0].toStdString();

    // The service wants a recent sign-in to delete; an hour later the kept password proves it again.
    awaitTask(keychain.savePassword("secret123", uid));
    // Moves the clock by 3600 seconds, so the sign-in made at creation is no longer recent.
    emulator.advanceClock(3600);
    EXPECT_TRUE(awaitTask(client->deleteAccount()));
    EXPECT_FALSE(awaitTask(service->currentUser()));
    // A new client is told that the user does not exist, which shows that the account is gone from
    // the service and not only from this client.
    EXPECT_EQ(authErrorOf(makeClient().client->signIn(QString("leaving@example.com"), QString("secret123")))->errorCode(),
              Code::userNotFound);
    // No user: nothing to delete.
    EXPECT_FALSE(awaitTask(client->deleteAccount()));
}

TEST_F(AuthEmulatorTest, ReauthenticationRefusesAnotherAccount)
{
    auto [client, service, keychain] = makeClient();
    awaitTask(client->createAccount("me@example.com", "secret123"));
    // A separate client creates the second account, so the first stays signed in to its own.
    awaitTask(makeClient().client->createAccount("you@example.com", "secret123"));
    // The right credential must pass first, so the refusals below are due to what differs in them.
    // An error here would fail the test.
    awaitTask(service->reauthenticate(EmailAuthProvider::credential("me@example.com", "secret123")));
    // This password is correct for its account, so the refusal is about whose account it is, not
    // about the secret.
    EXPECT_EQ(authErrorOf(service->reauthenticate(EmailAuthProvider::credential("you@example.com", "secret123")))->errorCode(),
              Code::userMismatch);
    EXPECT_EQ(authErrorOf(service->reauthenticate(EmailAuthProvider::credential("me@example.com", "wrong-one")))->errorCode(),
              Code::wrongPassword);
    // Neither refused attempt switches or signs out the current user.
    EXPECT_EQ(awaitTask(service->currentUser())->email, "me@example.com");
}

TEST_F(AuthEmulatorTest, SignOutReturnsAndWipesLocalDataAfterwards)
{
    const KeychainStore keychain = KeychainStore::inMemory();
    auto [client, service, helper] = makeClient(keychain);
    awaitTask(client->createAccount("out@example.com", "secret123"));
    awaitTask(helper.saveRecoveryCode("code", awaitTask(client->userID())));
    awaitTask(client->startListening());
    // The second call is deliberate: a listener installed twice would start the wipe twice, and
    // the count below would be off.
    awaitTask(client->startListening());
    EXPECT_EQ(client->authState->authenticationState(), AuthenticationState::authenticated);

    // The counter may already hold earlier wipes, so the test compares with its value before the
    // sign-out.
    const int wipes = localDataWipeCount();
    const auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
    awaitTask(client->signOut());
    // The listener (installed once) reported the sign-out; the wipe runs on its own.
    EXPECT_EQ(client->authState->authenticationState(), AuthenticationState::unauthenticated);
    // The wipe runs as a background task, so it has to finish before it can be counted.
    EXPECT_TRUE(tasks->drain());
    EXPECT_EQ(localDataWipeCount(), wipes + 1);
    // A new client over the same keychain finds no user, so the stored session went with the
    // sign-out.
    EXPECT_FALSE(awaitTask(makeClient(keychain).service->currentUser()));
    EXPECT_EQ(awaitTask(client->currentAuthState()).authenticationState, AuthenticationState::unauthenticated);
}

TEST_F(AuthEmulatorTest, StateListenersAreToldUntilRemoved)
{
    auto service = makeService();
    QList<std::optional<QString>> seen;
    // Each report is reduced to an email or nothing; a sign-out appears as nothing.
    const auto handle = service->addStateListener(
        [&seen](const std::optional<AuthUser>& user) { seen.append(user ? user->email : std::nullopt); });
    awaitTask(service->createUser("heard@example.com", "secret123"));
    awaitTask(service->signOut());
    // Removed before the second sign-in: creation and sign-out give two reports, and that sign-in
    // would have been the third.
    service->removeStateListener(handle);
    awaitTask(service->signIn(QString("heard@example.com"), QString("secret123")));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], "heard@example.com");
    EXPECT_FALSE(seen[1]);
}

TEST_F(AuthEmulatorTest, PasswordResetMailIsRecordedForTheAddress)
{
    auto [client, service, keychain] = makeClient();
    awaitTask(client->createAccount("forgot@example.com", "secret123"));
    awaitTask(client->sendPasswordReset("forgot@example.com"));
    // No mail is read here: the emulator lists the codes it would have sent, and the test asks for
    // that list over HTTP.
    const QJsonObject codes = QJsonDocument::fromJson(emulatorCall("GET", "/emulator/v1/projects/p/oobCodes").body).object();
    const QJsonArray list = codes.value("oobCodes").toArray();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject().value("email").toString(), "forgot@example.com");
    EXPECT_EQ(list[0].toObject().value("requestType").toString(), "PASSWORD_RESET");
    // Only the presence of the code is checked, since its value is not known in advance.
    EXPECT_FALSE(list[0].toObject().value("oobCode").toString().isEmpty());
    // An unknown address is reported as an error and does not pass as a mail sent.
    EXPECT_EQ(authErrorOf(client->sendPasswordReset("nobody@example.com"))->errorCode(), Code::userNotFound);
}

TEST_F(AuthEmulatorTest, AppleSignInChecksTheRawNonceAgainstTheTokensHash)
{
    auto [client, service, keychain] = makeClient();
    const QString raw = "raw-nonce-1";
    // The token carries the SHA-256 hash of the nonce, while the sign-in below passes the raw
    // text. The service can compare the two only by hashing the raw one itself.
    const QString token = appleIdentityToken("apple-001", "apple@example.com", sha256Hex(raw));
    // The wrong raw nonce, or none, is refused.
    for (const QString& nonce : {QString("other"), QString()}) {
        const auto error = authErrorOf(service->signIn(OAuthProvider::credential(appleProviderID, token, nonce)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCode(), Code::missingOrInvalidNonce);
    }
    // The client turns the refusal into a false result and a warning, where the service call above
    // gave the error itself.
    EXPECT_FALSE(awaitTask(client->signIn(OAuthProvider::credential(appleProviderID, token, "other"))));
    EXPECT_EQ(warnings.takeLast(), "Error signing in");

    // The same token is accepted with the right nonce, so the refused attempts did not use it up.
    EXPECT_TRUE(awaitTask(client->signIn(OAuthProvider::credential(appleProviderID, token, raw))));
    const auto user = awaitTask(service->currentUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, "apple@example.com");
    ASSERT_EQ(user->providerData.size(), 1u);
    EXPECT_EQ(user->providerData[0].providerID, appleProviderID);
    // The same Apple user signs in to the same account.
    const QString uid = user->uid;
    awaitTask(service->signOut());
    // A second sign-in brings its own nonce and so its own token. The Apple user in it is
    // unchanged, and that must lead back to the same uid.
    const QString again = appleIdentityToken("apple-001", "apple@example.com", sha256Hex("raw-2"));
    EXPECT_EQ(awaitTask(service->signIn(OAuthProvider::credential(appleProviderID, again, "raw-2"))).user.uid, uid);
}

} // namespace

namespace {

TEST_F(AuthEmulatorTest, ARejectedSignOutKeepsTheLocalDataAndRecordsTheError)
{
    AuthSessionStore sessions = AuthSessionStore::inMemory();
    // Removing the stored session fails, as with a locked keychain. The co_return after the throw
    // is never reached, but it makes the lambda a coroutine, so the error arrives when the result
    // is awaited and not at the call.
    sessions.remove = []() -> QCoro::Task<void> {
        throw KeychainHelper::KeychainError::unknown(-1, "locked");
        co_return;
    };
    AuthStateManager::Services services;
    // The failing store must be handed over when the service is made, so that the sign-out meets
    // it.
    services.service = makeService(sessions);
    auto client = makeFirebaseAuthClient(services);
    awaitTask(client->createAccount("stuck@example.com", "secret123"));

    const int wipes = localDataWipeCount();
    const auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
    awaitTask(client->signOut());
    // Waits for background work first; a wipe still under way would otherwise escape the count
    // below.
    EXPECT_TRUE(tasks->drain());
    EXPECT_EQ(localDataWipeCount(), wipes);
    // The failed sign-out returns normally, and its error is found in the observable state.
    EXPECT_EQ(client->authState->errorMessage(), AuthError::descriptionFor(AuthError::keychainError));
    // The user is still there, in step with the session that could not be removed.
    EXPECT_TRUE(awaitTask(client->authState->service()->currentUser()));
}

} // namespace

namespace {

// The in-memory session store the tests sign in with reads the same session every time.
TEST(AuthSessionStoreTest, TheInMemoryStoreReadsItsSessionAgainAndAgain)
{
    AuthSessionStore sessions = AuthSessionStore::inMemory();
    // Written once and read three times: a read must leave the session in place, because a later
    // client reads the same store again.
    awaitTask(sessions.write(QStringLiteral("{\"refreshToken\":\"r1\"}")));
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(awaitTask(sessions.read()), std::optional<QString>(QStringLiteral("{\"refreshToken\":\"r1\"}")))
            << "read " << read;
}

} // namespace
