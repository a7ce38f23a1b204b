#pragma once

#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/TaskFirestoreClient.h"
#include "Platform/Cloud/DocumentStore.h"

#include <QSet>

#include <functional>
#include <memory>

class LocalOutbox;
class ModelActorDatabase;

// The task client over the document store. Title and notes travel encrypted
// with the recovery code; every document carries the owner's id in "userID".
// Nothing happens while the setting `cloudSync` is off; without a signed-in
// user every call fails (the delete logs it) and nothing is written.
// Messages name task ids and fixed texts only.
class LiveTaskFirestoreClient final : public TaskFirestoreClient {
public:
    // The local store, reached when a call needs it (its task store holds
    // this client, so it cannot be given at construction).
    using LocalDatabase = std::function<std::shared_ptr<ModelActorDatabase>()>;

    // `outbox`: the store's outbox when it is a table of the local store, so
    // that a save commits with its outbox entry (std::invalid_argument if it
    // is not the store's); null writes them one after the other.
    LiveTaskFirestoreClient(std::shared_ptr<cloud::DocumentStore> store, CloudAccount account,
                            LocalDatabase localDatabase, std::shared_ptr<LocalOutbox> outbox);
    ~LiveTaskFirestoreClient() override;

    QCoro::Task<> saveTask(TaskDo task) override;
    // One transaction for the step and the outbox entry when the local outbox
    // lives in `database`; otherwise the separate form.
    QCoro::Task<bool> saveTaskAlong(TaskDo task, std::shared_ptr<ModelActorDatabase> database, LocalStep local,
                                    std::function<void()> onStored) override;
    QCoro::Task<> deleteTask(QString id) override;
    QCoro::Task<QList<TaskDo>> fetchTasks() override;
    QCoro::Task<> syncTasks() override;
    QCoro::Task<> addListener() override;
    void removeListener() override;

    bool hasListener() const { return m_registration && !m_registration->isRemoved(); }

    const std::shared_ptr<cloud::DocumentStore>& store() const { return m_store; }
    const CloudAccount& account() const { return m_account; }
    const std::shared_ptr<LocalOutbox>& localOutbox() const { return m_outbox; }
    // The write of the task's document for `owner`: title and notes encrypted
    // with `code` unless they already are. Throws the encryption's error.
    static cloud::OutboxEntry entryOf(TaskDo task, const QString& owner, const QString& code);

private:
    struct Fetched {
        QSet<QString> undecryptable;
        QSet<QString> pending;
        cloud::QuerySnapshot snapshot;
        QString owner;
        QString code;
    };
    // The task's document: owner set, title and notes encrypted.
    QCoro::Task<cloud::FieldMap> documentOf(TaskDo task);
    // The owner's documents and the recovery code (none: TaskFirestoreClientError).
    QCoro::Task<Fetched> read();
    // Decodes and decrypts the documents part by part, each part's tasks handed
    // on in the snapshot's order (those that do not decrypt are printed and
    // noted instead); the first failure to decode is thrown.
    static void decode(Fetched& fetched, const std::function<void(QList<TaskDo>)>& takePart);
    QCoro::Task<> apply(cloud::QuerySnapshot snapshot);
    QCoro::Task<QString> ownerID();
    QCoro::Task<std::optional<QString>> recoveryCode();

    std::shared_ptr<cloud::DocumentStore> m_store;
    CloudAccount m_account;
    LocalDatabase m_localDatabase;
    std::shared_ptr<LocalOutbox> m_outbox;
    std::shared_ptr<cloud::ListenerRegistration> m_registration;
    // What the last pull read and brought into the local store, for the
    // listener attached after it to start from.
    std::optional<cloud::QuerySnapshot> m_pulled;
    QString m_pulledOwner;
};
