/*
 * Keeps a user's pet store as a plain document and repairs duplicates while reading. A fetch
 * decodes the owner's documents, folds them into the first, deletes the others and writes the
 * result back if it differs from what was stored. Saving goes through entryOf, which stamps the
 * owner and builds the write, and listener changes are decoded and handed on without a recovery
 * code. Errors of saving, deleting and fetching reach the caller.
 */
#include "Data/Cloud/LivePetFirestoreClient.h"

#include "Data/Cloud/DocumentCoding.h"
#include "Data/LocalStore/Database/Failure.h"

namespace {

const QString petStoresCollection = QStringLiteral("petStores");

template <typename Map>
void foldInto(Map& target, const Map& other)
{
    // With a QMap or QHash, insert replaces the value of a key already there, so for a key held by
    // several stores the last one folded wins.
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        target.insert(it.key(), it.value());
}

} // namespace

LivePetFirestoreClient::LivePetFirestoreClient(LiveDocuments documents) : m_documents(std::move(documents)) {}

cloud::FieldMap LivePetFirestoreClient::encode(const PetStore& petStore)
{
    // Encoded with empty keys; decode has to use the same ones to read the document back.
    return DocumentCoding::encode(petStore.toJson().toObject(), {});
}

PetStore LivePetFirestoreClient::decode(const cloud::FieldMap& fields)
{
    return PetStore::fromJson(DocumentCoding::decode(fields, {}));
}

PetStore LivePetFirestoreClient::fold(const QList<PetStore>& stores)
{
    // The list must not be empty, since first() needs an element. The result keeps this store's
    // id, so saving it overwrites the first document.
    PetStore merged = stores.first();
    for (const PetStore& other : stores) {
        if (other.id == merged.id)
            continue;
        foldInto(merged.ownedPetsNames, other.ownedPetsNames);
        foldInto(merged.ownedPets, other.ownedPets);
        foldInto(merged.ownedHats, other.ownedHats);
        foldInto(merged.ownedCollars, other.ownedCollars);
        const qint64 sum = merged.userCoins + other.userCoins;
        // Above the bound the balance keeps what it had, or the bound, whichever is more.
        merged.userCoins = sum <= mergedCoinsBound ? sum : std::max(merged.userCoins, mergedCoinsBound);
    }
    // Applies to a single store too, so even without duplicates the result can differ from the
    // stored one and be written back by fetchPetStore.
    if (merged.ownedPetsNames.isEmpty()) {
        merged.ownedPetsNames.insert(QStringLiteral("dog"), QString());
        merged.hadChanges = true;
    }
    return merged;
}

cloud::OutboxEntry LivePetFirestoreClient::entryOf(PetStore petStore, const QString& owner)
{
    // Works on its own copy, so the caller's store keeps its userID. The owner must be in the
    // document because ownQuery finds documents by that field.
    petStore.userID = owner;
    cloud::OutboxEntry entry;
    entry.kind = cloud::OutboxEntry::Kind::set;
    entry.collection = petStoresCollection;
    entry.documentID = petStore.id;
    entry.fields = encode(petStore);
    return entry;
}

QCoro::Task<> LivePetFirestoreClient::savePetStore(PetStore petStore)
{
    const QString owner = co_await m_documents.ownerID();
    cloud::OutboxEntry entry = entryOf(std::move(petStore), owner);
    co_await m_documents.store()->setDocument(entry.collection, entry.documentID, std::move(entry.fields));
}

QCoro::Task<> LivePetFirestoreClient::deletePetStore(QString id)
{
    // The id itself is not needed; the call throws when nobody is signed in, before the deletion
    // is given to the store.
    co_await m_documents.ownerID();
    co_await m_documents.store()->deleteDocument(petStoresCollection, id);
}

QCoro::Task<std::optional<PetStore>> LivePetFirestoreClient::fetchPetStore()
{
    const QString owner = co_await m_documents.ownerID();
    const cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(
        LiveDocuments::ownQuery(petStoresCollection, owner));
    // The documents are all decoded before the first deletion or save, so one that cannot be
    // decoded ends the fetch with the collection unchanged.
    QList<PetStore> stores;
    for (const cloud::Document& document : snapshot.documents)
        stores.append(decode(document.fields)); // the first failure is thrown
    std::optional<PetStore> result;
    // No documents means no value: nothing is created or written here.
    if (stores.isEmpty())
        co_return result;
    const PetStore merged = fold(stores);
    for (const PetStore& other : stores) {
        if (other.id != merged.id)
            co_await deletePetStore(other.id);
    }
    // Written back only when the folding changed something.
    if (stores.size() > 1 || merged != stores.first())
        co_await savePetStore(merged);
    result = merged;
    co_return result;
}

Registration LivePetFirestoreClient::addListener(ChangeHandler<PetStore> handler)
{
    // Captures a copy of the handler because the listener calls it long after addListener has
    // returned.
    auto convert = [handler](const cloud::DocumentChange& change, const std::optional<QString>&) {
        using Kind = DocumentChange<PetStore>::Kind;
        PetStore petStore;
        try {
            petStore = decode(change.document.fields);
        } catch (const std::exception&) {
            // An added or modified store that cannot be decoded is dropped without a message. A
            // removal goes on with an empty store, as its id is taken from the document below.
            if (change.kind != cloud::DocumentChange::Kind::removed)
                return;
        }
        Kind kind = Kind::modified;
        switch (change.kind) {
        case cloud::DocumentChange::Kind::added:
            kind = Kind::added;
            printLine(QStringLiteral("New petStore: ") + petStore.id);
            break;
        case cloud::DocumentChange::Kind::modified:
            printLine(QStringLiteral("Modified petStore: ") + petStore.id);
            break;
        case cloud::DocumentChange::Kind::removed:
            kind = Kind::removed;
            petStore.id = change.document.id; // only this one store goes
            printLine(QStringLiteral("Deleted petStore: ") + petStore.id);
            break;
        }
        handler(DocumentChange<PetStore>{kind, petStore});
    };
    // The last argument turns off the request for the recovery code. Pending writes keep their
    // default, so echoes of our own unconfirmed saves do not reach the handler.
    return m_documents.listen(petStoresCollection, std::move(convert), QStringLiteral("Error fetching pet store: "),
                              false);
}
