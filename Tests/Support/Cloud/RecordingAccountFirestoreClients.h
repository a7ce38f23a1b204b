#pragma once

#include "Data/Cloud/AccountFirestoreClients.h"

#include <QList>

#include <exception>
#include <mutex>

class FirestoreClient;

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
