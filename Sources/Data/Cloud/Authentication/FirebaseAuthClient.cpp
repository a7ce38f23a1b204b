/*
 * Gives the app its account operations by passing them to the shared AuthStateManager and adding
 * what reaches beyond it: stored sessions, warning banners, cloud documents and the wipe of local
 * data. Local data is wiped only after the service has confirmed a sign-out or a deletion. An
 * account deletion leaves a persistent mark before its documents are removed, and
 * finishAccountDeletion uses that mark to resume. startListening links the service's user reports
 * to the holder. The providers at the end assemble the live and test versions.
 */
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"

#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/Authentication/LocalDataWipe.h"
#include "Data/Cloud/UserDocuments.h"
#include "Data/LocalStore/Stores/DataManager.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/Dependencies.h"
#include "Models/SharedKeys.h"
#include "Platform/Log/Log.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <atomic>
#include <VelCore/JsonDocument.h>

VELBIN_LOG_CATEGORY(lcAuthClient, "AuthStateManager")

namespace {

const QString sessionItem = QStringLiteral("AuthSession");

// Counts the runs of the test wipe; atomic, so runs on different threads are not lost.
std::atomic<int> g_wipes{0};

// The banner as the design components show it: the shared key "warning",
// cleared three seconds later unless a newer warning replaced it.
void showBanner(const LocalizedText& title, const std::optional<LocalizedText>& description, WarningType type)
{
    const Warning warning{description, title, type};
    SharedKey::warning().withLock([&](std::optional<Warning>& value) { value = warning; });
    // The timer needs an application object; without one the warning is set and stays until
    // something replaces it. Passing app as the context also drops a pending timer when the
    // application object is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(3000, app, [warning] {
            SharedKey::warning().withLock([&](std::optional<Warning>& value) {
                // With warning A at 0 s and a different B at 2 s, A's timer fires at 3 s, finds B
                // and leaves it; B goes at 5 s.
                if (value == warning)
                    value.reset();
            });
        });
    }
}

} // namespace

// Binds session storage to one keychain item. These are coroutine lambdas, so the captured
// keychain lives in the closure: the stored function must stay alive until a call of it has
// finished.
AuthSessionStore keychainSessionStore(KeychainHelper keychain)
{
    AuthSessionStore store;
    store.read = [keychain]() -> QCoro::Task<std::optional<QString>> {
        try {
            co_return co_await keychain.get(sessionItem, KeychainHelper::KeychainError::noPassword());
        } catch (const KeychainHelper::KeychainError& error) {
            // Only a missing item means "no session". Any other keychain error is passed on, so
            // that an unreadable session is not mistaken for a signed-out user.
            if (error.kind() == KeychainHelper::KeychainError::Kind::noPassword)
                co_return std::nullopt;
            throw;
        }
    };
    store.write = [keychain](QString text) -> QCoro::Task<void> { co_await keychain.save(text, sessionItem); };
    store.remove = [keychain]() -> QCoro::Task<void> { co_await keychain.deletePassword(sessionItem); };
    return store;
}

// Chains two early reads: the session item, then the recovery code item of the user named in it,
// since the second name is unknown until the first is read. A session with user.localId "u1" asks
// for recoveryCodeItem("u1"); one without an id asks for nothing more.
void readKeptSessionAhead()
{
    KeychainStore::readAhead(sessionItem, [](const QString& text) {
        const QString uid = Json::parseDocument(text.toUtf8())
                                .object()
                                .value(QStringLiteral("user"))
                                .toObject()
                                .value(QStringLiteral("localId"))
                                .toString();
        return uid.isEmpty() ? QStringList() : QStringList{KeychainHelper::recoveryCodeItem(uid)};
    });
}

FirebaseAuthClient::FirebaseAuthClient(std::shared_ptr<AuthStateManager> authState) : authState(std::move(authState)) {}

QCoro::Task<AuthState> FirebaseAuthClient::currentAuthState()
{
    co_return co_await authState->currentAuthState();
}

QCoro::Task<std::optional<QString>> FirebaseAuthClient::registeredEmail()
{
    co_return co_await authState->registeredEmail();
}

// Answers from the holder's record, without asking the service; the id is empty until a user has
// been recorded.
QCoro::Task<QString> FirebaseAuthClient::userID()
{
    QString id = authState->user().id;
    co_return id;
}

QCoro::Task<std::optional<QString>> FirebaseAuthClient::recoveryCodeFromKeychain()
{
    co_return co_await authState->recoveryCodeFromKeychain();
}

// Changes the holder's copy only; nothing is written to the keychain here.
QCoro::Task<void> FirebaseAuthClient::setRecoveryCode(std::optional<QString> code)
{
    authState->setRecoveryCode(std::move(code));
    co_return;
}

QCoro::Task<bool> FirebaseAuthClient::signIn(AuthCredential credential)
{
    co_return co_await authState->signIn(std::move(credential));
}

QCoro::Task<bool> FirebaseAuthClient::signIn(QString email, QString password)
{
    co_return co_await authState->signIn(std::move(email), std::move(password));
}

QCoro::Task<bool> FirebaseAuthClient::createAccount(QString email, QString password)
{
    co_return co_await authState->createAccount(std::move(email), std::move(password));
}

namespace {

// Account deletions under way in this process (on the GUI thread).
int deletionsRunning = 0;

// The account's documents go first; the local data once the account is gone.
QCoro::Task<bool> deleteAccountAndData(std::shared_ptr<AuthStateManager> holder, std::optional<QString> password,
                                       std::shared_ptr<cloud::DocumentStore> documents,
                                       LocalDataWipeProvider::Value wipe,
                                       std::shared_ptr<arch::BackgroundTasks> tasks)
{
    // Raised before the first await, so a finishAccountDeletion called meanwhile sees it and keeps
    // out.
    ++deletionsRunning;
    // A destructor does the counting down, so early returns and exceptions are covered too; a
    // count left raised would block finishAccountDeletion for the rest of the process.
    struct Ended {
        ~Ended() { --deletionsRunning; }
    } ended;
    std::optional<AuthUser> user;
    try {
        user = co_await holder->service()->currentUser();
    } catch (const std::exception&) {
        user.reset(); // the account cannot be read now: nothing to delete
    }
    if (!user)
        co_return false;
    AuthStateManager::BeforeDeletion beforeDeletion;
    // Without a document store the callback stays empty: deleteAccount then skips that step, and
    // no unfinished mark is set.
    if (documents)
        beforeDeletion = [documents](QString userID) {
            // Kept until the account is gone: the next start finishes what a close or a failure left.
            FirebaseAuthClient::unfinishedAccountDeletion().set(userID);
            // Each report replaces the shared progress: 3 of 10 deleted is published as {3, 10}.
            return deleteUserDocuments(documents, std::move(userID), [](qint64 deleted, qint64 total) {
                SharedKey::accountDeletion().set(AccountDeletionProgress{deleted, total});
            });
        };
    // A false here may mean that the account was never proved, in which case no mark was set, or
    // that a later step failed, in which case the mark remains for another attempt.
    const bool deleted = co_await holder->deleteAccount(*user, std::move(password), std::move(beforeDeletion));
    // Reset on failure as well, so no stale progress is left showing.
    SharedKey::accountDeletion().set(AccountDeletionProgress{});
    if (deleted) {
        FirebaseAuthClient::unfinishedAccountDeletion().set(QString());
        // Handed over as a task, so the caller gets its answer without waiting for the wipe.
        tasks->run(arch::TaskPriority::high, QStringLiteral("Delete all local data"), wipe);
    }
    co_return deleted;
}

} // namespace

// Not a coroutine itself: the dependencies are resolved while the arguments are formed. With no
// typed password, an e-mail account is proved with the one in the keychain.
QCoro::Task<bool> FirebaseAuthClient::deleteAccount()
{
    // Read in the caller's scope, before the first await.
    return deleteAccountAndData(authState, std::nullopt, arch::dependency<FirestoreClientProvider>()->documentStore,
                                arch::dependency<LocalDataWipeProvider>(),
                                arch::dependency<arch::BackgroundTasksProvider>());
}

QCoro::Task<bool> FirebaseAuthClient::deleteAccount(QString password)
{
    return deleteAccountAndData(authState, std::move(password),
                                arch::dependency<FirestoreClientProvider>()->documentStore,
                                arch::dependency<LocalDataWipeProvider>(),
                                arch::dependency<arch::BackgroundTasksProvider>());
}

// Resumes a deletion that left its mark. False covers "nothing to do", "not possible now" and
// "tried and failed"; in each of these cases a mark that exists is kept for a later call.
QCoro::Task<bool> FirebaseAuthClient::finishAccountDeletion()
{
    const QString unfinished = FirebaseAuthClient::unfinishedAccountDeletion().value();
    // A running deletion sets the same mark, so without the counter check its own work would be
    // taken for a leftover and started twice.
    if (unfinished.isEmpty() || deletionsRunning > 0)
        co_return false;
    // Read in the caller's scope, before the first await.
    auto deletion = [holder = authState, documents = arch::dependency<FirestoreClientProvider>()->documentStore,
                     wipe = arch::dependency<LocalDataWipeProvider>(),
                     tasks = arch::dependency<arch::BackgroundTasksProvider>()] {
        return deleteAccountAndData(holder, std::nullopt, documents, wipe, tasks);
    };
    // The kept session, read before the state listener may have told the holder of it.
    std::optional<AuthUser> signedIn;
    try {
        // The mark alone is not enough: the deletion acts on whoever is signed in, so that user
        // has to be compared with it first.
        signedIn = co_await authState->service()->currentUser();
    } catch (const std::exception&) {
        co_return false;
    }
    // Another account signed in here: that one's deletion waits for it.
    if (!signedIn || signedIn->uid != unfinished)
        co_return false;
    qCInfo(lcAuthClient).noquote() << "Finishing the deletion of account" << unfinished << "begun before";
    co_return co_await deletion();
}

QCoro::Task<void> FirebaseAuthClient::signOut()
{
    // Read in the caller's scope, before the first await.
    const LocalDataWipeProvider::Value wipe = arch::dependency<LocalDataWipeProvider>();
    const std::shared_ptr<arch::BackgroundTasks> tasks = arch::dependency<arch::BackgroundTasksProvider>();
    // Keeps the holder alive through the await even if this client is released meanwhile.
    const std::shared_ptr<AuthStateManager> holder = authState;
    try {
        co_await holder->service()->signOut();
    } catch (const std::exception& error) {
        const auto* coded = dynamic_cast<const CodedError*>(&error);
        // A failed sign-out is not thrown; the caller finds it in the holder's errorMessage.
        // Returning here also keeps the local data, as the user is still signed in.
        holder->setErrorMessage(coded ? coded->localizedDescription() : QString::fromUtf8(error.what()));
        co_return;
    }
    tasks->run(arch::TaskPriority::high, QStringLiteral("Delete all local data"), wipe);
}

QCoro::Task<void> FirebaseAuthClient::startListening()
{
    // The stored handle doubles as the "already listening" flag, so repeated calls do not register
    // a second listener that would count each refusal twice.
    if (authState->authStateHandler())
        co_return;
    // Weak on purpose: the holder owns the service and the service keeps this callback, so a
    // strong pointer would tie them into a cycle that is never freed.
    const std::weak_ptr<AuthStateManager> holder = authState;
    const auto handle = authState->service()->addStateListener([holder](const std::optional<AuthUser>& user) {
        const auto state = holder.lock();
        if (!state)
            return;
        state->updateUser(user);
        // Tells a session the service refused from an ordinary sign-out. The state is updated
        // first, so whoever reacts to the counter already finds the holder unauthenticated.
        if (!user && state->service()->sessionRefused())
            refusedSessions().withLock([](int& count) { ++count; });
    });
    authState->setAuthStateHandler(handle);
}

// Holds the id of the account whose deletion has begun, kept in app storage across restarts; an
// empty string means that none is pending.
arch::Shared<QString> FirebaseAuthClient::unfinishedAccountDeletion()
{
    return {arch::AppStorageKey<QString>(QStringLiteral("unfinishedAccountDeletion")), QString()};
}

// A count and not a flag, so that a second refusal is a change as well (0, 1, 2). It lives in
// memory and starts at 0 in each process.
arch::Shared<int> FirebaseAuthClient::refusedSessions()
{
    return {arch::InMemoryKey<int>(QStringLiteral("refusedSessions")), 0};
}

QCoro::Task<void> FirebaseAuthClient::sendPasswordReset(QString email)
{
    co_await authState->service()->sendPasswordReset(std::move(email));
}

// Errors are left to the caller; credentialsOf, for one, turns them into empty credentials.
QCoro::Task<QString> FirebaseAuthClient::idToken(bool forceRefresh)
{
    co_return co_await authState->service()->idToken(forceRefresh);
}

std::shared_ptr<FirebaseAuthClient> makeFirebaseAuthClient(AuthStateManager::Services services)
{
    return std::make_shared<FirebaseAuthClient>(std::make_shared<AuthStateManager>(std::move(services)));
}

FirebaseAuthClientProvider::Value FirebaseAuthClientProvider::liveValue()
{
    AuthStateManager::Services services;
    // Replaces the in-memory default of Services and has to come before the next line, which gives
    // the same keychain to the session store. Sessions and recovery codes thus share one store.
    services.keychain = KeychainHelper();
    services.service = std::make_shared<AuthService>(AuthConfiguration::fromSettings(), keychainSessionStore(services.keychain));
    services.showWarning = showBanner;
    services.signInWithApple = [] { return SignInWithApple::make(WebAppleAuthorizationController::fromSettings()); };
    return makeFirebaseAuthClient(std::move(services));
}

// Works without the real keychain or account service: items stay in memory, and service operations
// are reported as unimplemented under the firebaseAuthClient prefix.
FirebaseAuthClientProvider::Value FirebaseAuthClientProvider::testValue()
{
    AuthStateManager::Services services;
    services.keychain = KeychainHelper(KeychainStore::inMemory());
    services.service = AuthService::unimplemented(
        [](const QString& operation) { arch::unimplemented(QStringLiteral("firebaseAuthClient.") + operation); });
    services.showWarning = showBanner;
    services.signInWithApple = [] {
        arch::unimplemented(QStringLiteral("firebaseAuthClient.signInWithApple"));
        // The null request makes deleteAccount end with its "not available" error instead of
        // opening a real sign-in.
        return std::shared_ptr<SignInWithApple>();
    };
    return makeFirebaseAuthClient(std::move(services));
}

// The lambda captures nothing, so its coroutine does not depend on the closure's lifetime. The
// store and the client are looked up when the wipe runs, not when this value is made.
LocalDataWipeProvider::Value LocalDataWipeProvider::liveValue()
{
    return []() -> QCoro::Task<void> {
        // Read now, in the caller's scope: the live store and client of the process.
        const auto firestore = arch::dependency<FirestoreClientProvider>();
        const DataManager data = arch::dependency<SwiftDataProvider>();
        // Only after the user chose to sign out or delete the account.
        co_await wipeLocalDataAfterSignOut(firestore, data, UnsentChanges::stayQueued);
    };
}

LocalDataWipeProvider::Value LocalDataWipeProvider::testValue()
{
    return []() -> QCoro::Task<void> {
        ++g_wipes;
        co_return;
    };
}

// The count covers the whole process and is not reset, so a test should compare the values before
// and after.
int localDataWipeCount()
{
    return g_wipes;
}
