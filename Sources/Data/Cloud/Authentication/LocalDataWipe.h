#pragma once

#include "Data/LocalStore/Users/UserDatabase.h"

#include <qcoro/qcorotask.h>

#include <memory>

class FirestoreClient;
struct DataManager;

// What a wipe does while the outbox still holds changes. A sign-out the user
// chose after being told of them goes on: the changes stay queued for their
// account and go at its next sign-in. One the user did not choose (a session
// the service refused) keeps the local data, the only copy they can see.
enum class UnsentChanges { keepLocalData, stayQueued };

// After a sign-out: the listeners are detached first (so no remote change
// lands in the emptied store), then every local record is deleted through the
// user store, each step whatever the earlier ones did. The cloud, the outbox,
// the keychain and the settings are not touched.
QCoro::Task<WipeReport> wipeLocalDataAfterSignOut(std::shared_ptr<FirestoreClient> firestore, DataManager data,
                                                  UnsentChanges unsent = UnsentChanges::keepLocalData);
