/*
 * Keeps one pet record in step between the local store, the shared in-memory value and the cloud.
 * A read folds duplicate records into the first; an edit waits for its turn, does such a read,
 * then changes the stored record and hands its upload to the Firestore client in the same step. A
 * copy from the cloud is taken only while no pet write waits in the outbox. Local edits set
 * hadChanges on the stored record, and a cloud copy clears it.
 */
#include "Data/LocalStore/Pets/PetDatabase.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Models/SharedKeys.h"

#include <QCoreApplication>

#include <algorithm>
#include <coroutine>
#include <deque>

using SDSchemaV1::SDPetStore;

PetDatabase::Services PetDatabase::Services::current(std::shared_ptr<ModelActorDatabase> database)
{
    return Services{std::move(database), arch::dependency<FirestoreClientProvider>()};
}

// A first-come, first-served turn for the coroutines on the GUI thread that
// edit the record. The next waiter resumes from the event loop, not inside
// the coroutine that ends its turn.
class PetEditQueue {
public:
    // Awaiting a Turn either takes the free queue at once, without suspending, or parks the
    // coroutine at the back. The flag and the deque have no lock, so they may be touched only on
    // the GUI thread.
    struct Turn {
        PetEditQueue* queue;
        bool await_ready() const noexcept
        {
            if (queue->m_busy)
                return false;
            queue->m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { queue->m_waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Turn turn() { return Turn{this}; }
    void release()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        // m_busy stays true while the turn is handed over. If B and C wait when A ends, B is
        // posted to the event loop, and a D that arrives before B resumes still finds the queue
        // busy and lines up behind C.
        const std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

private:
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// The queue is held by shared pointer, so copies of this object take turns with each other.
PetDatabase::PetDatabase(Services services)
    : m_services(std::make_shared<const Services>(std::move(services))), m_edits(std::make_shared<PetEditQueue>())
{
}

namespace {

struct Fetched {
    PetStore petStore;
    bool created = false;
    bool changed = false;
    QStringList folded; // ids of the records folded into the kept one
};

// Writes the value into the first stored record, its id included; false when none is stored.
bool writeFirst(sql::Connection& c, const PetStore& petStore, bool hadChanges)
{
    const auto first = storeops::selectFirst<SDPetStore>(c);
    if (!first)
        return false;
    // The update replaces the id too, so the row has to be addressed by first->id, the id it had
    // before.
    SDPetStore record = *first;
    record.update(petStore);
    record.hadChanges = hadChanges;
    storeops::updateById(c, first->id, record);
    return true;
}

} // namespace

// Does the folding in one write on the store's thread, then updates the shared value and the
// cloud. A cloud failure is thrown only at the end, when the local result is already stored and
// shown.
QCoro::Task<PetStore> PetDatabase::fetchPetStore(bool uploadChanges) const
{
    auto job = [](sql::Connection& c) {
        return storeops::write(c, [&] {
            Fetched result;
            const auto rows = storeops::select<SDPetStore>(c, {});
            if (rows.isEmpty()) {
                result.petStore = PetStore::starting();
                result.created = true;
                storeops::insert(c, SDPetStore(result.petStore));
                return result;
            }
            PetStore kept = rows.first().toPetStore();
            // Only coins are carried over from the duplicates; the first row decides the rest.
            // With a bound of 1000, balances of 900 and 300 fold to 1000, while 1200 and 50 stay
            // at 1200, because the limit is the larger of the bound and the kept balance. A row
            // with the kept id is skipped, as removing it by id would take the kept record along.
            for (qsizetype i = 1; i < rows.size(); ++i) {
                if (rows.at(i).id == kept.id)
                    continue;
                // The total never passes the bound through the fold, nor drops below the kept balance.
                kept.userCoins = std::min(kept.userCoins + rows.at(i).toPetStore().userCoins,
                                          std::max(kept.userCoins, PetDatabase::foldedCoinsBound));
                result.folded.append(rows.at(i).id);
            }
            // Removed before writeFirst, which picks its row by itself: by then only the kept id
            // is left to be found.
            for (const QString& id : std::as_const(result.folded))
                storeops::removeById<SDPetStore>(c, id);
            result.changed = !result.folded.isEmpty();
            // A record without any named pet gets the dog with an empty name, and counts as
            // changed so that it is stored and can be uploaded.
            if (kept.ownedPetsNames.isEmpty()) {
                kept.ownedPetsNames.insert(QStringLiteral("dog"), QString());
                result.changed = true;
            }
            if (result.changed) {
                kept.hadChanges = true;
                writeFirst(c, kept, true);
            }
            result.petStore = kept;
            return result;
        });
    };
    const Fetched fetched = co_await m_services->database->run<Fetched>(std::move(job));
    // A record just made is returned as it is: neither the shared value nor the cloud is touched
    // for it.
    if (fetched.created)
        co_return fetched.petStore;
    SharedKey::petStore().set(fetched.petStore);

    std::exception_ptr failure;
    const auto client = m_services->firestore->petClient;
    if (fetched.changed && uploadChanges) {
        try {
            co_await client->savePetStore(fetched.petStore);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The deletions go on after a failed save or a failed deletion, so one error does not keep the
    // other duplicates in the cloud. The first failure is the one reported.
    for (const QString& id : fetched.folded) {
        try {
            co_await client->deletePetStore(id);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return fetched.petStore;
}

QCoro::Task<> PetDatabase::updatePetStore(PetStore petStore) const
{
    // The write and its upload in one transaction.
    CloudStep step = [petStore](sql::Connection& c) {
        writeFirst(c, petStore, true);
        CloudWrites writes;
        writes.petStore = petStore;
        return std::optional<CloudWrites>(std::move(writes));
    };
    auto shown = [petStore](const CloudWrites&) { SharedKey::petStore().set(petStore); };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown));
}

QCoro::Task<> PetDatabase::savePetStoreFromCloud(PetStore petStore) const
{
    // A record of ours still waiting for the cloud is newer than any copy the
    // cloud gave before it arrived (a check-off's coin stored since the
    // listener's read): it stays, and the cloud's echo of it comes later.
    auto job = [petStore](sql::Connection& c) {
        return storeops::write(c, [&] {
            // Asked inside the same write as the update, so no local edit can be stored between
            // the check and the overwrite. Any waiting row of the collection counts, whichever
            // document it is for.
            if (!LocalOutbox::waiting(c, QStringLiteral("petStores")).isEmpty())
                return false;
            if (!writeFirst(c, petStore, false)) {
                SDPetStore fresh(petStore);
                fresh.hadChanges = false;
                storeops::insert(c, fresh);
            }
            return true;
        });
    };
    // When the cloud's copy was turned down, the shared value keeps the local record as well.
    if (co_await m_services->database->run<bool>(std::move(job)))
        SharedKey::petStore().set(petStore);
}

QCoro::Task<> PetDatabase::deleteAllLocalPetStores() const
{
    auto job = [](sql::Connection& c) {
        return storeops::write(c, [&] { return storeops::remove<SDPetStore>(c, std::nullopt); });
    };
    const qint64 removed = co_await m_services->database->run<qint64>(std::move(job));
    // With nothing removed, the shared value is left alone.
    if (removed > 0)
        SharedKey::petStore().set(PetStore::starting());
}

QCoro::Task<> PetDatabase::deletePetStore(QString id) const
{
    co_await m_services->database->deletePetStore(id);
    // Compared and replaced under the lock, so that a record with another id, set in the meantime,
    // is not reset.
    SharedKey::petStore().withLock([&id](PetStore& shared) {
        if (shared.id == id)
            shared = PetStore::starting();
    });
}

QCoro::Task<bool> PetDatabase::editPetStore(std::function<bool(PetStore&)> change) const
{
    const std::shared_ptr<PetEditQueue> edits = m_edits;
    // The coroutine may be suspended for long while it waits; the copy keeps the services alive
    // even if the object it was called on is gone.
    const PetDatabase self = *this;
    co_await edits->turn();
    // Declared after the turn is taken, so it gives back only a turn it holds. The destructor runs
    // on exceptions too; without that, m_busy would stay set and the waiting edits would never
    // resume.
    struct EndOfTurn {
        std::shared_ptr<PetEditQueue> edits;
        ~EndOfTurn() { edits->release(); }
    } endOfTurn{edits};
    // Duplicates folded and a first record made, as a read does.
    co_await self.fetchPetStore();
    // The change is made to the record as stored, inside the write: coins a
    // check-off or the cloud stored since the read above are not taken back.
    CloudStep step = [change](sql::Connection& c) -> std::optional<CloudWrites> {
        const auto first = storeops::selectFirst<SDPetStore>(c);
        if (!first)
            return std::nullopt;
        PetStore petStore = first->toPetStore();
        // A change that returns false drops the edit: nothing is written or uploaded, and the
        // caller gets false.
        if (!change(petStore))
            return std::nullopt;
        writeFirst(c, petStore, true);
        CloudWrites writes;
        writes.petStore = petStore;
        return writes;
    };
    // The step fills petStore whenever it returns writes, which is what the dereference relies on.
    auto shown = [](const CloudWrites& writes) { SharedKey::petStore().set(*writes.petStore); };
    const std::optional<CloudWrites> written = co_await self.m_services->firestore->writeAlong(
        self.m_services->database, std::move(step), std::move(shown));
    co_return written.has_value();
}

QCoro::Task<> PetDatabase::selectPet(PetType type) const
{
    const QString name = petTypeName(type);
    auto change = [name](PetStore& petStore) {
        petStore.ownedPets[name] = true;
        petStore.ownedPetsNames[name] = QString();
        petStore.currentPet = name;
        petStore.hadChanges = true;
        return true;
    };
    // A failure here reaches the caller, unlike in changePetName, which prints it and returns
    // normally.
    co_await editPetStore(std::move(change));
}

QCoro::Task<> PetDatabase::changePetName(PetType type, QString name) const
{
    try {
        const QString key = petTypeName(type);
        auto change = [key, name](PetStore& petStore) {
            petStore.ownedPetsNames[key] = name;
            petStore.hadChanges = true;
            return true;
        };
        co_await editPetStore(std::move(change));
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("Error changing pet name"), error);
    }
}
