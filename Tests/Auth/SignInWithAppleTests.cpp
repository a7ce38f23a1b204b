// The Sign in with Apple request: its nonce, its single end, the live controller's
// refusal without settings, and the Apple account's deletion through the emulator.
#include "AuthFixture.h"

#include "Platform/Settings/TypedSettings.h"
#include "Support/TestEnvironment.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

namespace {

// A controller that answers as a test tells it.
class ScriptedController : public AppleAuthorizationController {
public:
    // May be left empty, in which case a request is recorded and gets no answer.
    std::function<void(const AppleIDRequest&, std::shared_ptr<SignInWithApple>)> answer;
    QList<AppleIDRequest> requests;

    // The delegate is held weakly, and `lock()` gives null once the request is gone. An answer
    // that comes later must keep the locked pointer, as the timer lambdas in these tests do by
    // copying it.
    void performRequest(const AppleIDRequest& request, std::weak_ptr<SignInWithApple> delegate) override
    {
        requests.append(request);
        if (answer)
            answer(request, delegate.lock());
    }
};

// Gives the error a request ends with, or nullopt when it yields a credential. Other exception
// types pass through.
std::optional<AppleAuthorizationError> appleErrorOf(QCoro::Task<AppleIDCredential> task)
{
    try {
        awaitTask(std::move(task));
        return std::nullopt;
    } catch (const AppleAuthorizationError& error) {
        return error;
    }
}

// The user and the code are fixed, so tests tell credentials apart by their token. `rawNonce` is
// left unset here, which lets a test show that the request fills it in.
AppleIDCredential credentialWithToken(const QByteArray& token)
{
    AppleIDCredential credential;
    credential.user = "apple-user";
    credential.identityToken = token;
    credential.authorizationCode = QByteArray("auth-code");
    return credential;
}

TEST(SignInWithAppleTest, TheRequestCarriesTheHashOfTheRawNonceAndEndsOnce)
{
    auto controller = std::make_shared<ScriptedController>();
    int late = 0;
    controller->answer = [&late](const AppleIDRequest&, std::shared_ptr<SignInWithApple> delegate) {
        // Two completions and an error, later on the event loop: the first wins.
        QTimer::singleShot(0, [delegate, &late] {
            delegate->didCompleteWithAuthorization(AppleAuthorization{credentialWithToken("first")});
            delegate->didCompleteWithAuthorization(AppleAuthorization{credentialWithToken("second")});
            delegate->didCompleteWithError(AppleAuthorizationError(AppleAuthorizationError::Code::canceled, "late"));
            ++late;
        });
    };
    auto request = SignInWithApple::make(controller);
    const AppleIDCredential credential = awaitTask((*request)("the raw nonce"));
    // The counter rises after all three callbacks, so 1 shows that the later two were really
    // delivered and not just skipped.
    EXPECT_EQ(late, 1);
    EXPECT_EQ(credential.identityToken, QByteArray("first"));
    EXPECT_EQ(credential.rawNonce, "the raw nonce");
    ASSERT_EQ(controller->requests.size(), 1);
    // The controller is handed the hash, while the raw nonce comes back with the credential. A
    // service given both can hash the raw value and compare it with the token's claim.
    EXPECT_EQ(controller->requests[0].nonce, sha256Hex("the raw nonce"));
    EXPECT_NE(controller->requests[0].nonce, "the raw nonce");
    EXPECT_EQ(controller->requests[0].requestedScopes, (QStringList{"fullName", "email"}));
}

TEST(SignInWithAppleTest, EveryOtherEndThrowsAndNothingWaitsForEver)
{
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<SignInWithApple>)> answer;
        AppleAuthorizationError::Code code;
    };
    // The second row completes with an authorization that holds no credential, which must count as
    // an invalid response. The last row does nothing, so the request has to end by itself, and
    // that is reported as canceled.
    const Case cases[] = {
        {"cancelled",
         [](auto d) { d->didCompleteWithError(AppleAuthorizationError(AppleAuthorizationError::Code::canceled, "no")); },
         AppleAuthorizationError::Code::canceled},
        {"not an Apple ID credential", [](auto d) { d->didCompleteWithAuthorization(AppleAuthorization{}); },
         AppleAuthorizationError::Code::invalidResponse},
        {"never answered", [](auto) {}, AppleAuthorizationError::Code::canceled},
    };
    for (const Case& c : cases) {
        auto controller = std::make_shared<ScriptedController>();
        // These answers run inside `performRequest`, before it returns, so the request must also
        // cope with an end that comes before control is back with its caller.
        controller->answer = [&c](const AppleIDRequest&, std::shared_ptr<SignInWithApple> delegate) { c.answer(delegate); };
        auto request = SignInWithApple::make(controller, 50);
        const auto error = appleErrorOf((*request)("n"));
        // An ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name;
        // A callback after the end changes nothing.
        request->didCompleteWithAuthorization(AppleAuthorization{credentialWithToken("late")});
    }
}

TEST(SignInWithAppleTest, TheWebControllerIsUnavailableWithoutItsSettings)
{
    int opened = 0;
    const auto open = [&opened](const QUrl&) {
        ++opened;
        return true;
    };
    // The first controller finds no settings to work with; the second has a redirect to a host
    // that is not loopback, where the app could not receive the reply itself. Both must be refused
    // before a browser is opened, which the `opened` count confirms at the end.
    const std::pair<const char*, std::shared_ptr<AppleAuthorizationController>> cases[] = {
        {"no settings", WebAppleAuthorizationController::fromSettingsWith(open)},
        {"redirect elsewhere", std::make_shared<WebAppleAuthorizationController>("com.velbin.web",
                                                                                  QUrl("https://velbin.example/cb"), open)},
    };
    for (const auto& [name, controller] : cases) {
        auto request = SignInWithApple::make(controller);
        const auto error = appleErrorOf((*request)("n"));
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->code(), AppleAuthorizationError::Code::unavailable) << name;
    }
    EXPECT_EQ(opened, 0);
}

TEST(SignInWithAppleTest, TheWebControllerReceivesItsRedirectOnLoopback)
{
    // Finds a free port and releases it, so that the controller can listen there. The number has
    // to be known first because it is part of the redirect setting.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QUrl opened;
    // Both settings must be in place before `fromSettingsWith` builds the controller.
    TypedSettings::instance().setValue("appleServiceID", "com.velbin.web");
    TypedSettings::instance().setValue("appleRedirectURL", QStringLiteral("http://127.0.0.1:%1/apple").arg(port));
    // Stands in for the browser: it records the address and reports success, so no window opens.
    auto controller = WebAppleAuthorizationController::fromSettingsWith([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    auto request = SignInWithApple::make(controller);
    // The task is kept and not awaited yet, since it can finish only after the posts below.
    // Awaiting it here would block the test before it could send them.
    auto call = (*request)("raw");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return opened.isValid(); }));
    const QUrlQuery query(opened);
    EXPECT_EQ(opened.host(), "appleid.apple.com");
    EXPECT_EQ(query.queryItemValue("client_id"), "com.velbin.web");
    // The address carries the hash; the raw nonce is seen again only in the credential at the end.
    EXPECT_EQ(query.queryItemValue("nonce"), sha256Hex("raw"));

    // The browser posts the form back; a post with another state is not ours.
    QNetworkAccessManager browser;
    const auto post = [&](const QString& state) {
        QNetworkRequest redirect(QUrl(QStringLiteral("http://127.0.0.1:%1/apple").arg(port)));
        redirect.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply* reply = browser.post(redirect, ("state=" + state + "&code=c0de&id_token=t0ken").toUtf8());
        // Waits for each reply, so the first post has been dealt with before the second is sent.
        EXPECT_TRUE(TestSupport::waitUntil([reply] { return reply->isFinished(); }));
        reply->deleteLater();
    };
    // Sent while the request is still pending; the post after it uses the state taken from the
    // opened address.
    post("forged");
    post(query.queryItemValue("state"));
    const AppleIDCredential credential = awaitTask(std::move(call));
    EXPECT_EQ(credential.identityToken, QByteArray("t0ken"));
    EXPECT_EQ(credential.authorizationCode, QByteArray("c0de"));
    EXPECT_EQ(credential.rawNonce, "raw");
}

// Deleting an Apple account whose sign-in is old asks Apple again; the identity token
// it gives carries the hash of the nonce the request sent, which the service checks.
TEST_F(AuthEmulatorTest, DeletingAnOldAppleAccountReauthenticatesWithTheRequestsNonce)
{
    // Both clients below share this controller, so its request list shows whether either deletion
    // asked Apple.
    auto controller = std::make_shared<ScriptedController>();
    controller->answer = [](const AppleIDRequest& request, std::shared_ptr<SignInWithApple> delegate) {
        // `request.nonce` is already a hash and goes into the token as it is. Hashing it again
        // would no longer match the raw nonce returned with the credential.
        const QByteArray token = appleIdentityToken("apple-del", "", request.nonce).toUtf8();
        QTimer::singleShot(0, [delegate, token] {
            delegate->didCompleteWithAuthorization(AppleAuthorization{credentialWithToken(token)});
        });
    };
    auto [client, service, keychain] = makeClient(KeychainStore::inMemory(),
                                                  [controller] { return SignInWithApple::make(controller); });
    // Here the test plays the request's part: the token holds the hash of "first", and the
    // credential below passes the raw "first" to be checked against it.
    const QString token = appleIdentityToken("apple-del", "del@example.com", sha256Hex("first"));
    ASSERT_TRUE(awaitTask(client->signIn(OAuthProvider::credential(appleProviderID, token, "first"))));

    // Four minutes on: recent, deleted at once without asking Apple.
    clockOffsetSeconds = 4 * 60;
    // A second account with its own keychain, so that deleting it leaves the first client's
    // session alone. The client's clock runs 240 seconds ahead, while the token's times still come
    // from the real clock.
    auto other = makeClient(KeychainStore::inMemory(), [controller] { return SignInWithApple::make(controller); });
    const QString otherToken = appleIdentityToken("apple-keep", "", sha256Hex("x"));
    ASSERT_TRUE(awaitTask(other.client->signIn(OAuthProvider::credential(appleProviderID, otherToken, "x"))));
    EXPECT_TRUE(awaitTask(other.client->deleteAccount()));
    // Must be checked before the next deletion, as the later count of 1 relies on the list being
    // empty here.
    EXPECT_TRUE(controller->requests.isEmpty());

    // Six minutes on: Apple is asked, then re-authentication, revocation and deletion.
    clockOffsetSeconds = 6 * 60;
    // At 360 seconds the same call takes the longer path, so the limit for a recent sign-in lies
    // between the two offsets tested. The warnings are printed on failure because `deleteAccount`
    // itself returns just false.
    EXPECT_TRUE(awaitTask(client->deleteAccount())) << warnings.join("; ").toStdString();
    EXPECT_EQ(controller->requests.size(), 1);
    EXPECT_FALSE(awaitTask(service->currentUser()));
    // The table covers both deletions of this test, so a count of 1 means that the quick one
    // revoked nothing.
    EXPECT_EQ(emulator.database().scalar("SELECT COUNT(*) FROM revoked_provider_tokens").toInt(), 1);
}

TEST_F(AuthEmulatorTest, DeletingAnAppleAccountFailsCleanlyWhenAppleDoesNot)
{
    auto controller = std::make_shared<ScriptedController>();
    controller->answer = [](const AppleIDRequest&, std::shared_ptr<SignInWithApple> delegate) {
        // Cancels on the event loop, after `performRequest` has returned, as a user closing the
        // dialog would.
        QTimer::singleShot(0, [delegate] {
            delegate->didCompleteWithError(AppleAuthorizationError(AppleAuthorizationError::Code::canceled, "Cancelled."));
        });
    };
    auto [client, service, keychain] = makeClient(KeychainStore::inMemory(),
                                                  [controller] { return SignInWithApple::make(controller); });
    const QString token = appleIdentityToken("apple-stay", "", sha256Hex("n"));
    ASSERT_TRUE(awaitTask(client->signIn(OAuthProvider::credential(appleProviderID, token, "n"))));
    // 600 seconds is well past the 360 that already needed Apple in the test above, so the
    // deletion depends on the cancelled request.
    clockOffsetSeconds = 10 * 60;
    EXPECT_FALSE(awaitTask(client->deleteAccount()));
    // The fixture joins title and description with a colon, so Apple's own message must have
    // reached the warning. `value(0)` gives an empty string if nothing was shown, and the check
    // then fails without an out-of-range access.
    EXPECT_EQ(warnings.value(0), "Error deleting account: Cancelled.");
    // A cancelled deletion must leave the user signed in, with the account still usable.
    EXPECT_TRUE(awaitTask(service->currentUser()));
}

} // namespace
