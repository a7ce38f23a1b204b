/*
 * Checks how accounts are kept in the keychain and how their tokens are renewed when calls need
 * them. The manager reads and writes one JSON list under a single keychain key, and the tests look
 * at that list both through the manager and directly. Time comes from a clock the tests move by
 * hand, so expiry is exact to the second. The fake service counts requests, which shows whether a
 * token was renewed, a call repeated or an error passed straight on.
 */
#include "GoogleTestSupport.h"

#include <QJsonDocument>

#include "Data/Calendar/Google/GoogleCalendarError.h"

using namespace GoogleTest;

namespace {

// The refresh token is derived from the access token, so token "1" gives "r-1" and accounts built
// with different tokens differ in both.
GoogleAccount account(const QString& email, const QString& token)
{
    GoogleAccount a;
    a.email = email;
    a.accessToken = token;
    a.refreshToken = QStringLiteral("r-") + token;
    a.expiresAt = Date(1000);
    a.authState = QByteArrayLiteral("{}");
    return a;
}

using AccountsTest = GoogleFixture;

TEST_F(AccountsTest, savingReplacesInPlaceOrAppendsAndRemovingDropsEveryMatch)
{
    auto manager = makeManager();
    await(manager->saveAccount(account("a@x.org", "1")));
    await(manager->saveAccount(account("b@x.org", "2")));
    // Saving the same address again must keep its place: the list goes from a(1), b(2) to a(3),
    // b(2), not to b(2), a(3).
    await(manager->saveAccount(account("a@x.org", "3")));
    auto stored = await(manager->loadAccounts());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].accessToken, "3");
    EXPECT_EQ(stored[1].email, "b@x.org");

    // Removing an address that is not in the list is no error and leaves both accounts in place.
    await(manager->removeAccount(QStringLiteral("nobody@x.org")));
    EXPECT_EQ(await(manager->loadAccounts()).size(), 2);
    await(manager->removeAccount(QStringLiteral("a@x.org")));
    stored = await(manager->loadAccounts());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].email, "b@x.org");
}

TEST_F(AccountsTest, theStoredFormKeepsItsKeysAndReadsBackWithoutAuthState)
{
    auto manager = makeManager();
    GoogleAccount a = account("a@x.org", "1");
    // The field is optional. When it is unset, the key is left out of the JSON altogether, and
    // reading must accept its absence.
    a.authState.reset();
    await(manager->saveAccount(a));
    // Reading the raw text pins the key names and number format. A renamed key would still survive
    // a save and load through the manager, but would make lists already stored unreadable.
    const auto text = await(keychain.read(GoogleAccountManager::accountsKey));
    ASSERT_TRUE(text);
    const QJsonArray array = QJsonDocument::fromJson(text->toUtf8()).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject object = array.first().toObject();
    EXPECT_EQ(object.value("email").toString(), "a@x.org");
    EXPECT_EQ(object.value("expiresAt").toDouble(), 1000.0);
    EXPECT_FALSE(object.contains("authState"));
    EXPECT_EQ(await(manager->loadAccounts()).first(), a);

    // This entry has an address but no tokens or expiry. Unlike authState, those are required, so
    // the whole list is refused.
    await(keychain.write(GoogleAccountManager::accountsKey, QStringLiteral("[{\"email\":\"a@x.org\"}]")));
    EXPECT_THROW(await(manager->loadAccounts()), DecodingError);
    // Nothing is written over a list that did not decode.
    EXPECT_THROW(await(manager->saveAccount(account("b@x.org", "2"))), DecodingError);
}

TEST_F(AccountsTest, aRefusedKeychainWriteFailsTheSave)
{
    // The copy keeps the other operations of the working store, so only the write fails.
    KeychainStore refusing = keychain;
    refusing.write = [](QString, QString) -> QCoro::Task<void> {
        throw KeychainHelper::KeychainError::unknown(-25308, QStringLiteral("locked"));
        // This is never reached, but its presence makes the lambda a coroutine. The exception is
        // therefore kept in the task and thrown when the task is awaited, as with a real failing
        // write.
        co_return;
    };
    // The store is replaced before makeManager() so that the manager is built with the refusing
    // one.
    keychain = refusing;
    auto manager = makeManager();
    EXPECT_THROW(await(manager->saveAccount(account("a@x.org", "1"))), KeychainHelper::KeychainError);
}

TEST_F(AccountsTest, anExpiredTokenIsRefreshedAndStoredAndAValidOneIsLeftAlone)
{
    auto manager = makeManager();
    GoogleAccount a = connect(*manager, QStringLiteral("a@x.org"), QStringLiteral("tok"));

    *now = a.expiresAt.addingTimeInterval(-1);
    // One second before expiry the account comes back unchanged, and no token request is made.
    EXPECT_EQ(await(manager->getValidAccount(QStringLiteral("a@x.org"))), a);
    EXPECT_EQ(server.count("POST", "/token"), 0);

    *now = a.expiresAt; // no margin: expired from this instant
    const GoogleAccount refreshed = await(manager->getValidAccount(QStringLiteral("a@x.org")));
    EXPECT_EQ(server.count("POST", "/token"), 1);
    EXPECT_NE(refreshed.accessToken, a.accessToken);
    EXPECT_EQ(refreshed.refreshToken, a.refreshToken); // the answer carried none
    // The new expiry counts from the moment of the refresh. The clock stands at the old expiry
    // here, so the new one lies exactly 3600 seconds after it.
    EXPECT_EQ(refreshed.expiresAt.timeIntervalSinceReferenceDate(), now->addingTimeInterval(3600).timeIntervalSinceReferenceDate());
    // The renewed account must also be stored, or the next call would find the expired token
    // again.
    EXPECT_EQ(await(manager->loadAccounts()).first(), refreshed);
}

TEST_F(AccountsTest, refreshFailuresLeaveTheStoredAccountAsItWas)
{
    auto manager = makeManager();
    GoogleAccount a = connect(*manager, QStringLiteral("a@x.org"), QStringLiteral("tok"));
    *now = a.expiresAt.addingTimeInterval(10);

    // The access token has expired and the refresh token is refused, so the one attempt to renew
    // fails. The stored account must stay equal to a, with both its tokens.
    server.revokeRefreshToken(a.refreshToken);
    auto refused = errorOf<GoogleAccountError>(manager->getValidAccount(QStringLiteral("a@x.org")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), GoogleAccountError::Case::authenticationFailed);
    EXPECT_EQ(await(manager->loadAccounts()).first(), a);

    // An empty refresh token counts as missing. The manager must notice this before it contacts
    // the service, which is why the token request count below stays at the 1 left by the refused
    // attempt.
    GoogleAccount noRefresh = a;
    noRefresh.refreshToken.clear();
    await(manager->saveAccount(noRefresh));
    auto missing = errorOf<GoogleAccountError>(manager->getValidAccount(QStringLiteral("a@x.org")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), GoogleAccountError::Case::refreshTokenMissing);
    EXPECT_EQ(server.count("POST", "/token"), 1);

    auto unknown = errorOf<GoogleAccountError>(manager->getValidAccount(QStringLiteral("z@x.org")));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->errorCase(), GoogleAccountError::Case::accountNotFound);
}

TEST_F(AccountsTest, aRefusedTokenIsRefreshedOnceAndTheCallRetried)
{
    auto manager = makeManager();
    connect(*manager, QStringLiteral("a@x.org"), QStringLiteral("tok"));
    server.addEvent(QStringLiteral("a@x.org"), QStringLiteral("primary"),
                    timedEvent(QStringLiteral("e1"), QStringLiteral("2026-03-10T10:00:00Z"), QStringLiteral("2026-03-10T11:00:00Z")));
    // The clock has not moved, so the token still looks valid locally. Only the service's refusal
    // can tell the manager that it must be renewed.
    server.revokeAccessToken(QStringLiteral("tok"));
    const QJsonObject event = await(manager->fetchCalendarEvent(QStringLiteral("a@x.org"), QStringLiteral("primary"), QStringLiteral("e1")));
    EXPECT_EQ(event.value("id").toString(), "e1");
    // The two reads are the refused one and the repeat after the single token request between
    // them.
    EXPECT_EQ(server.count("GET", "/events/e1"), 2);
    EXPECT_EQ(server.count("POST", "/token"), 1);
    EXPECT_NE(await(manager->loadAccounts()).first().accessToken, "tok");

    // Refused again after the refresh: the error, not a loop.
    server.failNext("GET", "/events/e1", 401, "authError");
    // Two failures are queued because the first is used up by the original call and the second by
    // its retry. With the two reads from before, that makes 4 in all; a fifth would mean another
    // retry.
    server.failNext("GET", "/events/e1", 401, "authError");
    const auto error = errorOf<GoogleCalendarError>(
        manager->fetchCalendarEvent(QStringLiteral("a@x.org"), QStringLiteral("primary"), QStringLiteral("e1")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpStatus(), 401);
    EXPECT_EQ(server.count("GET", "/events/e1"), 4);
}

TEST_F(AccountsTest, serviceErrorsReachTheCallerWithTheirStatus)
{
    auto manager = makeManager();
    connect(*manager, QStringLiteral("a@x.org"), QStringLiteral("tok"));
    server.addEvent(QStringLiteral("a@x.org"), QStringLiteral("primary"),
                    timedEvent(QStringLiteral("e1"), QStringLiteral("2026-03-10T10:00:00Z"), QStringLiteral("2026-03-10T11:00:00Z")));
    struct Case {
        int status;
        const char* reason;
    };
    // Status 401 is left out because it starts a token refresh, as the test above shows. These
    // five must go to the caller at once.
    for (const Case c : {Case{403, "rateLimitExceeded"}, Case{404, "notFound"}, Case{410, "deleted"}, Case{500, "backendError"},
                         Case{503, "backendError"}}) {
        SCOPED_TRACE(c.status);
        // One failure is queued for an event that does exist. If the manager retried the call, the
        // second read would succeed and there would be no error to find.
        server.failNext("GET", "/events/e1", c.status, c.reason);
        const auto error = errorOf<GoogleCalendarError>(
            manager->fetchCalendarEvent(QStringLiteral("a@x.org"), QStringLiteral("primary"), QStringLiteral("e1")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->httpStatus(), c.status);
        EXPECT_EQ(error->errorCase(), GoogleCalendarError::Case::failedToFetchEvents);
        EXPECT_TRUE(error->detail().contains(QLatin1String(c.reason))) << error->detail().toStdString();
    }
}

} // namespace
