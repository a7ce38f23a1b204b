#pragma once

#include "Platform/Cloud/CloudConfig.h"
#include "Platform/Cloud/CloudError.h"
#include "Platform/Cloud/DocumentValue.h"
#include "Platform/Cloud/Outbox.h"
#include "Platform/Cloud/QueryReply.h"
#include "Platform/Cloud/RestTransport.h"

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <vector>
#include <memory>
#include <optional>

class QTimer;

namespace cloud {

// A query of one top-level collection: one or two fields equal to values.
struct Query {
    struct Filter {
        QString field;
        FieldValue value;
    };
    QString collection;
    QList<Filter> filters;

    bool matches(const Document& document) const;
};

struct DocumentChange {
    enum class Kind { added, modified, removed };
    Kind kind = Kind::added;
    Document document;
    // The document carries a write of ours that the server has not yet accepted.
    bool hasPendingWrites = false;
};

struct QuerySnapshot {
    QList<Document> documents; // server order (by id)
    QList<DocumentChange> changes;
    bool hasPendingWrites = false;
    // When the server was read (getDocuments).
    std::chrono::steady_clock::time_point readAt{};
};

class DocumentStore;

// The handle of an attached listener; removing it stops the polls and drops
// what a poll in flight brings. Removing twice does nothing.
class ListenerRegistration {
public:
    virtual ~ListenerRegistration() = default;
    virtual void remove() = 0;
    virtual bool isRemoved() const = 0;
};

// The document database as the clients see it: top-level collections of
// documents keyed by id. Writes return once they are in the outbox (durable
// in the local store); the outbox sends them in order, retries with back-off
// and survives being offline and a restart. Reads overlay the outbox's
// pending writes. Listeners poll and diff. Every call needs a signed-in user
// (a user id and a token) and otherwise throws notSignedIn, writing nothing.
// Lives on the thread that makes it (the GUI thread).
class DocumentStore : public std::enable_shared_from_this<DocumentStore> {
public:
    // Called once a write keeps failing or is refused: the document's path and the reason.
    using WriteFailureHandler = std::function<void(const QString& path, const DocumentStoreError& error)>;
    using SnapshotHandler = std::function<QCoro::Task<>(QuerySnapshot snapshot)>;
    using ErrorHandler = std::function<void(const DocumentStoreError& error)>;

    static std::shared_ptr<DocumentStore> make(CloudConfig config, CredentialsSource credentials,
                                               std::shared_ptr<OutboxStorage> outbox);
    ~DocumentStore();

    // Called with true once the writes keep failing (the configured attempts of
    // one document's writes failed, counted across the writes that took each
    // other's place), and with false once a write gets through again or none is left.
    using FailingHandler = std::function<void(bool failing)>;

    const CloudConfig& config() const { return m_transport.config(); }
    void setWriteFailureHandler(WriteFailureHandler handler) { m_onWriteFailure = std::move(handler); }
    void setFailingHandler(FailingHandler handler) { m_onFailing = std::move(handler); }
    // Whether the writes keep failing (see FailingHandler).
    bool isFailing() const { return m_failing; }

    // The whole document replaced by `fields`. With a mask, `fields` is still
    // the whole document, but only the masked fields are written into the
    // stored one (a masked field `fields` lacks is removed); a document that
    // is missing gets the whole of `fields`.
    QCoro::Task<> setDocument(QString collection, QString id, FieldMap fields, QStringList mask = {});
    // The leaf paths of `fields` written into the document (made when missing).
    // The `counters` among them are written only where the document is made:
    // other devices add to them.
    QCoro::Task<> mergeDocument(QString collection, QString id, FieldMap fields, QStringList counters = {});
    // The leaf paths written into an existing document; waits for the server
    // and throws notFound when the document is missing.
    QCoro::Task<> updateDocument(QString collection, QString id, FieldMap fields);
    QCoro::Task<> deleteDocument(QString collection, QString id);
    // The documents' deletions stored at once (one commit of the outbox's
    // storage); they go in commits of up to the database's limit.
    QCoro::Task<> deleteDocuments(QString collection, QStringList ids);

    // Stores an outbox entry as a step of the caller's (with writes of its own,
    // in one transaction) and gives it as stored (its sequence, and `replaces`
    // and `mask` when it took a pending row's place), or none when the caller
    // decided against the write. Called on this thread; the storage job must
    // be handed to the storage before it returns.
    using Storer = std::function<QFuture<std::optional<OutboxEntry>>(const OutboxEntry& entry)>;
    // setDocument with the entry stored through `store`; false when it stored none.
    // Checks and throws as setDocument does, before `store` is called.
    QCoro::Task<bool> setDocumentWith(QString collection, QString id, FieldMap fields, Storer store);
    const std::shared_ptr<OutboxStorage>& outbox() const { return m_outbox; }

    // Entries made and stored by a step of the caller's, in one transaction
    // with writes of its own: `store` is given the signed-in owner and hands
    // its job to the storage before it returns; its future gives the entries
    // it stored (sequences and fields set), in order, none when it wrote none.
    // Throws notSignedIn as setDocument does, before `store` is called.
    using BatchStorer = std::function<QFuture<QList<OutboxEntry>>(const QString& owner)>;
    QCoro::Task<QList<OutboxEntry>> writeWith(BatchStorer store);

    // The document as the server has it with our pending writes over it; none when missing.
    QCoro::Task<std::optional<Document>> getDocument(QString collection, QString id);
    // The documents that match, pending writes overlaid; `changes` lists every one as added.
    // With `listChanges` false, `changes` stays empty when no document carries a
    // pending write of ours (a large read is not copied twice).
    QCoro::Task<QuerySnapshot> getDocuments(Query query, bool listChanges = true);

    // A large read worked through by its caller part by part while the later
    // parts are still being decoded.
    struct PartReader {
        // Here, once the reply has come, before it is read.
        std::function<void()> arrived;
        // Here, before the first part: how many results the reply holds (at
        // most that many documents come).
        std::function<void(qsizetype results)> start;
        // On worker threads, several parts at once: the results [begin, end),
        // each its document or none (no document, or one the query does not
        // match). Reads only its own slots of `documents`.
        std::function<void(qsizetype begin, qsizetype end, const std::vector<std::optional<Document>>& documents)>
            work;
        // Here, in the reply's order, once a part and those before it are worked.
        std::function<void(qsizetype begin, qsizetype end)> take;
    };
    struct PartedRead {
        QuerySnapshot snapshot;
        // The documents went through the reader; otherwise it was not called.
        bool handedOn = false;
    };
    // getDocuments(query, false), its documents handed to `reader` in parts
    // of `partSize` as they are decoded. Only when the reply is in id order
    // and no write of ours touches the collection: those are read whole and
    // handed to no reader. The first failure (to decode, or thrown by `work`)
    // is thrown once the parts before it are taken; none after it are.
    QCoro::Task<PartedRead> getDocumentsInParts(Query query, PartReader reader, qsizetype partSize);

    // Polls the query now and at every interval; the first snapshot lists every
    // document as added, later ones what changed since (removed first, then
    // added and modified in server order). A poll that finds nothing changed
    // calls nothing. The handler's task is awaited before the next poll.
    //
    // With `startFrom`, a snapshot of the same query that getDocuments gave
    // and the caller has applied, the listener starts from it as if that were
    // its first snapshot: the first poll comes one interval after that read
    // and lists what changed since. Without one, or when it is older than an
    // interval, the listener starts as above.
    std::shared_ptr<ListenerRegistration> addSnapshotListener(Query query, SnapshotHandler onSnapshot,
                                                              ErrorHandler onError = {},
                                                              std::optional<QuerySnapshot> startFrom = std::nullopt);

    // Whether the outbox is sending now (not waiting for a retry or a sign-in).
    bool isSending() const { return m_sending; }
    // Polls finished so far, changed or not, their handlers done; a listener
    // started from a snapshot counts one (benchmarks wait for them).
    int pollCount() const { return m_pollCount; }
    // The listeners attached and not removed.
    int listenerCount() const { return static_cast<int>(m_ownedListeners.size()); }

    // Sends what is waiting now, without waiting for the back-off (the network came back).
    void resume();
    // The writes not yet accepted or refused by the server (loads the outbox first).
    QCoro::Task<int> pendingCount();
    // Resolves when the outbox holds nothing for the signed-in user, or a send failed
    // (false). For tests and benchmarks.
    QCoro::Task<bool> flush();

private:
    struct Listener;
    class Registration;
    friend class Registration;

    DocumentStore(CloudConfig config, CredentialsSource credentials, std::shared_ptr<OutboxStorage> outbox);

    // Stores the entry (through `store` when given) in call order and holds it.
    QCoro::Task<std::optional<qint64>> enqueue(OutboxEntry entry, Storer store = {});
    // The stored entry among the pending ones, in sequence order (in place of
    // the row it replaces).
    // With `send`, the outbox sends it (unless a retry is waiting).
    void hold(OutboxEntry entry, bool send = true);
    // Resolves when the write with the ticket may be stored.
    QCoro::Task<> turn(qint64 ticket);
    void passTurn(qint64 ticket);
    QCoro::Task<> loadOutbox();
    void kick();
    QCoro::Task<> sendLoop(std::shared_ptr<DocumentStore> self);
    // Tells the failing handler when the writes start or stop failing.
    void setFailing(bool failing);
    // The row that stands for `sequence` now (the one that took its place, and so on).
    qint64 currentRow(qint64 sequence) const;
    // The write sent alone; gives the version the server gave it.
    QCoro::Task<QString> sendEntry(const OutboxEntry& entry);
    // Consecutive writes of the owner sent as one commit (at most kMaxBatchWrites,
    // the database's limit); an update goes alone.
    QList<OutboxEntry> nextBatch(const QString& owner) const;
    // The writes in one commit; gives each one's version (empty for a deletion).
    QCoro::Task<QStringList> sendBatch(const QList<OutboxEntry>& batch);
    // One write of a commit request's "writes", appended as JSON text.
    // `again`: the commit writes the document before this one.
    void appendCommitWrite(QByteArray& out, const OutboxEntry& entry, bool again) const;
    static constexpr int kMaxBatchWrites = 500;
    static constexpr int kConflictsBeforePause = 20;
    struct QueryReply {
        QString context;
        QByteArray body;
        std::vector<ScannedResult> results;
    };
    // With `arrived`, called once the reply has come, before it is scanned.
    QCoro::Task<QueryReply> queryRaw(const Query& query, std::function<void()> arrived = {});
    // The reply's documents; with `known`, those at the version the listener
    // last saw (and not overlaid by our writes then) are taken from it.
    QList<Document> decodeReply(const QueryReply& reply, const Query& query, const Listener* known) const;
    // One result's document (it has one), read from the reply's bytes; throws DocumentDecodingError.
    static Document readResult(const QueryReply& reply, const ScannedResult& result, const QString& root,
                               const Query& query);
    // Whether a write of `owner`'s, pending or sent after `sentSince`, touches the query's collection.
    bool oursTouch(const Query& query, const QString& owner, qint64 sentSince) const;
    // The snapshot of a read's documents, as getDocuments(query, false) gives it.
    QuerySnapshot snapshotOf(const Query& query, QList<Document> server, const QString& owner,
                             qint64 sentSince) const;
    // Whether the reply holds exactly the listener's last documents at their
    // versions, with no write of ours touching them then or now.
    bool unchangedSince(const Listener& listener, const QueryReply& reply, const QString& owner) const;
    QCoro::Task<QList<Document>> runQuery(const Query& query);
    // The pending writes of `owner` laid over server documents, and the ones
    // sent after `sentSince` (the read's request may have reached the server
    // before them, its reply be handled after their acknowledgement).
    // With `pendingIDs`, the ids of documents our pending writes touch go there
    // and no changes are listed (a poll works them out itself).
    QuerySnapshot overlay(const Query& query, QList<Document> server, const QString& owner, qint64 sentSince,
                          std::set<QString>* pendingIDs = nullptr) const;
    // A read's place among the sends: the writes acknowledged after it are laid
    // over its reply, and kept until no read in flight needs them.
    class ReadSince;
    void forgetSentBefore();
    QCoro::Task<> poll(std::shared_ptr<Listener> listener);
    void pollSoon(const std::shared_ptr<Listener>& listener);
    void pollAllSoon();
    QString documentName(const QString& collection, const QString& id) const;
    QString documentPath(const QString& collection, const QString& id) const;

    // What a write is sent with: the version it is based on, or that the
    // document must not be there yet (then the whole document goes).
    struct Precondition {
        enum class Kind { none, updateTime, exists, missing } kind = Kind::none;
        QString updateTime;
        bool whole = false;
    };
    Precondition preconditionOf(const OutboxEntry& entry) const;
    // A partial write of a document whose version is not known: read first.
    bool needsVersion(const OutboxEntry& entry) const;
    // The versions a read saw, the newest kept (a read may come back after a
    // write of ours that the server took later).
    // `read`: told by a read, not by the answer to a write of ours.
    void noteVersion(const QString& path, const QString& updateTime, bool read = false);
    void noteVersions(const QString& collection, const QList<Document>& documents);
    // What the server says of the batch's documents now, taken as it is; the
    // counters of writes whose effect the cloud already holds are dropped.
    QCoro::Task<> reconcile(QList<OutboxEntry> batch);

    RestTransport m_transport;
    std::shared_ptr<OutboxStorage> m_outbox;
    WriteFailureHandler m_onWriteFailure;
    FailingHandler m_onFailing;
    bool m_failing = false;
    // The row that took each replaced row's place, while rows wait.
    std::map<qint64, qint64> m_replacedBy;

    bool m_outboxLoaded = false;
    std::optional<QCoro::Task<>> m_loading;
    QList<OutboxEntry> m_pending;
    bool m_sending = false;
    bool m_sendAgain = false;
    bool m_warned = false;
    int m_backoffStep = 0;
    std::unique_ptr<QTimer> m_retryTimer;
    std::unique_ptr<QObject> m_context;
    // An update's waiting caller, by sequence.
    std::map<qint64, std::function<void(std::optional<DocumentStoreError>)>> m_waiters;
    QList<std::weak_ptr<Listener>> m_listeners;
    QList<std::shared_ptr<Listener>> m_ownedListeners;
    std::vector<std::function<void(bool)>> m_flushWaiters;
    bool m_lastSendFailed = false;
    // Entries up to this sequence go one at a time (a batch of them was refused).
    qint64 m_sendSinglyThrough = 0;
    int m_pollCount = 0;
    // Writes the server accepted, by the order they were acknowledged in.
    std::vector<std::pair<qint64, OutboxEntry>> m_recentlySent;
    qint64 m_sentSerial = 0;
    std::multiset<qint64> m_readsSince;
    qint64 m_nextTicket = 0;
    qint64 m_turn = 0;
    std::map<qint64, std::function<void()>> m_turnWaiters;
    std::set<qint64> m_skippedTurns;
    // Each document's version as the server last gave it ("collection/id" to
    // its update time; empty: seen missing). Writes are based on it.
    QHash<QString, QString> m_versions;
    // Refused preconditions of the leading write in a row (another device
    // writing the same document): past a bound they wait like a failure.
    int m_conflicts = 0;
    // Writes with counters whose earlier send may have reached the server
    // (it failed on the way, or an earlier run sent it): the cloud is read
    // before they go again, so what it took is not counted twice.
    std::set<qint64> m_readFirst;
};

} // namespace cloud
