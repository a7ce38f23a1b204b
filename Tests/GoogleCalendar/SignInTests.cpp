/*
 * Runs whole sign-ins against the fixture's server and checks what is sent, which redirects count,
 * and what ends up stored. start launches a coroutine that awaits the manager and puts the outcome
 * in a shared Running. A test then waits for a page in openedURLs, takes the state from it, passes
 * a redirect with that state to handleRedirect, and waits for done before it looks at account or
 * error. That order is needed because the state can be read only from the opened page. The last
 * test reads the email claim out of hand-made ID tokens.
 */
#include "GoogleTestSupport.h"

#include "Data/Calendar/Google/GoogleSignIn.h"
#include "Support/LogCapture.h"

#include <QCryptographicHash>
#include <QUrlQuery>

using namespace GoogleTest;

namespace {

class SignInTest : public GoogleFixture {
protected:
    // Starts a sign-in; its outcome lands in the returned slots.
    struct Running {
        // Set last, after account or error, so a test that sees it can read either one.
        bool done = false;
        std::optional<GoogleAccount> account;
        std::exception_ptr error;
    };
    std::shared_ptr<Running> start(GoogleAccountManager& manager)
    {
        auto running = std::make_shared<Running>();
        // The task is kept in the fixture so that it outlives this call; the caller gets only the
        // slots.
        m_tasks.push_back(run(manager, running));
        return running;
    }
    // Takes the slots by value, so the coroutine shares their ownership for as long as it is
    // suspended. The manager is a plain reference and has to outlive the sign-in, so tests wait
    // for done before they finish.
    static QCoro::Task<> run(GoogleAccountManager& manager, std::shared_ptr<Running> running)
    {
        try {
            running->account = co_await manager.authenticateNewAccount();
        } catch (...) {
            // Any exception is kept for the test to look at. If it escaped, done would stay unset
            // and the waiting test would run into its timeout.
            running->error = std::current_exception();
        }
        running->done = true;
    }
    // Needs at least one opened page, since last() must not be called on an empty list; callers
    // wait for one first.
    QUrlQuery lastAuthorization() const { return QUrlQuery(openedURLs.last()); }
    QUrl redirect(const QString& state, const QString& code) const
    {
        QUrl url(QStringLiteral("com.velbin:/oauth2redirect"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("state"), state);
        query.addQueryItem(QStringLiteral("code"), code);
        url.setQuery(query);
        return url;
    }

    std::vector<QCoro::Task<>> m_tasks;
};

TEST_F(SignInTest, sendsPkceAndTakesOnlyItsOwnRedirectThenStoresTheAccount)
{
    const LogCapture log;
    auto manager = makeManager();
    // The slash and plus in the code put the escaping to the test: an unescaped plus would be read
    // as a space in form data.
    server.addAuthorizationCode(QStringLiteral("code-4/abc+def"), QStringLiteral("ada@example.com"), QStringLiteral("refresh-new-1"));
    auto running = start(*manager);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !openedURLs.isEmpty(); }));

    const QUrl page = openedURLs.last();
    EXPECT_EQ(page.adjusted(QUrl::RemoveQuery), server.authorizationEndpoint());
    const QUrlQuery query(page);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const QString challenge = query.queryItemValue(QStringLiteral("code_challenge"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("response_type")), "code");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("client_id")), "client-123.apps");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), "com.velbin:/oauth2redirect");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              "https://www.googleapis.com/auth/calendar https://www.googleapis.com/auth/userinfo.email");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), "S256");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("access_type")), "offline");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("prompt")), "consent");
    EXPECT_FALSE(state.isEmpty());
    // SHA-256 gives 32 bytes, which make 43 base64url characters without padding.
    EXPECT_EQ(challenge.size(), 43);

    // Not ours: another scheme or path, a wrong or missing state.
    EXPECT_FALSE(manager->handleRedirect(QUrl(QStringLiteral("com.other:/oauth2redirect?state=") + state + "&code=x")));
    EXPECT_FALSE(manager->handleRedirect(QUrl(QStringLiteral("com.velbin:/elsewhere?state=") + state + "&code=x")));
    EXPECT_FALSE(manager->handleRedirect(redirect(state + "x", QStringLiteral("code-4/abc+def"))));
    EXPECT_FALSE(manager->handleRedirect(QUrl(QStringLiteral("com.velbin:/oauth2redirect?code=x"))));
    // None of the refused redirects may end the sign-in, which still waits for its own.
    EXPECT_FALSE(running->done);

    EXPECT_TRUE(manager->handleRedirect(redirect(state, QStringLiteral("code-4/abc+def"))));
    // The state works once; the same redirect again is refused.
    EXPECT_FALSE(manager->handleRedirect(redirect(state, QStringLiteral("code-4/abc+def"))));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return running->done; }, 5000));
    if (running->error) {
        try {
            std::rethrow_exception(running->error);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    ASSERT_TRUE(running->account);
    EXPECT_EQ(running->account->email, "ada@example.com");
    EXPECT_EQ(running->account->refreshToken, "refresh-new-1");
    EXPECT_TRUE(running->account->authState);

    // The exchange proved the verifier behind the challenge.
    const auto requests = server.requests();
    ASSERT_EQ(server.count("POST", "/token"), 1);
    const auto& exchange = requests.last();
    // A missing parameter gives an empty string, so the comparisons below fail with a message
    // instead of reading the end iterator.
    const auto param = [&](const char* key) {
        const auto it = exchange.params.find(key);
        return it == exchange.params.end() ? QString() : QString::fromStdString(it->second);
    };
    EXPECT_EQ(param("grant_type"), "authorization_code");
    EXPECT_EQ(param("code"), "code-4/abc+def");
    EXPECT_EQ(param("redirect_uri"), "com.velbin:/oauth2redirect");
    EXPECT_EQ(param("client_secret"), "client-secret-xyz");
    const QString verifier = param("code_verifier");
    EXPECT_EQ(GoogleSignIn::codeChallenge(verifier), challenge);

    const auto stored = await(manager->loadAccounts());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first(), *running->account);
    EXPECT_FALSE(manager->isSigningIn());

    // A refresh later on, then a look at every line written meanwhile.
    *now = now->addingTimeInterval(7200);
    const auto refreshed = await(manager->getValidAccount(QStringLiteral("ada@example.com")));
    EXPECT_NE(refreshed.accessToken, running->account->accessToken);
    // Only the start of the code is searched for, so a line with the rest in escaped form, such as
    // %2F for the slash, is found too.
    for (const QString& secret : {running->account->accessToken, refreshed.accessToken, QStringLiteral("refresh-new-1"),
                                  QStringLiteral("code-4"), verifier, QStringLiteral("client-secret-xyz")}) {
        for (const QString& line : LogCapture::lines())
            EXPECT_FALSE(line.contains(secret)) << "secret in log line: " << line.toStdString();
    }
}

TEST_F(SignInTest, aRedirectWithoutAWaitingSignInIsRefused)
{
    auto manager = makeManager();
    EXPECT_FALSE(manager->handleRedirect(redirect(QStringLiteral("any"), QStringLiteral("code"))));
}

TEST_F(SignInTest, aSecondSignInEndsTheFirstWithAnErrorAndOnlyItsOwnStateCounts)
{
    auto manager = makeManager();
    server.addAuthorizationCode(QStringLiteral("code-b"), QStringLiteral("bo@example.com"), QString());
    auto first = start(*manager);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return openedURLs.size() == 1; }));
    const QString firstState = lastAuthorization().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    auto second = start(*manager);
    // Starting the second sign-in is enough to end the first; no redirect is needed for that.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first->done && openedURLs.size() == 2; }));
    ASSERT_TRUE(first->error);
    try {
        std::rethrow_exception(first->error);
    } catch (const GoogleAccountError& e) {
        EXPECT_EQ(e.errorCase(), GoogleAccountError::Case::authenticationFailed);
    }
    const QString secondState = lastAuthorization().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // The server knows this code, so the old state alone is the reason for the refusal.
    EXPECT_FALSE(manager->handleRedirect(redirect(firstState, QStringLiteral("code-b"))));
    EXPECT_TRUE(manager->handleRedirect(redirect(secondState, QStringLiteral("code-b"))));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return second->done; }, 5000));
    ASSERT_TRUE(second->account);
    // No refresh token from the service and none stored.
    EXPECT_EQ(second->account->refreshToken, "");
}

TEST_F(SignInTest, signingInAgainWithoutARefreshTokenKeepsTheStoredOne)
{
    auto manager = makeManager();
    // Leaves a stored account whose refresh token is refresh-old-access. The new sign-in brings
    // none, so this one has to be carried over to the account with the same email.
    connect(*manager, QStringLiteral("ada@example.com"), QStringLiteral("old-access"));
    server.addAuthorizationCode(QStringLiteral("code-c"), QStringLiteral("ada@example.com"), QString());
    auto running = start(*manager);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !openedURLs.isEmpty(); }));
    ASSERT_TRUE(manager->handleRedirect(
        redirect(lastAuthorization().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("code-c"))));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return running->done; }, 5000));
    ASSERT_TRUE(running->account);
    EXPECT_EQ(running->account->refreshToken, "refresh-old-access");
    const auto stored = await(manager->loadAccounts());
    // Still one account: the same email replaces the stored entry, now with a new access token.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored.first().accessToken, "old-access");
}

TEST_F(SignInTest, aRefusedCodeExchangeFailsTheSignIn)
{
    auto manager = makeManager();
    auto running = start(*manager);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !openedURLs.isEmpty(); }));
    // Taken, since the state matches. The server was never told of this code, so the failure comes
    // later, from the exchange, and nothing is stored.
    ASSERT_TRUE(manager->handleRedirect(
        redirect(lastAuthorization().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("unknown"))));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return running->done; }, 5000));
    EXPECT_TRUE(running->error);
    EXPECT_TRUE(await(manager->loadAccounts()).isEmpty());
}

TEST_F(SignInTest, withoutAClientIDAddingAnAccountSaysItIsNotConfigured)
{
    // Removed before the manager is made; the sign-in then has to fail before it opens a page.
    TypedSettings::instance().remove(GoogleConfiguration::clientIDKey);
    auto manager = makeManager();
    const auto error = errorOf<GoogleAccountError>(manager->authenticateNewAccount());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), GoogleAccountError::Case::configurationError);
    EXPECT_EQ(error->localizedDescription(), googleNotConfiguredText);
    EXPECT_TRUE(openedURLs.isEmpty());
}

TEST(GoogleIDToken, theEmailClaimIsReadFromBase64UrlWithoutPadding)
{
    // Puts the claims in the middle of three parts separated by dots. The 23 bytes of the first
    // claims below come to 31 characters, one short of the multiple of four that padded base64
    // has.
    const auto token = [](const QByteArray& claims) {
        return QStringLiteral("h.%1.s").arg(QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    };
    // "?>" and "~~" make "-" and "_" in base64url; the length needs padding.
    EXPECT_EQ(emailFromIDToken(token(R"({"email":"a?>~~@x.org"})")), "a?>~~@x.org");
    EXPECT_EQ(emailFromIDToken(token(R"({"email":"ab@x.org","n":1})")), "ab@x.org");
    // These give no email instead of throwing: two parts only, no email claim, a number as the
    // claim, and a middle part that is not base64url.
    EXPECT_FALSE(emailFromIDToken(QStringLiteral("only.two")));
    EXPECT_FALSE(emailFromIDToken(token(R"({"sub":"1"})")));
    EXPECT_FALSE(emailFromIDToken(token(R"({"email":5})")));
    EXPECT_FALSE(emailFromIDToken(QStringLiteral("h.!!!.s")));
}

} // namespace
