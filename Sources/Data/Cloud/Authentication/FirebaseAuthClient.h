#pragma once

#include "Arch/Shared.h"
#include "Data/Cloud/Authentication/AuthStateManager.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// How features and the cloud clients reach the sign-in state and the account
// operations: through the dependency `firebaseAuthClient`.
class FirebaseAuthClient {
public:
    explicit FirebaseAuthClient(std::shared_ptr<AuthStateManager> authState);

    const std::shared_ptr<AuthStateManager> authState;

    QCoro::Task<AuthState> currentAuthState();
    QCoro::Task<std::optional<QString>> registeredEmail();
    // The signed-in user's id; empty when nobody is signed in.
    QCoro::Task<QString> userID();
    QCoro::Task<std::optional<QString>> recoveryCodeFromKeychain();
    QCoro::Task<void> setRecoveryCode(std::optional<QString> code);
    QCoro::Task<bool> signIn(AuthCredential credential);
    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<bool> createAccount(QString email, QString password);
    QCoro::Task<bool> deleteAccount();
    // An e-mail account is proved with the password the user typed.
    QCoro::Task<bool> deleteAccount(QString password);
    // Finishes the deletion of the signed-in account that an earlier run
    // began (its password from the keychain); false when none waits for
    // this account or it failed again (said in the warning).
    QCoro::Task<bool> finishAccountDeletion();
    // Signs out, then wipes the local data (the `localDataWipe` dependency of
    // the caller, not awaited). Never throws: a failure lands in errorMessage.
    QCoro::Task<void> signOut();
    // Installs the state listener once per holder. A session the account
    // service refuses (the password changed elsewhere, the account disabled)
    // is counted in `refusedSessions`.
    QCoro::Task<void> startListening();
    // The sessions the account service refused in this run; the root view
    // reads the account again at each.
    static arch::Shared<int> refusedSessions();
    // The user id whose account deletion began on this computer and has not
    // ended (the program closed or the cloud failed on the way); empty: none.
    static arch::Shared<QString> unfinishedAccountDeletion();
    QCoro::Task<void> sendPasswordReset(QString email);

    // The signed-in user's ID token for a cloud request, refreshed before it
    // expires. Throws AuthError(nullUser) when nobody is signed in.
    QCoro::Task<QString> idToken(bool forceRefresh = false);
};

// `firebaseAuthClient`. Live: one client over the account service of the
// settings, its session in the keychain. Test and preview: a new client whose
// holder starts signed out over a service that reports an issue when called
// (tests that sign in give it their own, e.g. FirebaseAuthClient::make).
struct FirebaseAuthClientProvider {
    using Value = std::shared_ptr<FirebaseAuthClient>;
    static Value liveValue();
    static Value testValue();
    static Value previewValue() { return testValue(); }
};

// Starts reading the kept session, then its user's recovery code, from the
// secret service, so that the live client's first look at the sign-in state
// finds them read (the process's start: the reads overlap the window's making).
void readKeptSessionAhead();

// The session kept in the keychain item "AuthSession": a missing item is no
// session; a keychain that fails is thrown to the service.
AuthSessionStore keychainSessionStore(KeychainHelper keychain);

// A client over the given service (tests point it at the emulator).
std::shared_ptr<FirebaseAuthClient> makeFirebaseAuthClient(AuthStateManager::Services services);

// `localDataWipe`: deletes every local record after a sign-out. Live: the
// listeners are detached and the user store wipes the local store; test:
// counts its calls in localDataWipeCount().
struct LocalDataWipeProvider {
    using Value = std::function<QCoro::Task<void>()>;
    static Value liveValue();
    static Value testValue();
};
int localDataWipeCount();
