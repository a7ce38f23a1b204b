#pragma once

#include "Platform/Cloud/Outbox.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

class ModelActorDatabase;
namespace sql {
class Connection;
}

// The cloud outbox in the local store's "CloudOutbox" table, on the database actor.
class LocalOutbox final : public cloud::OutboxStorage {
public:
    explicit LocalOutbox(std::shared_ptr<ModelActorDatabase> database);
    // The store reached at the first call (the live store is made after the cloud client).
    explicit LocalOutbox(std::function<std::shared_ptr<ModelActorDatabase>()> database);

    QCoro::Task<cloud::OutboxEntry> append(cloud::OutboxEntry entry) override;
    QCoro::Task<QList<cloud::OutboxEntry>> appendAll(QList<cloud::OutboxEntry> entries) override;
    QCoro::Task<QList<cloud::OutboxEntry>> entries() override;
    QCoro::Task<void> remove(qint64 sequence) override;
    QCoro::Task<void> removeAll(QList<qint64> sequences) override;
    QCoro::Task<void> recordAttempt(qint64 sequence, int attempts) override;

    // Stores the entry on the store's connection, inside the caller's
    // transaction, and gives its sequence (also set in the entry). A pending
    // set of the same document is folded into a set: its row goes, the masks
    // are joined (`replaces` and `mask` tell). Only on the store's thread.
    static qint64 store(sql::Connection& connection, cloud::OutboxEntry& entry);
    // Marks the stored entries as one group (they go in one commit), named by
    // the first one's sequence. Only on the store's thread.
    static void regroup(sql::Connection& connection, QList<cloud::OutboxEntry>& entries);
    // What of a collection's documents still waits to be sent, by document id:
    // all of it (a whole write or a deletion), or the fields of masked writes.
    struct Waiting {
        bool whole = false;
        QSet<QString> fields;
    };
    static QHash<QString, Waiting> waiting(sql::Connection& connection, const QString& collection);
    // The store the outbox lives in.
    std::shared_ptr<ModelActorDatabase> home();

private:
    ModelActorDatabase& database();

    std::function<std::shared_ptr<ModelActorDatabase>()> m_resolve;
    std::shared_ptr<ModelActorDatabase> m_database;
};
