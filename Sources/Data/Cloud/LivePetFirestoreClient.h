#pragma once

#include "Data/Cloud/LiveDocuments.h"

// The user's pet store in "petStores", in clear, the owner in "userID". Works
// whatever `cloudSync` says; several documents of one user are folded into
// the first.
class LivePetFirestoreClient final : public PetFirestoreClient {
public:
    // The most coins the folding of duplicate stores gives (never more than their sum).
    static constexpr qint64 mergedCoinsBound = 100000;

    explicit LivePetFirestoreClient(LiveDocuments documents);

    QCoro::Task<> savePetStore(PetStore petStore) override;
    QCoro::Task<> deletePetStore(QString id) override;
    QCoro::Task<std::optional<PetStore>> fetchPetStore() override;
    Registration addListener(ChangeHandler<PetStore> handler) override;

    static cloud::FieldMap encode(const PetStore& petStore);
    // The write of the store's document for `owner`.
    static cloud::OutboxEntry entryOf(PetStore petStore, const QString& owner);
    const LiveDocuments& documents() const { return m_documents; }
    static PetStore decode(const cloud::FieldMap& fields);
    // The first store with the others' tables and coins folded in.
    static PetStore fold(const QList<PetStore>& stores);

private:
    LiveDocuments m_documents;
};
