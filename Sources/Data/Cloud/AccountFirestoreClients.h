#pragma once

#include "Models/PetStore.h"
#include "Models/UserInfo.h"

#include <qcoro/qcorotask.h>

#include <QList>


// The user's pet store document in the cloud.
class PetStoreFirestoreClient {
public:
    virtual ~PetStoreFirestoreClient() = default;
    // Writes the pet store's document; errors are thrown.
    virtual QCoro::Task<> savePetStore(PetStore petStore) = 0;
};

// The user record's document in the cloud.
class UserFirestoreClient {
public:
    virtual ~UserFirestoreClient() = default;
    // Writes the user record's document; errors are thrown.
    virtual QCoro::Task<> saveUserInfo(UserInfo userInfo) = 0;
};

// The clients while cloud sync is off: every call returns at once and writes nothing.
class OfflinePetStoreFirestoreClient final : public PetStoreFirestoreClient {
public:
    QCoro::Task<> savePetStore(PetStore petStore) override;
};

class OfflineUserFirestoreClient final : public UserFirestoreClient {
public:
    QCoro::Task<> saveUserInfo(UserInfo userInfo) override;
};

// The test values: report each call as an unimplemented dependency and write nothing.
class UnimplementedPetStoreFirestoreClient final : public PetStoreFirestoreClient {
public:
    QCoro::Task<> savePetStore(PetStore petStore) override;
};

class UnimplementedUserFirestoreClient final : public UserFirestoreClient {
public:
    QCoro::Task<> saveUserInfo(UserInfo userInfo) override;
};
