#pragma once

// A keychain that cannot be read is not a sign-out: the root, started over a
// real store with tasks and a real account client, deletes nothing, says why,
// and signs in once the kept session can be read again.

#include "SettingsFixture.h"

#include "Data/Cloud/Authentication/LocalDataWipe.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Navigation/ContentView.h"
#include "Utilities/UserDefaultsManager.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace UnreadableKeychain {

using namespace SettingsTest;
using KeychainError = KeychainHelper::KeychainError;

inline QCoro::Task<std::optional<QString>> readUnlessLocked(KeychainStore base, std::shared_ptr<bool> locked, QString name)
{
    if (*locked)
        throw KeychainError::unknown(2, QStringLiteral("the collection is locked"));
    co_return co_await base.read(std::move(name));
}

// An in-memory keychain whose reads fail while `locked` is set.
inline KeychainStore lockableKeychain(std::shared_ptr<bool> locked)
{
    const KeychainStore base = KeychainStore::inMemory();
    KeychainStore store = base;
    store.read = [base, locked](QString name) { return readUnlessLocked(base, locked, std::move(name)); };
    return store;
}

class UnreadableKeychainTest : public SettingsFixture {
protected:
    const QStringList taskIDs{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")};
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    // Fires when the test lets the secret service "appear" on the bus.
    QTimer secretServiceAppears;

    // The members that make the root store and wait on the stores are in
    // UnreadableKeychainFixture.cpp, compiled once.
    void SetUp() override;

    // The ids of the tasks in the store file, read back through a connection of its own.

    // An account client as the app makes it, its session kept in `keychain`.
    std::shared_ptr<FirebaseAuthClient> clientOver(KeychainStore keychain);

    // The root store of the app over `client`, the real wipe of the store and
    // recording stand-ins of the sync and the other start-up work.
    arch::Store<AppFeature> rootStore(std::shared_ptr<FirebaseAuthClient> client, bool liveBusWatch);

    // Signs up through a client over `keychain` and keeps the user's recovery code there.
    void signUpKeptIn(KeychainStore keychain);
};

} // namespace UnreadableKeychain
