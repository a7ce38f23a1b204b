/*
 * Adapts the sign-in client to the three callbacks the cloud document clients use: credentials,
 * reading the recovery code and handing one back. Each call asks the client afresh, so a change of
 * user shows at the next call. Failures to get credentials or a code become empty results instead
 * of exceptions.
 */
#include "Data/Cloud/Authentication/CloudAccountOfAuth.h"

#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Platform/Log/Log.h"

VELBIN_LOG_CATEGORY(lcCloudAccount, "AuthStateManager")

namespace {

QCoro::Task<cloud::CloudCredentials> credentialsOf(std::shared_ptr<FirebaseAuthClient> client, bool forceRefresh)
{
    cloud::CloudCredentials credentials;
    try {
        const std::optional<AuthUser> user = co_await client->authState->service()->currentUser();
        // No user, or one with an empty id, gives empty credentials without asking for a token.
        if (!user || user->uid.isEmpty())
            co_return credentials;
        const QString token = co_await client->idToken(forceRefresh);
        // Filled in only once the token has arrived, so an id never leaves without a completed
        // token request.
        credentials.userID = user->uid;
        credentials.idToken = token;
    } catch (const std::exception&) {
        // Signed out meanwhile, or the token could not be refreshed: nothing is sent.
        qCWarning(lcCloudAccount) << "No ID token for the cloud documents.";
        credentials = cloud::CloudCredentials{};
    }
    co_return credentials;
}

QCoro::Task<std::optional<QString>> recoveryCodeOf(std::shared_ptr<FirebaseAuthClient> client)
{
    std::optional<QString> code;
    try {
        // A failed keychain read also sets the shared sign-in state to unauthenticated, inside
        // AuthStateManager.
        code = co_await client->recoveryCodeFromKeychain();
    } catch (const std::exception&) {
        code.reset();
    }
    co_return code;
}

QCoro::Task<> setRecoveryCodeOf(std::shared_ptr<FirebaseAuthClient> client, std::optional<QString> code)
{
    co_await client->setRecoveryCode(std::move(code));
}

} // namespace

CloudAccount cloudAccountOf(std::shared_ptr<FirebaseAuthClient> client)
{
    CloudAccount account;
    // Plain lambdas handing the client to coroutines as parameters: a
    // coroutine lambda's captures would not outlive the first suspension.
    account.credentials = [client](bool forceRefresh) { return credentialsOf(client, forceRefresh); };
    account.recoveryCode = [client] { return recoveryCodeOf(client); };
    account.setRecoveryCode = [client](std::optional<QString> code) { return setRecoveryCodeOf(client, std::move(code)); };
    return account;
}
