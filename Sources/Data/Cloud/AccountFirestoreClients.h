#pragma once

#include "Models/PetStore.h"
#include "Models/UserInfo.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <exception>
#include <mutex>

class FirestoreClient;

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

// Clients for tests: record each saved value in order and throw the errors a
// test queues. Safe to call from any thread.
class RecordingPetStoreFirestoreClient final : public PetStoreFirestoreClient {
public:
    static RecordingPetStoreFirestoreClient* of(const FirestoreClient& client);
    static RecordingPetStoreFirestoreClient* current();

    QCoro::Task<> savePetStore(PetStore petStore) override;
    void failNextSave(std::exception_ptr error);
    // The values saved without error.
    QList<PetStore> saved() const;

private:
    mutable std::mutex m_mutex;
    QList<PetStore> m_saved;
    QList<std::exception_ptr> m_errors;
};

class RecordingUserFirestoreClient final : public UserFirestoreClient {
public:
    static RecordingUserFirestoreClient* of(const FirestoreClient& client);
    static RecordingUserFirestoreClient* current();

    QCoro::Task<> saveUserInfo(UserInfo userInfo) override;
    void failNextSave(std::exception_ptr error);
    QList<UserInfo> saved() const;

private:
    mutable std::mutex m_mutex;
    QList<UserInfo> m_saved;
    QList<std::exception_ptr> m_errors;
};
