#pragma once

#include "Data/LocalStore/Users/UserDatabase.h"

#include <qcoro/qcorotask.h>

#include <memory>

class FirestoreClient;
struct DataManager;

// After a sign-out: the listeners are detached first (so no remote change
// lands in the emptied store), then every local record is deleted through the
// user store, each step whatever the earlier ones did. The cloud, the outbox,
// the keychain and the settings are not touched.
QCoro::Task<WipeReport> wipeLocalDataAfterSignOut(std::shared_ptr<FirestoreClient> firestore, DataManager data);
