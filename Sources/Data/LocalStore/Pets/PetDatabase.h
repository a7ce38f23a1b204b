#pragma once

#include "Models/PetStore.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

class FirestoreClient;
class ModelActorDatabase;
class PetEditQueue;

// The user's one pet store record in the local store, the shared `petStore`
// and the pet store document in the cloud. Each change reaches the local
// store first, then `petStore`, then the cloud. Copies share their services.
class PetDatabase {
public:
    struct Services {
        std::shared_ptr<ModelActorDatabase> database;
        std::shared_ptr<FirestoreClient> firestore;

        static Services current(std::shared_ptr<ModelActorDatabase> database);
    };

    explicit PetDatabase(Services services);

    // The stored record. With none stored, a default one is stored and given
    // (nothing else is touched). Several stored records are folded into the
    // first, their coins added (bounded at 100000), in one transaction; a
    // record without pet names gets the dog's. The result is set in
    // `petStore`; only a record that changed is written, and sent when
    // `uploadChanges`; the folded records' documents are deleted after the
    // local commit (the first failure is thrown when all were tried).
    QCoro::Task<PetStore> fetchPetStore(bool uploadChanges = true) const;
    // The stored record (whatever its id) takes every field of the value,
    // marked changed; `petStore` is set and the value sent.
    QCoro::Task<> updatePetStore(PetStore petStore) const;
    // A record from the cloud replaces the stored one (marked in step) or is
    // inserted; `petStore` is set; nothing is sent.
    QCoro::Task<> savePetStoreFromCloud(PetStore petStore) const;
    // Deletes every stored record; `petStore` goes back to a new default
    // when there was one. Nothing is sent.
    QCoro::Task<> deleteAllLocalPetStores() const;
    // Deletes the stored record with that id (a document removed in the
    // cloud); `petStore` goes back to a new default when it held it.
    QCoro::Task<> deletePetStore(QString id) const;
    // One read-modify-write of the record: `change` edits the record as
    // stored, inside the write's transaction (on the store's thread: it may
    // only touch what it captured), and it is saved when `change` says so
    // (true); a write that came between is kept. Edits run one at a time, in
    // the order they were asked for, so overlapping edits (a purchase while
    // the name is typed) each see the record the one before saved. Gives
    // whether it saved; errors of the fetch and the save are thrown.
    QCoro::Task<bool> editPetStore(std::function<bool(PetStore&)> change) const;
    // The pet becomes owned, unnamed and current.
    QCoro::Task<> selectPet(PetType type) const;
    // The pet's name; never throws (a failure is printed).
    QCoro::Task<> changePetName(PetType type, QString name) const;

    static constexpr qint64 foldedCoinsBound = 100000;

    const Services& services() const { return *m_services; }

private:
    std::shared_ptr<const Services> m_services;
    // Shared by copies: every edit of one store waits for the one before.
    std::shared_ptr<PetEditQueue> m_edits;
};
