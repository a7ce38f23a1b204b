#pragma once

#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/CollectionClients.h"
#include "Platform/Cloud/DocumentStore.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A read of the owner's documents of a collection, and whose they were.
struct PulledRead {
    cloud::QuerySnapshot snapshot;
    QString owner;
};

// A client's last read, kept for the listener attached once the pull applied
// it: a new read sets it aside until it is applied, and a listener takes it once.
class PulledReads {
public:
    void read(PulledRead read)
    {
        m_applied.reset();
        m_read = std::move(read);
    }
    void applied()
    {
        m_applied = std::exchange(m_read, std::nullopt);
    }
    std::optional<PulledRead> take() { return std::exchange(m_applied, std::nullopt); }

private:
    std::optional<PulledRead> m_read;
    std::optional<PulledRead> m_applied;
};

// What the live collection clients share: the document store, the account
// read at each call, and listeners whose handles can be removed.
class LiveDocuments {
public:
    // Turns one accepted change into the client's value and hands it on; the
    // recovery code is the account's at the time of the snapshot.
    using Convert = std::function<void(const cloud::DocumentChange& change, const std::optional<QString>& code)>;

    LiveDocuments(std::shared_ptr<cloud::DocumentStore> store, CloudAccount account);

    const std::shared_ptr<cloud::DocumentStore>& store() const { return m_store; }
    const CloudAccount& account() const { return m_account; }

    // The signed-in user's id; throws DocumentStoreError(notSignedIn) when nobody is.
    QCoro::Task<QString> ownerID() const;
    // The same, empty when nobody is signed in.
    QCoro::Task<QString> ownerIDIfSignedIn() const;
    QCoro::Task<std::optional<QString>> recoveryCode() const;

    // "userID" equal to the owner, and the further filters.
    static cloud::Query ownQuery(const QString& collection, const QString& owner,
                                 QList<cloud::Query::Filter> more = {});

    // Attaches a listener of the owner's documents of `collection` once the
    // owner is known. Changes that echo a write of ours not yet accepted by the
    // server are skipped; the others reach `convert` in the snapshot's order.
    // `errorPrefix` starts the line printed for a failed poll. Collections in
    // clear do not ask for the recovery code (asking marks a missing one).
    // With `startFrom` (a read of the same owner's documents the caller applied),
    // the listener starts from it. With `withPendingFields`, changes of
    // documents with writes of ours pending are handed on too: the store
    // keeps the fields those writes change and takes the rest.
    Registration listen(const QString& collection, Convert convert, QString errorPrefix,
                        bool needsRecoveryCode = true, std::optional<PulledRead> startFrom = std::nullopt,
                        bool withPendingFields = false) const;

private:
    std::shared_ptr<cloud::DocumentStore> m_store;
    CloudAccount m_account;
};

// The localized description of an error, for messages (never its data).
QString describeError(const std::exception& error);
