/*
 * Keeps saved pet stores and user records in memory for tests, unless a queued error makes the
 * save fail. Both classes work alike: failNextSave fills a queue, and a save hands its value to
 * record, which either takes an error from that queue or appends the value. One mutex per client
 * guards both lists.
 */
#include "Support/Cloud/RecordingAccountFirestoreClients.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"

namespace {

// Takes the next queued error, or records the value as saved.
template <typename V>
std::exception_ptr record(std::mutex& mutex, QList<std::exception_ptr>& errors, QList<V>& saved, V value)
{
    std::lock_guard lock(mutex);
    // One error serves one save: with a single error queued, the first save throws and its value
    // is dropped, while the second is kept.
    if (!errors.isEmpty())
        return errors.takeFirst();
    saved.append(std::move(value));
    return nullptr;
}

} // namespace

RecordingPetStoreFirestoreClient* RecordingPetStoreFirestoreClient::of(const FirestoreClient& client)
{
    return dynamic_cast<RecordingPetStoreFirestoreClient*>(client.petStoreClient.get());
}

RecordingPetStoreFirestoreClient* RecordingPetStoreFirestoreClient::current()
{
    const auto client = arch::dependency<FirestoreClientProvider>();
    // Null both when no client is installed and when the installed one holds another kind of pet
    // store client.
    return client ? of(*client) : nullptr;
}

QCoro::Task<> RecordingPetStoreFirestoreClient::savePetStore(PetStore petStore)
{
    // record has released the mutex by now. Thrown inside a coroutine, the error is kept in the
    // task and reaches whoever awaits it.
    if (std::exception_ptr error = record(m_mutex, m_errors, m_saved, std::move(petStore)))
        std::rethrow_exception(error);
    co_return;
}

void RecordingPetStoreFirestoreClient::failNextSave(std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_errors.append(std::move(error));
}

QList<PetStore> RecordingPetStoreFirestoreClient::saved() const
{
    std::lock_guard lock(m_mutex);
    return m_saved;
}

RecordingUserFirestoreClient* RecordingUserFirestoreClient::of(const FirestoreClient& client)
{
    return dynamic_cast<RecordingUserFirestoreClient*>(client.userClient.get());
}

RecordingUserFirestoreClient* RecordingUserFirestoreClient::current()
{
    const auto client = arch::dependency<FirestoreClientProvider>();
    return client ? of(*client) : nullptr;
}

QCoro::Task<> RecordingUserFirestoreClient::saveUserInfo(UserInfo userInfo)
{
    if (std::exception_ptr error = record(m_mutex, m_errors, m_saved, std::move(userInfo)))
        std::rethrow_exception(error);
    co_return;
}

void RecordingUserFirestoreClient::failNextSave(std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_errors.append(std::move(error));
}

QList<UserInfo> RecordingUserFirestoreClient::saved() const
{
    std::lock_guard lock(m_mutex);
    return m_saved;
}
