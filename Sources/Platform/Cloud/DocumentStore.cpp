/*
 * Puts a stored outbox in front of a Firestore database spoken to over REST, and shows reads with
 * the waiting writes laid over the server's documents. A write takes a ticket, is stored in call
 * order, joins m_pending and is sent by the one running sendLoop(). Replies leave update times in
 * m_versions, which become the preconditions of later writes; on a conflict reconcile() reads the
 * documents again. Listeners poll on a timer and compare each reply with what they showed last.
 * Stores come from make(), as the loops call shared_from_this().
 */
#include "Platform/Cloud/DocumentStore.h"

#include "Platform/Cloud/Parallel.h"
#include "Platform/Cloud/QueryReply.h"
#include "Platform/Log/Log.h"

#include <QCoroFuture>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInformation>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <set>
#include <VelCore/JsonDocument.h>

VELBIN_LOG_CATEGORY(lcDocumentStore, "documentstore")

namespace cloud {

// kindFromName() searches by comparing these texts, so two kinds must not share one. The remove
// kind goes by "delete".
QByteArray kindName(OutboxEntry::Kind kind)
{
    switch (kind) {
    case OutboxEntry::Kind::set:
        return QByteArrayLiteral("set");
    case OutboxEntry::Kind::merge:
        return QByteArrayLiteral("merge");
    case OutboxEntry::Kind::update:
        return QByteArrayLiteral("update");
    case OutboxEntry::Kind::remove:
        return QByteArrayLiteral("delete");
    }
    return {};
}

OutboxEntry::Kind kindFromName(const QByteArray& name)
{
    // A kind added to the enum has to join this list as well, or its own name would end in the
    // exception below.
    for (const auto kind : {OutboxEntry::Kind::set, OutboxEntry::Kind::merge, OutboxEntry::Kind::update,
                            OutboxEntry::Kind::remove}) {
        if (kindName(kind) == name)
            return kind;
    }
    throw DocumentDecodingError(QStringLiteral("An outbox entry of an unknown kind."));
}

// All filters must hold, and a document without the field fails; a query without filters takes any
// document. It runs again after our writes are laid over a reply, since such a write can move a
// document into or out of the result.
bool Query::matches(const Document& document) const
{
    for (const Filter& filter : filters) {
        const auto found = document.fields.find(filter.field);
        if (found == document.fields.end() || !(found->second == filter.value))
            return false;
    }
    return true;
}

// What the store keeps for one listener. The store owns it through m_ownedListeners and a running
// poll() holds it too, so it can outlive remove(); `removed` then tells that poll to report
// nothing more.
struct DocumentStore::Listener {
    Query query;
    SnapshotHandler onSnapshot;
    ErrorHandler onError;
    std::unique_ptr<QTimer> timer;
    bool removed = false;
    // Set while a poll() runs for this listener. A request that comes meanwhile sets `again`, and
    // the running poll() does one more round instead of a second one starting beside it.
    bool polling = false;
    bool again = false;
    // Until the first snapshot has been handed over, even an empty result is reported.
    bool first = true;
    // The documents as last shown, by id. poll() relies on the id order to compare them with a new
    // snapshot in a single walk.
    std::map<QString, Document> last;
    // The documents of `last` that carried a write of ours not yet accepted.
    std::set<QString> lastPending;
};

// The caller's handle on a listener. Both pointers are weak: the handle keeps neither the store
// nor the listener alive, and dropping it without remove() does not stop the polling, because the
// store owns the listener.
class DocumentStore::Registration final : public ListenerRegistration {
public:
    Registration(std::weak_ptr<DocumentStore> store, std::weak_ptr<Listener> listener)
        : m_store(std::move(store)), m_listener(std::move(listener))
    {
    }
    void remove() override
    {
        if (m_removed)
            return;
        m_removed = true;
        const auto listener = m_listener.lock();
        if (!listener)
            return;
        // Set before the store lets go of the listener: a poll() waiting for its reply still holds
        // it and checks this flag before it calls a handler.
        listener->removed = true;
        listener->timer.reset();
        if (const auto store = m_store.lock()) {
            // Entries whose listener is already gone are swept out on the way.
            store->m_listeners.removeIf([&](const std::weak_ptr<Listener>& held) {
                const auto other = held.lock();
                return !other || other == listener;
            });
            store->m_ownedListeners.removeIf([&](const std::shared_ptr<Listener>& held) { return held == listener; });
        }
    }
    bool isRemoved() const override { return m_removed; }

private:
    std::weak_ptr<DocumentStore> m_store;
    std::weak_ptr<Listener> m_listener;
    bool m_removed = false;
};

// The callbacks are connected here and not in the constructor, since they need a weak pointer to
// the finished shared store. They hold no strong one, or the store would keep itself alive through
// its own timer.
std::shared_ptr<DocumentStore> DocumentStore::make(CloudConfig config, CredentialsSource credentials,
                                                   std::shared_ptr<OutboxStorage> outbox)
{
    std::shared_ptr<DocumentStore> store(new DocumentStore(std::move(config), std::move(credentials), std::move(outbox)));
    const std::weak_ptr<DocumentStore> weak = store;
    store->m_retryTimer->callOnTimeout(store->m_context.get(), [weak] {
        if (const auto self = weak.lock())
            self->kick();
    });
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    // Without a reachability backend this is skipped: the writes then wait for their retry timer
    // and the listeners for their interval, as nothing calls resume() when the network returns.
    if (QNetworkInformation* information = QNetworkInformation::instance()) {
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, store->m_context.get(),
                         [weak](QNetworkInformation::Reachability reachability) {
                             if (reachability != QNetworkInformation::Reachability::Online)
                                 return;
                             if (const auto self = weak.lock())
                                 self->resume();
                         });
    }
    // Writes left by an earlier run go out as soon as somebody is signed in.
    QTimer::singleShot(0, store->m_context.get(), [weak] {
        if (const auto self = weak.lock())
            self->kick();
    });
    return store;
}

DocumentStore::DocumentStore(CloudConfig config, CredentialsSource credentials, std::shared_ptr<OutboxStorage> outbox)
    : m_transport(std::move(config), std::move(credentials)), m_outbox(std::move(outbox)),
      m_retryTimer(std::make_unique<QTimer>()), m_context(std::make_unique<QObject>())
{
    // Single shot, because sendLoop() arms it anew after a failure with a delay of its own. While
    // it runs, new writes wait with the failed one.
    m_retryTimer->setSingleShot(true);
}

// poll() and sendLoop() hold the store by shared pointer while they run, so neither is under way
// here. The registrations may still exist, and their weak pointers then find nothing.
DocumentStore::~DocumentStore()
{
    for (const std::shared_ptr<Listener>& listener : m_ownedListeners) {
        listener->removed = true;
        listener->timer.reset();
    }
}

// The name as it stands inside JSON bodies, without escaping. For a URL use documentPath(); a
// percent-encoded id in a body would name another document.
QString DocumentStore::documentName(const QString& collection, const QString& id) const
{
    return config().documentsRoot() + u'/' + collection + u'/' + id;
}

// The same place for use in a URL, with both segments percent-encoded: the id "a b" in "tasks"
// ends in "tasks/a%20b".
QString DocumentStore::documentPath(const QString& collection, const QString& id) const
{
    return config().documentsRoot() + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(collection)) + u'/'
        + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

namespace {

// Called before the first wait in enqueue(), deleteDocuments() and getDocument(), so an unusable
// id fails the call before something is stored or sent.
void checkPath(const QString& collection, const QString& id)
{
    if (!isValidPathSegment(collection) || !isValidPathSegment(id))
        throw DocumentStoreError(DocumentStoreError::Code::invalidArgument,
                                 QStringLiteral("A collection name or document id is not usable in a path."));
}

} // namespace

// Fills m_pending from the storage once. Writers, readers, flush() and the send loop wait for it
// before they rely on m_pending. When the storage throws, the flag stays unset and the next caller
// tries again.
QCoro::Task<> DocumentStore::loadOutbox()
{
    if (m_outboxLoaded)
        co_return;
    QList<OutboxEntry> stored = co_await m_outbox->entries();
    // A load that finished first already holds these and what came after.
    if (m_outboxLoaded)
        co_return;
    // Replaces the whole list, so nothing may be held before the load is done; a write held
    // earlier would be lost from memory here.
    m_pending = std::move(stored);
    // Sent before, perhaps, by an earlier run: what the cloud holds decides.
    for (const OutboxEntry& entry : std::as_const(m_pending))
        if (entry.hasIncrements())
            m_readFirst.insert(entry.sequence);
    m_outboxLoaded = true;
}

// Puts a stored write into m_pending at its place by sequence. With `send` false the caller holds
// several writes first and starts the loop itself, so that they can share a commit.
void DocumentStore::hold(OutboxEntry entry, bool send)
{
    if (entry.replaces) {
        // The failed sends of the document go on counting in the row that took its place.
        for (const OutboxEntry& held : std::as_const(m_pending))
            if (held.sequence == entry.replaces)
                entry.attempts = std::max(entry.attempts, held.attempts);
        // Lets a send already on its way find the row that took over. If row 9 replaces row 7
        // while 7 is being sent, a failure of 7 is counted on 9 through currentRow().
        m_replacedBy[entry.replaces] = entry.sequence;
        m_pending.removeIf([&](const OutboxEntry& held) { return held.sequence == entry.replaces; });
    }
    // Stored in call order (see enqueue): nearly always the end.
    auto at = m_pending.end();
    // Walks back from the end to the first row that is not smaller. With 3, 5, 8 held, a 6 goes
    // before the 8, and a second 5 stops at the 5 already there.
    while (at != m_pending.begin() && std::prev(at)->sequence >= entry.sequence)
        --at;
    // This row is held already: it is left as it is and no send is started.
    if (at != m_pending.end() && at->sequence == entry.sequence)
        return;
    m_pending.insert(at, std::move(entry));
    // While a failed send waits for its retry, a new write waits with it: the
    // back-off goes on as it was.
    if (send && !m_retryTimer->isActive())
        kick();
}

// Returns at once when the ticket is up, and otherwise parks a promise under it that passTurn()
// fulfils. Whoever waits here must pass the turn afterwards, or the later tickets never come up.
QCoro::Task<> DocumentStore::turn(qint64 ticket)
{
    if (m_turn == ticket)
        co_return;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> reached = promise->future();
    m_turnWaiters.emplace(ticket, [promise] { promise->finish(); });
    co_await reached;
}

void DocumentStore::passTurn(qint64 ticket)
{
    // A write that failed before its turn passes it on when its turn comes.
    if (ticket != m_turn) {
        // Remembered until the turn gets there. Moving m_turn now would overtake the earlier
        // writes that have not been stored yet.
        m_skippedTurns.insert(ticket);
        return;
    }
    ++m_turn;
    // Jumps over tickets given up early. With the turn at 4 and ticket 5 already passed, the end
    // of 4 moves the turn to 5, finds 5 skipped and wakes ticket 6.
    while (m_skippedTurns.erase(m_turn) > 0)
        ++m_turn;
    if (const auto next = m_turnWaiters.find(m_turn); next != m_turnWaiters.end()) {
        // Taken out of the map before it is called, so that the map is in order whatever the woken
        // writer does next.
        auto wake = std::move(next->second);
        m_turnWaiters.erase(next);
        wake();
    }
}

namespace {
// Passes a write's turn once: early by hand, or when the coroutine ends.
struct HeldTurn {
    std::function<void()> passTurn;
    void pass()
    {
        // The exchange empties the function, so the destructor does nothing after an early pass().
        // A second passTurn() with an old ticket would leave it in m_skippedTurns for good, as the
        // turn is already past it.
        if (passTurn)
            std::exchange(passTurn, {})();
    }
    ~HeldTurn() { pass(); }
};
} // namespace

// The common path of the single writes: take a ticket, learn the user, load the outbox, wait for
// the turn, store, hold. The result is the stored row's sequence, or none when `store` chose to
// store nothing. It completes when the write is in the outbox, not when the server has it.
QCoro::Task<std::optional<qint64>> DocumentStore::enqueue(OutboxEntry entry, Storer store)
{
    // The ticket is taken before the first wait: whatever the waits for the
    // sign-in and the outbox's load, writes are stored in the order called.
    const qint64 ticket = m_nextTicket++;
    if (entry.restFields.isEmpty())
        entry.restFields = fieldsToRestJson(entry.fields);
    // Stands before the path check and the waits, so that an exception from one of them still
    // passes the turn. A ticket that is never passed would block the writes after it.
    HeldTurn held{[this, ticket] { passTurn(ticket); }};
    checkPath(entry.collection, entry.documentID);
    const CloudCredentials signedIn = co_await m_transport.credentials();
    // The write belongs to whoever is signed in now. nextBatch() takes rows of the current user
    // alone, so after a change of user it waits until this one is back.
    entry.owner = signedIn.userID;
    // Loaded before the entry is stored: a later load would hold it twice.
    co_await loadOutbox();
    co_await turn(ticket);
    // Handed to the storage (which keeps the order it is given) before the next one goes.
    QFuture<std::optional<OutboxEntry>> storing = store ? store(entry) : QFuture<std::optional<OutboxEntry>>();
    // A QCoro task starts running when it is called, so the storage has the entry before the turn
    // is passed; the result is awaited afterwards. The optional is there because a given `store`
    // takes the place of append().
    std::optional<QCoro::Task<OutboxEntry>> appending;
    if (!store)
        appending.emplace(m_outbox->append(entry));
    // Passed once the storage has the entry and before it has answered: the next write can be
    // handed over without waiting for this one to be finished.
    held.pass();
    std::optional<OutboxEntry> stored;
    if (appending)
        stored = co_await std::move(*appending);
    else
        stored = co_await storing;
    // The storer decided against the write, so nothing is held or sent.
    if (!stored)
        co_return std::nullopt;
    // These four values are taken from the stored row, which may stand in another row's place. The
    // kind, the fields and the increments stay as they were built here.
    entry.sequence = stored->sequence;
    entry.replaces = stored->replaces;
    entry.mask = stored->mask;
    entry.attempts = stored->attempts;
    hold(std::move(entry));
    co_return stored->sequence;
}

// Stores several writes in one job of the caller's, which receives the user id and returns the
// rows it made. The ticket keeps the job in order with the other writes. An empty list is fine:
// nothing is held and nothing sent.
QCoro::Task<QList<OutboxEntry>> DocumentStore::writeWith(BatchStorer store)
{
    // In turn with the single writes: stored in the order called.
    const qint64 ticket = m_nextTicket++;
    HeldTurn held{[this, ticket] { passTurn(ticket); }};
    const CloudCredentials signedIn = co_await m_transport.credentials();
    co_await loadOutbox();
    co_await turn(ticket);
    QFuture<QList<OutboxEntry>> storing = store(signedIn.userID);
    held.pass();
    // Waiting on the void form rethrows the job's exception.
    co_await QFuture<void>(storing);
    QList<OutboxEntry> stored = storing.takeResult();
    // All held before a send starts: a group goes in one commit.
    for (const OutboxEntry& entry : std::as_const(stored))
        hold(entry, false);
    // As in hold(), a running retry timer is left alone: the new rows go when it fires.
    if (!stored.isEmpty() && !m_retryTimer->isActive())
        kick();
    co_return stored;
}

// A whole set whose storing is done by `store`. The result is false when the storer chose to store
// nothing; a failure to store is thrown instead.
QCoro::Task<bool> DocumentStore::setDocumentWith(QString collection, QString id, FieldMap fields, Storer store)
{
    OutboxEntry entry;
    entry.kind = OutboxEntry::Kind::set;
    entry.collection = std::move(collection);
    entry.documentID = std::move(id);
    entry.fields = std::move(fields);
    const std::optional<qint64> sequence = co_await enqueue(std::move(entry), std::move(store));
    co_return sequence.has_value();
}

QCoro::Task<> DocumentStore::setDocument(QString collection, QString id, FieldMap fields, QStringList mask)
{
    OutboxEntry entry;
    entry.kind = OutboxEntry::Kind::set;
    entry.collection = std::move(collection);
    entry.documentID = std::move(id);
    entry.fields = std::move(fields);
    entry.mask = std::move(mask);
    co_await enqueue(std::move(entry));
}

QCoro::Task<> DocumentStore::mergeDocument(QString collection, QString id, FieldMap fields, QStringList counters)
{
    OutboxEntry entry;
    entry.kind = OutboxEntry::Kind::merge;
    entry.collection = std::move(collection);
    entry.documentID = std::move(id);
    entry.mask = leafPaths(fields);
    for (const QString& counter : std::as_const(counters)) {
        // An amount of 0 marks the field as a counter without adding to it. On a document that
        // exists, its value is neither in the mask nor sent as an increment, so the server's count
        // stays; where the document is made whole, the value given in `fields` goes with it.
        entry.increments.emplace(counter, 0);
        entry.mask.removeAll(counter);
    }
    entry.fields = std::move(fields);
    co_await enqueue(std::move(entry));
}

// Unlike the other writes this one completes when the server has accepted or refused it.
// sendLoop() finds the waiter by the sequence and gives it the refusal, which the wait at the end
// throws. A failure worth a retry keeps the caller waiting.
QCoro::Task<> DocumentStore::updateDocument(QString collection, QString id, FieldMap fields)
{
    OutboxEntry entry;
    entry.kind = OutboxEntry::Kind::update;
    entry.collection = std::move(collection);
    entry.documentID = std::move(id);
    entry.mask = leafPaths(fields);
    entry.fields = std::move(fields);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // Without a storer enqueue() returns a sequence or throws, so the value is there when it is
    // read below.
    const std::optional<qint64> sequence = co_await enqueue(std::move(entry));
    m_waiters.emplace(*sequence, [promise](std::optional<DocumentStoreError> error) {
        if (error)
            promise->setException(std::make_exception_ptr(*error));
        promise->finish();
    });
    co_await done;
}

QCoro::Task<> DocumentStore::deleteDocument(QString collection, QString id)
{
    OutboxEntry entry;
    entry.kind = OutboxEntry::Kind::remove;
    entry.collection = std::move(collection);
    entry.documentID = std::move(id);
    co_await enqueue(std::move(entry));
}

QCoro::Task<> DocumentStore::deleteDocuments(QString collection, QStringList ids)
{
    // In turn with the other writes: stored in the order called.
    const qint64 ticket = m_nextTicket++;
    HeldTurn held{[this, ticket] { passTurn(ticket); }};
    // The whole list is checked before the first row is built, so one unusable id means that none
    // of the documents is deleted.
    for (const QString& id : std::as_const(ids))
        checkPath(collection, id);
    const CloudCredentials signedIn = co_await m_transport.credentials();
    co_await loadOutbox();
    co_await turn(ticket);
    QList<OutboxEntry> entries;
    entries.reserve(ids.size());
    for (const QString& id : std::as_const(ids)) {
        OutboxEntry entry;
        entry.kind = OutboxEntry::Kind::remove;
        entry.owner = signedIn.userID;
        entry.collection = collection;
        entry.documentID = id;
        entries.append(std::move(entry));
    }
    QCoro::Task<QList<OutboxEntry>> storing = m_outbox->appendAll(std::move(entries));
    held.pass();
    const QList<OutboxEntry> stored = co_await std::move(storing);
    // Held without a send between them, so that one start of the loop finds them all and can put
    // them into shared commits.
    for (const OutboxEntry& entry : stored)
        hold(entry, false);
    if (!stored.isEmpty() && !m_retryTimer->isActive())
        kick();
}

void DocumentStore::kick()
{
    // No cloud to send to: the writes wait in the outbox.
    if (!config().configured)
        return;
    // One loop at a time, or the same rows would be sent twice. The flag makes the running loop
    // start over at its end, for a row that came after its last look at m_pending.
    if (m_sending) {
        m_sendAgain = true;
        return;
    }
    m_sending = true;
    // Not awaited: the loop goes on by itself, and the shared pointer passed in keeps the store
    // alive until it ends.
    sendLoop(shared_from_this());
}

// Called when the network is back: the wait for the retry is cut short and the back-off begins
// again at retryFirst, since the earlier failures say little about the new connection.
void DocumentStore::resume()
{
    m_retryTimer->stop();
    m_backoffStep = 0;
    kick();
    pollAllSoon();
}

// Picks the next rows for one commit, in sequence order, from those of `owner`; rows of other
// users are passed over and stay. Copies are returned, because m_pending may change while the
// commit is on its way.
QList<OutboxEntry> DocumentStore::nextBatch(const QString& owner) const
{
    QList<OutboxEntry> batch;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const OutboxEntry& entry = m_pending[i];
        if (entry.owner != owner)
            continue;
        // An update waits for its own answer (and fails alone when the document
        // is missing); after a refused batch its writes go one at a time, so
        // the refused one is found and the others still go.
        const bool alone = entry.kind == OutboxEntry::Kind::update || entry.sequence <= m_sendSinglyThrough;
        if (alone && !batch.isEmpty())
            break;
        if (entry.group) {
            // A group goes whole, in one commit: its counters count only with its other writes.
            qsizetype end = i;
            // The rows of a group stand next to each other in m_pending; `end` is the first row
            // after them.
            while (end < m_pending.size() && m_pending[end].group == entry.group && m_pending[end].owner == owner)
                ++end;
            // A group that does not fit behind the rows already chosen waits for the next batch.
            // With an empty batch this is not asked, so a group larger than the limit still goes
            // whole.
            if (!batch.isEmpty() && batch.size() + (end - i) > kMaxBatchWrites)
                break;
            for (qsizetype j = i; j < end; ++j)
                batch.append(m_pending[j]);
            // The loop's own step then lands on the row after the group.
            i = end - 1;
            if (alone || batch.size() >= kMaxBatchWrites)
                break;
            continue;
        }
        batch.append(entry);
        if (alone || batch.size() >= kMaxBatchWrites)
            break;
    }
    return batch;
}

namespace {

// The order of two update times (RFC 3339 texts); a text that is not one sorts first.
bool newerVersion(const QString& candidate, const QString& known)
{
    // An empty text stands for a document known to be missing, so any version is newer.
    if (known.isEmpty())
        return true;
    try {
        const Timestamp a = Timestamp::fromText(candidate);
        const Timestamp b = Timestamp::fromText(known);
        // Compared as numbers, because the texts may differ in length: of 12:00:05Z and
        // 12:00:05.5Z the first would sort later as text, as "Z" comes after the dot.
        return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanos > b.nanos;
    } catch (const DocumentDecodingError&) {
        return false;
    }
}

// The write's precondition did not hold: the document has another version than the one known here,
// or exists already. isTransient() is false for both codes, so the send loop asks this as well, to
// keep the write and read the document again.
bool isConflict(const DocumentStoreError& error)
{
    return error.code() == DocumentStoreError::Code::failedPrecondition
        || error.code() == DocumentStoreError::Code::alreadyExists;
}

// The fields a write sets, as paths: its mask, or every field of a whole set.
QStringList writtenPaths(const OutboxEntry& entry)
{
    if (entry.kind == OutboxEntry::Kind::set && !entry.isMaskedSet()) {
        QStringList paths;
        for (const auto& [name, value] : entry.fields)
            paths.append(name);
        return paths;
    }
    return entry.mask;
}

// Whether the write sets a task's "done": the field a check-off's counters follow.
bool setsDone(const OutboxEntry& entry)
{
    if (entry.collection != QLatin1String("tasks"))
        return false;
    const QStringList paths = writtenPaths(entry);
    return std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) { return topSegment(path) == u"done"; });
}

// Whether the cloud's document already holds what the write sets, told by
// the fields that say so: a task's "done" (the other fields a check-off
// moves differ between devices), otherwise every field it sets but the
// counters and the ones that say whose and what the document is. None when
// the write has no such field.
std::optional<bool> holdsWrite(const OutboxEntry& entry, const Document* cloud)
{
    // An example: a merge of "id" and "title" is judged by "title" alone, since an equal "id" says
    // nothing about whether the write arrived.
    QStringList paths = writtenPaths(entry);
    if (setsDone(entry))
        paths = {QStringLiteral("done")};
    paths.removeIf([&](const QString& path) {
        const QString top = topSegment(path);
        return top == u"id" || top == u"userID" || top == u"isEncrypted" || top == u"hadChanges"
            || entry.increments.count(top) > 0;
    });
    if (paths.isEmpty())
        return std::nullopt;
    // There is something to look for but no document to hold it, so the write has not landed.
    if (!cloud)
        return false;
    for (const QString& path : std::as_const(paths)) {
        const FieldValue* ours = fieldAt(entry.fields, path);
        const FieldValue* theirs = fieldAt(cloud->fields, path);
        // A path without a value on either side counts as equal; a value on one side alone is a
        // difference.
        if (!ours != !theirs || (ours && !(*ours == *theirs)))
            return false;
    }
    return true;
}

} // namespace

// Chooses the guard that keeps a write from landing on a version nobody here has seen. A remove
// has none. An update wants the known version, or at least an existing document. Sets and merges
// want the known version, or no document at all, and then go whole.
DocumentStore::Precondition DocumentStore::preconditionOf(const OutboxEntry& entry) const
{
    using Kind = Precondition::Kind;
    if (entry.kind == OutboxEntry::Kind::remove)
        return {};
    // Three cases: no entry means the document was never seen, an empty text that it is known to
    // be missing, anything else is its update time.
    const auto known = m_versions.constFind(entry.path());
    if (entry.kind == OutboxEntry::Kind::update) {
        if (known != m_versions.cend() && !known->isEmpty())
            return {Kind::updateTime, *known, false};
        return {Kind::exists, {}, false};
    }
    // Not seen, or seen missing: made here, whole; a document made meanwhile refuses it.
    if (known == m_versions.cend() || known->isEmpty())
        return {Kind::missing, {}, true};
    return {Kind::updateTime, *known, false};
}

// A partial write to a document never seen has to read it first: preconditionOf() would take it
// for a new one and send it whole. A document known to be missing has an entry in m_versions and
// needs no read.
bool DocumentStore::needsVersion(const OutboxEntry& entry) const
{
    const bool partial = entry.kind == OutboxEntry::Kind::merge || entry.isMaskedSet();
    return partial && !m_versions.contains(entry.path());
}

void DocumentStore::noteVersion(const QString& path, const QString& updateTime, bool read)
{
    if (updateTime.isEmpty())
        return;
    // The version moves forward here and not back: a slow reply may be older than our last write,
    // and a write based on it would be refused. A document known to be missing takes any time it
    // is given.
    auto known = m_versions.find(path);
    if (known == m_versions.end()) {
        m_versions.insert(path, updateTime);
    } else if (*known != updateTime && newerVersion(updateTime, *known)) {
        *known = updateTime;
        // A version none of our answers gave: perhaps a copy of ours that came
        // late. A write whose counters were judged on the older one is judged
        // again before it goes on this one, or they would count twice.
        if (read)
            for (const OutboxEntry& entry : std::as_const(m_pending))
                if (entry.hasIncrements() && entry.path() == path)
                    m_readFirst.insert(entry.sequence);
    }
}

void DocumentStore::noteVersions(const QString& collection, const QList<Document>& documents)
{
    // Noted as read from the server, not as an answer to a write, so a newer version sends waiting
    // counters back to be judged again.
    for (const Document& document : documents)
        noteVersion(collection + u'/' + document.id, document.updateTime, true);
}

// Reads the documents of a batch again, takes their versions as the new base and decides which
// counters the cloud has counted already. It sends no write; the loop picks its rows anew
// afterwards. A failure is thrown before a counter or a mark in m_readFirst is touched.
QCoro::Task<> DocumentStore::reconcile(QList<OutboxEntry> batch)
{
    QJsonArray names;
    std::set<QString> paths;
    // Deletes carry no precondition and need no version, and a document written several times is
    // asked for once.
    for (const OutboxEntry& entry : std::as_const(batch))
        if (entry.kind != OutboxEntry::Kind::remove && paths.insert(entry.path()).second)
            names.append(documentName(entry.collection, entry.documentID));
    if (names.isEmpty())
        co_return;
    const QString context = QStringLiteral("Reading %1 to write it again").arg(batch.first().path());
    const QByteArray body
        = QJsonDocument(QJsonObject{{QStringLiteral("documents"), names}}).toJson(QJsonDocument::Compact);
    const QJsonValue reply = co_await m_transport.call(QByteArrayLiteral("POST"),
                                                       config().documentsRoot() + QStringLiteral(":batchGet"), body,
                                                       context);
    if (!reply.isArray())
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("%1: the reply is not a list.").arg(context));
    std::map<QString, Document> found;
    std::set<QString> answered;
    try {
        for (const QJsonValue& item : reply.toArray()) {
            const QJsonObject result = item.toObject();
            if (result.contains(QStringLiteral("found"))) {
                Document document = documentFromRest(result.value(QStringLiteral("found")), config().documentsRoot());
                const QString path = document.collection + u'/' + document.id;
                // As the server has it now: this version is the one to build on.
                m_versions.insert(path, document.updateTime);
                answered.insert(path);
                found.insert_or_assign(path, std::move(document));
            } else if (result.contains(QStringLiteral("missing"))) {
                const Document named
                    = documentNamed(result.value(QStringLiteral("missing")).toString(), config().documentsRoot());
                const QString path = named.collection + u'/' + named.id;
                // The empty text records the document as missing, so the next set or merge makes
                // it whole.
                m_versions.insert(path, QString());
                answered.insert(path);
            }
        }
    } catch (const DocumentDecodingError& error) {
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("%1: %2").arg(context, QString::fromUtf8(error.what())));
    }
    // A document left out of the reply would keep its old version and be taken for missing below,
    // and its counters could be added a second time.
    if (answered.size() != paths.size())
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("%1: the reply does not answer every document.").arg(context));
    // Cleared after a complete answer and not before; a read that fails leaves the marks, and the
    // next round reads again.
    for (const OutboxEntry& entry : std::as_const(batch))
        m_readFirst.erase(entry.sequence);
    // A write's counters count once: where the cloud already holds what the
    // write goes with (sent before and taken, or done the same way
    // elsewhere), its counters are dropped and the rest is written again.
    //
    // A task's writes land in order, each on the version before it, so the
    // cloud's "done" is that of some write of the batch or of none. A check
    // and an uncheck both waiting show the same "done" before them and after
    // them: every write of the task up to the last one whose "done" the cloud
    // shows counts as taken. Either way the counters still sent then are
    // those between the cloud's state and ours.
    std::map<QString, qint64> doneHeldThrough; // task path: the last write whose "done" the cloud holds
    // Null for a document that the server reported missing, which holdsWrite() takes as not
    // holding the write.
    const auto cloudOf = [&](const OutboxEntry& entry) {
        const auto cloud = found.find(entry.path());
        return cloud == found.end() ? nullptr : &cloud->second;
    };
    // Say write 4 checks a task (counter +1) and write 6 unchecks it (-1). If the cloud shows
    // done, 4 counts as taken and the -1 of 6 still goes. If it shows not done, the last match is
    // 6: both count as taken and both counters are dropped, which together add up to the same 0.
    for (const OutboxEntry& entry : std::as_const(batch))
        if (setsDone(entry) && holdsWrite(entry, cloudOf(entry)).value_or(false))
            doneHeldThrough[entry.path()] = std::max(doneHeldThrough[entry.path()], entry.sequence);
    std::map<qint64, std::pair<bool, bool>> landed; // group (or -sequence): any marker, all held
    for (const OutboxEntry& entry : std::as_const(batch)) {
        // A write without a group is judged by itself; the minus sign keeps its key from meeting a
        // group's number.
        const qint64 key = entry.group ? entry.group : -entry.sequence;
        std::optional<bool> holds = holdsWrite(entry, cloudOf(entry));
        if (holds && setsDone(entry)) {
            const auto through = doneHeldThrough.find(entry.path());
            holds = through != doneHeldThrough.end() && entry.sequence <= through->second;
        }
        // Starts as "no marker seen, all held". A write without a telling field changes neither,
        // so it follows the rest of its group, and with no marker at all the counters are kept.
        auto& [any, all] = landed.try_emplace(key, false, true).first->second;
        if (holds) {
            any = true;
            all = all && *holds;
        }
    }
    // Changed in m_pending, because `batch` is a copy that the next round no longer uses.
    for (OutboxEntry& held : m_pending) {
        const auto group = landed.find(held.group ? held.group : -held.sequence);
        if (group == landed.end() || !group->second.first || !group->second.second || !held.hasIncrements())
            continue;
        qCInfo(lcDocumentStore).noquote() << "The cloud already holds the write of" << held.path()
                                          << "; its counters are not added again";
        // Set to 0 and not erased: sentMask() finds the counter fields by these names, and without
        // them a plain value could overwrite the server's count. The change is in memory alone;
        // after a restart loadOutbox() marks the stored rows with increments to be read first.
        for (auto& counter : held.increments)
            counter.second = 0;
    }
}

// Sends the waiting writes of the signed-in user until none is left or a failure blocks it. A
// round picks a batch and either reads its documents and starts over, or sends it. Then the rows
// leave the outbox, as accepted or refused, or they stay and the retry timer is set. kick() sees
// to it that one loop runs at a time.
QCoro::Task<> DocumentStore::sendLoop(std::shared_ptr<DocumentStore> self)
{
    // `self` keeps the store alive until the loop ends.
    Q_UNUSED(self);
    // Tells an end by failure from an end for lack of work: a blocked loop does not start itself
    // again.
    bool blocked = false;
    try {
        co_await loadOutbox();
    } catch (const std::exception& error) {
        qCWarning(lcDocumentStore) << "The outbox cannot be read:" << error.what();
        blocked = true;
    }
    QString owner;
    bool acknowledged = false;
    while (!blocked) {
        // Asked anew in each round, since the user may sign out or change while a commit is on its
        // way.
        CloudCredentials signedIn;
        try {
            signedIn = co_await m_transport.credentials();
        } catch (const DocumentStoreError&) {
            break; // sent once somebody signs in
        }
        owner = signedIn.userID;
        const QList<OutboxEntry> batch = nextBatch(owner);
        if (batch.isEmpty())
            break;
        // Points into the local copy, so it stays valid while rows in m_pending are replaced or
        // removed during the waits.
        const OutboxEntry& lead = batch.first();
        std::optional<DocumentStoreError> failure;
        bool read = false;
        QStringList versions;
        try {
            if (std::any_of(batch.cbegin(), batch.cend(), [this](const OutboxEntry& entry) {
                    return needsVersion(entry) || m_readFirst.count(entry.sequence) > 0;
                })) {
                // Based on the version the server has: read first.
                read = true;
                // One row that needs a read has the whole batch read: the rows go in one commit
                // and are judged together.
                co_await reconcile(batch);
            } else if (batch.size() == 1 && !lead.group && !lead.hasIncrements()) {
                // A single plain write goes to the document's own address. Groups and counters
                // take the commit call, as a PATCH of one document has no place for increments.
                versions.append(co_await sendEntry(lead));
            } else {
                versions = co_await sendBatch(batch);
            }
        } catch (const DocumentStoreError& error) {
            failure = error;
        }
        // Nothing was sent in this round. The next one chooses again from m_pending, where the
        // versions are now known and the counters already counted are 0.
        if (read && !failure)
            continue;
        if (!read && failure && isConflict(*failure)) {
            // Another write reached the document first (another device, or a
            // copy of this one that came late): read it, write again on it.
            qCInfo(lcDocumentStore).noquote() << "Write of" << lead.path() << "was based on an older version:"
                                              << failure->message();
            // After a conflict the batch is read and tried again at once. With each
            // kConflictsBeforePause-th conflict in a row, or when the read fails too, it falls
            // through to the back-off; an accepted write sets the count back.
            std::optional<DocumentStoreError> readFailure;
            try {
                co_await reconcile(batch);
            } catch (const DocumentStoreError& error) {
                readFailure = error;
            }
            // Many in a row: the back-off paces them like failures.
            if (!readFailure && ++m_conflicts % kConflictsBeforePause != 0)
                continue;
            failure = readFailure.value_or(*failure);
        }
        if (failure && (failure->isTransient() || isConflict(*failure))) {
            // Counted on the rows that stand for the batch's now: an edit may
            // have taken a row's place while it was on its way.
            std::set<qint64> sequences;
            for (const OutboxEntry& entry : batch) {
                sequences.insert(currentRow(entry.sequence));
                // The server may have taken it: read before counting again.
                if (entry.hasIncrements() && !read)
                    m_readFirst.insert(entry.sequence);
            }
            // `lead` is a copy with the count from before the send; the row standing for it now
            // may have a higher one, and the larger counts.
            const qint64 leadRow = currentRow(lead.sequence);
            int attempts = lead.attempts + 1;
            for (OutboxEntry& held : m_pending) {
                if (sequences.count(held.sequence)) {
                    ++held.attempts;
                    if (held.sequence == leadRow)
                        attempts = std::max(attempts, held.attempts);
                }
            }
            try {
                // Just the count of the first row is stored. The other rows of the batch count in
                // memory.
                co_await m_outbox->recordAttempt(leadRow, attempts);
            } catch (const std::exception&) {
                // The count is a hint for the warning; the entry itself is kept.
            }
            qCWarning(lcDocumentStore).noquote() << "Write of" << lead.path() << "failed, kept for a retry:"
                                                 << failure->message();
            if (attempts >= config().warnAfterAttempts)
                setFailing(true);
            // The handler is called once for a run of failures: m_warned stays set until a write
            // is accepted. setFailing() above follows the lasting state instead.
            if (attempts >= config().warnAfterAttempts && !m_warned) {
                m_warned = true;
                if (m_onWriteFailure)
                    m_onWriteFailure(lead.path(), *failure);
            }
            // With the defaults of 500 and 60000 ms the waits are 500, 1000, 2000 and so on up to
            // 32000, and then 60000, as the eighth would be 64000. The shift stops at 16, so that
            // a long run of failures cannot overflow the number.
            const auto delay = std::min<qint64>(config().retryLast.count(),
                                                config().retryFirst.count() << std::min(m_backoffStep, 16));
            ++m_backoffStep;
            m_retryTimer->start(std::chrono::milliseconds(delay));
            blocked = true;
            break;
        }
        if (failure && batch.size() > 1) {
            // One write of the batch was refused, and a commit is all or nothing:
            // again one at a time, at once.
            m_sendSinglyThrough = batch.last().sequence;
            continue;
        }
        // Accepted, or refused for good: either way it leaves the outbox.
        QList<qint64> sent;
        sent.reserve(batch.size());
        // By the sequences that were sent, not by currentRow(): a row that took one's place
        // meanwhile has its own number, stays pending and goes in a later round with the newer
        // content.
        for (const OutboxEntry& entry : batch)
            sent.append(entry.sequence);
        try {
            // The storage goes first. If it fails, the rows stay in m_pending too, and the loop
            // ends instead of sending them again and again.
            co_await m_outbox->removeAll(sent);
        } catch (const std::exception& error) {
            qCWarning(lcDocumentStore) << "The outbox cannot be written:" << error.what();
            blocked = true;
            break;
        }
        const std::set<qint64> gone(sent.cbegin(), sent.cend());
        m_pending.removeIf([&](const OutboxEntry& held) { return gone.count(held.sequence) > 0; });
        for (const qint64 sequence : sent)
            m_readFirst.erase(sequence);
        if (!failure) {
            // The versions match the batch by position. A deleted document is noted as missing;
            // the others are noted as our own answers, which do not call for judging the counters
            // again.
            for (qsizetype i = 0; i < batch.size(); ++i) {
                if (batch[i].kind == OutboxEntry::Kind::remove)
                    m_versions.insert(batch[i].path(), QString());
                else if (i < versions.size())
                    noteVersion(batch[i].path(), versions[i]);
            }
        }
        // A read already on its way may have left the server before these: it lays them over its reply.
        if (!failure && !m_readsSince.empty())
            for (qsizetype i = 0; i < batch.size(); ++i) {
                OutboxEntry entry = batch[i];
                entry.acceptedVersion = versions.value(i);
                // An example: a read starts at serial 7, and a write accepted meanwhile gets 8. As
                // 8 is above 7, overlay() lays it over that read's reply, while a read starting
                // now takes 8 as its mark and leaves it out.
                m_recentlySent.emplace_back(++m_sentSerial, std::move(entry));
            }
        if (failure) {
            qCWarning(lcDocumentStore).noquote() << "Write of" << lead.path() << "refused by the server:"
                                                 << failure->message();
            // A refusal is reported without waiting for warnAfterAttempts, since the write is
            // already out of the outbox and will not be tried again.
            if (!m_warned) {
                m_warned = true;
                if (m_onWriteFailure)
                    m_onWriteFailure(lead.path(), *failure);
            }
        } else {
            // One accepted batch ends the run of failures: the next failure waits retryFirst again
            // and may be reported again.
            m_backoffStep = 0;
            m_conflicts = 0;
            m_warned = false;
            acknowledged = true;
            setFailing(false);
        }
        // Looking up the first row is enough: nextBatch() lets an update go alone, so the write
        // that updateDocument() waits for leads its batch.
        if (const auto waiter = m_waiters.find(lead.sequence); waiter != m_waiters.end()) {
            auto notify = std::move(waiter->second);
            m_waiters.erase(waiter);
            notify(failure);
        }
    }
    // Cleared before the waiters are called, so that a kick() coming from one of them starts a new
    // loop instead of leaving a mark for this one.
    m_sending = false;
    m_lastSendFailed = blocked;
    const bool empty = std::none_of(m_pending.cbegin(), m_pending.cend(),
                                    [&](const OutboxEntry& entry) { return entry.owner == owner; });
    if (empty && !blocked)
        setFailing(false); // what kept failing was refused for good: nothing waits now
    // The links are needed while a row from before a replacement may still be looked up; with
    // nothing pending they can go.
    if (m_pending.isEmpty())
        m_replacedBy.clear();
    if (empty || blocked) {
        // Moved out first, so that a waiter which calls flush() again adds to a fresh list and not
        // to the one being walked.
        auto waiters = std::move(m_flushWaiters);
        m_flushWaiters.clear();
        for (auto& waiter : waiters)
            waiter(empty && !blocked);
    }
    // The listeners are polled at once, so they learn the server's state of the new writes without
    // waiting for their interval.
    if (acknowledged)
        pollAllSoon();
    // After a blocked end the request is dropped, or it would cut the back-off short.
    if (m_sendAgain && !blocked) {
        m_sendAgain = false;
        kick();
    }
    m_sendAgain = false;
}

// Follows the chain of replacements to its end: with 7 replaced by 9 and 9 by 12, both 7 and 9
// give 12. A row that was not replaced gives itself.
qint64 DocumentStore::currentRow(qint64 sequence) const
{
    for (auto next = m_replacedBy.find(sequence); next != m_replacedBy.end(); next = m_replacedBy.find(sequence))
        sequence = next->second;
    return sequence;
}

void DocumentStore::setFailing(bool failing)
{
    // The handler hears of changes alone, so the loop can call this after each batch.
    if (m_failing == failing)
        return;
    m_failing = failing;
    if (m_onFailing)
        m_onFailing(failing);
}

namespace {

// The mask a partial write sends: its paths but the counters.
QStringList sentMask(const OutboxEntry& entry)
{
    QStringList mask = entry.mask;
    // A counter travels as an increment. Left in the mask, its plain value would overwrite what
    // other devices have added. With the mask "title", "count" and an increment on "count", just
    // "title" remains.
    if (!entry.increments.empty())
        mask.removeIf([&](const QString& path) { return entry.increments.count(topSegment(path)) > 0; });
    return mask;
}

QByteArray restFieldsOf(const OutboxEntry& entry, bool whole)
{
    // A whole write sends its fields complete, counters included. Partial ones leave the counters
    // out, in agreement with sentMask(); without counters the JSON made when the write was stored
    // is used again.
    if (whole || entry.kind != OutboxEntry::Kind::set || !entry.isMaskedSet()) {
        if (!whole && !entry.increments.empty()) {
            FieldMap fields = entry.fields;
            for (const auto& counter : entry.increments)
                fields.erase(counter.first);
            return fieldsToRestJson(fields);
        }
        return entry.restFields.isEmpty() ? fieldsToRestJson(entry.fields) : entry.restFields;
    }
    // Only what the mask names goes (the top-level fields it names).
    FieldMap masked;
    for (const QString& path : sentMask(entry)) {
        const QString top = topSegment(path);
        // A path such as "a.b" brings the whole field "a" along. The mask sent beside it still
        // limits the change to "a.b", and two paths under "a" insert the same value twice without
        // harm.
        if (const auto found = entry.fields.find(top); found != entry.fields.end())
            masked.insert_or_assign(top, found->second);
    }
    return fieldsToRestJson(masked);
}

} // namespace

void DocumentStore::appendCommitWrite(QByteArray& out, const OutboxEntry& entry, bool again) const
{
    // Written as text: the fields' JSON is already made.
    const QByteArray name = jsonText(documentName(entry.collection, entry.documentID));
    if (entry.kind == OutboxEntry::Kind::remove) {
        out += "{\"delete\":" + name + '}';
        return;
    }
    // The guard names the version from before the commit. The first write of a document in this
    // commit already changes that version, so a second one with the same guard would be refused.
    Precondition base = preconditionOf(entry);
    // A later write of a document in the same commit is guarded by its first.
    if (again)
        base.kind = Precondition::Kind::none;
    out += "{\"update\":{\"name\":" + name + ",\"fields\":" + restFieldsOf(entry, base.whole) + '}';
    // Without a mask the server replaces the document. Whole writes want that, and carry their
    // counters as plain values, as there is no server count to add to.
    if (!base.whole && (entry.kind != OutboxEntry::Kind::set || entry.isMaskedSet())) {
        const QStringList mask = sentMask(entry);
        out += ",\"updateMask\":{\"fieldPaths\":[";
        for (qsizetype i = 0; i < mask.size(); ++i) {
            if (i)
                out += ',';
            out += jsonText(mask[i]);
        }
        out += "]}";
        if (entry.hasIncrements()) {
            out += ",\"updateTransforms\":[";
            bool first = true;
            for (const auto& [field, by] : entry.increments) {
                // Zero stands for a counter that was merely named by mergeDocument(), or that
                // reconcile() found counted already.
                if (by == 0)
                    continue;
                if (!first)
                    out += ',';
                first = false;
                // The REST form of a 64-bit integer is a text, hence the quotes around the number.
                out += "{\"fieldPath\":" + jsonText(field) + ",\"increment\":{\"integerValue\":\""
                    + QByteArray::number(by) + "\"}}";
            }
            out += ']';
        }
    }
    switch (base.kind) {
    case Precondition::Kind::updateTime:
        out += ",\"currentDocument\":{\"updateTime\":" + jsonText(base.updateTime) + '}';
        break;
    case Precondition::Kind::exists:
        out += ",\"currentDocument\":{\"exists\":true}";
        break;
    case Precondition::Kind::missing:
        out += ",\"currentDocument\":{\"exists\":false}";
        break;
    case Precondition::Kind::none:
        break;
    }
    out += '}';
}

// Sends the batch as one commit, which the server applies whole or not at all. The versions
// returned stand in the order of the batch; a failure comes as an exception.
QCoro::Task<QStringList> DocumentStore::sendBatch(const QList<OutboxEntry>& batch)
{
    QByteArray body = "{\"writes\":[";
    std::set<QString> written;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (i)
            body += ',';
        // The insert fails for a document already written in this commit, which is what makes its
        // write an `again` one.
        appendCommitWrite(body, batch[i], !written.insert(batch[i].path()).second);
    }
    body += "]}";
    const QString context = batch.size() == 1
        ? QStringLiteral("Writing %1").arg(batch.first().path())
        : QStringLiteral("Writing %1 and %2 more").arg(batch.first().path()).arg(batch.size() - 1);
    const QJsonValue reply = co_await m_transport.call(QByteArrayLiteral("POST"),
                                                       config().documentsRoot() + QStringLiteral(":commit"), body,
                                                       context);
    // The caller matches results to writes by position, so a different count is of no use. The
    // error is a transient one: the rows are kept, and those with counters are read before they
    // are sent again.
    const QJsonArray results = reply.toObject().value(QStringLiteral("writeResults")).toArray();
    if (!reply.isObject() || results.size() != batch.size())
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("%1: the reply does not answer every write.").arg(context));
    QStringList versions;
    versions.reserve(results.size());
    for (const QJsonValue& result : results)
        versions.append(result.toObject().value(QStringLiteral("updateTime")).toString());
    co_return versions;
}

// Sends one write by itself and returns the document's new update time, which is empty after a
// delete. `entry` is a reference kept across the wait, so it must live in the caller until the
// reply is in, as the loop's batch does.
QCoro::Task<QString> DocumentStore::sendEntry(const OutboxEntry& entry)
{
    const QString path = documentPath(entry.collection, entry.documentID);
    if (entry.kind == OutboxEntry::Kind::remove) {
        co_await m_transport.call(QByteArrayLiteral("DELETE"), path, std::nullopt,
                                  QStringLiteral("Deleting %1").arg(entry.path()));
        co_return QString();
    }
    const Precondition base = preconditionOf(entry);
    QStringList query;
    if (!base.whole && (entry.kind != OutboxEntry::Kind::set || entry.isMaskedSet())) {
        // The parameter is repeated for each field: "title" and "note" give
        // updateMask.fieldPaths=title&updateMask.fieldPaths=note.
        for (const QString& field : sentMask(entry))
            query.append(QStringLiteral("updateMask.fieldPaths=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(field)));
    }
    switch (base.kind) {
    case Precondition::Kind::updateTime:
        query.append(QStringLiteral("currentDocument.updateTime=")
                     + QString::fromLatin1(QUrl::toPercentEncoding(base.updateTime)));
        break;
    case Precondition::Kind::exists:
        query.append(QStringLiteral("currentDocument.exists=true"));
        break;
    case Precondition::Kind::missing:
        query.append(QStringLiteral("currentDocument.exists=false"));
        break;
    case Precondition::Kind::none:
        break;
    }
    const QByteArray bytes = "{\"fields\":" + restFieldsOf(entry, base.whole) + '}';
    const QString target = query.isEmpty() ? path : path + u'?' + query.join(u'&');
    const QString context = QStringLiteral("Writing %1").arg(entry.path());
    const QJsonValue reply = co_await m_transport.call(QByteArrayLiteral("PATCH"), target, bytes, context);
    if (!reply.isObject())
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("Writing %1: the reply is not a document.").arg(entry.path()));
    co_return reply.toObject().value(QStringLiteral("updateTime")).toString();
}

QCoro::Task<int> DocumentStore::pendingCount()
{
    co_await loadOutbox();
    // Rows of all users are counted, also those of one who is not signed in now.
    co_return static_cast<int>(m_pending.size());
}

// True at once when the signed-in user has nothing waiting. Otherwise it waits for the end of a
// send loop, and a loop blocked by a failure answers false; the writes then stay for the retry.
QCoro::Task<bool> DocumentStore::flush()
{
    co_await loadOutbox();
    const CloudCredentials signedIn = co_await m_transport.credentials();
    if (std::none_of(m_pending.cbegin(), m_pending.cend(),
                     [&](const OutboxEntry& entry) { return entry.owner == signedIn.userID; }))
        co_return true;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> done = promise->future();
    m_flushWaiters.push_back([promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    });
    // A running loop will answer the waiter added above. Without one the back-off is cut short and
    // a new loop starts now.
    if (!m_sending) {
        m_retryTimer->stop();
        kick();
    }
    co_return co_await done;
}

// Sends the query and finds the documents in the reply without decoding their fields, so that
// unchanged ones can be skipped later. `arrived` is called when the bytes are in, before they are
// scanned. The scanned results are offsets into the body, so the two stay together in QueryReply.
QCoro::Task<DocumentStore::QueryReply> DocumentStore::queryRaw(const Query& query, std::function<void()> arrived)
{
    if (!isValidPathSegment(query.collection))
        throw DocumentStoreError(DocumentStoreError::Code::invalidArgument,
                                 QStringLiteral("A collection name is not usable in a path."));
    QJsonArray filters;
    for (const Query::Filter& filter : query.filters) {
        filters.append(QJsonObject{{QStringLiteral("fieldFilter"),
                                    QJsonObject{{QStringLiteral("field"),
                                                 QJsonObject{{QStringLiteral("fieldPath"), filter.field}}},
                                                {QStringLiteral("op"), QStringLiteral("EQUAL")},
                                                {QStringLiteral("value"), filter.value.toRest()}}}});
    }
    QJsonObject structured{{QStringLiteral("from"),
                            QJsonArray{QJsonObject{{QStringLiteral("collectionId"), query.collection}}}}};
    // A single filter goes by itself, several are joined by AND, and without filters "where" is
    // left out.
    if (filters.size() == 1)
        structured.insert(QStringLiteral("where"), filters.first());
    else if (filters.size() > 1)
        structured.insert(QStringLiteral("where"),
                          QJsonObject{{QStringLiteral("compositeFilter"),
                                       QJsonObject{{QStringLiteral("op"), QStringLiteral("AND")},
                                                   {QStringLiteral("filters"), filters}}}});
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("structuredQuery"), structured}})
                                .toJson(QJsonDocument::Compact);
    QueryReply reply;
    reply.context = QStringLiteral("Querying %1").arg(query.collection);
    reply.body = co_await m_transport.callRaw(QByteArrayLiteral("POST"),
                                              config().documentsRoot() + QStringLiteral(":runQuery"), body,
                                              reply.context);
    if (arrived)
        arrived();
    try {
        // Read without a JSON tree: a poll decodes only what changed.
        reply.results = scanQueryReply(reply.body);
    } catch (const DocumentDecodingError& error) {
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("%1: %2").arg(reply.context, QString::fromUtf8(error.what())));
    }
    // The versions the next writes are based on.
    const QString prefix = config().documentsRoot() + u'/';
    // Taken from the scan, so the versions are known even for documents that are never decoded.
    // Cutting the prefix off the name leaves "collection/id", the key of m_versions.
    for (const ScannedResult& result : reply.results)
        if (result.hasDocument() && result.name.startsWith(prefix))
            noteVersion(result.name.mid(prefix.size()), result.updateTime, true);
    co_return reply;
}

Document DocumentStore::readResult(const QueryReply& reply, const ScannedResult& result, const QString& root,
                                   const Query& query)
{
    // Straight from the bytes; a form left to the JSON reader is read by it.
    std::optional<Document> document = readScannedDocument(reply.body, result, root);
    if (!document) {
        // The bytes are lent to the parser without a copy, which holds as long as the reply lives,
        // and it outlives this call.
        const QJsonDocument json = Json::parseDocument(
            QByteArray::fromRawData(reply.body.constData() + result.begin, result.end - result.begin));
        if (!json.isObject())
            throw DocumentDecodingError(QStringLiteral("A document is not an object."));
        document = documentFromRest(json.object(), root);
    }
    if (document->collection != query.collection)
        throw DocumentDecodingError(QStringLiteral("A result lies in another collection."));
    return std::move(*document);
}

// Decodes a scanned reply in server order. With a listener given, documents it already holds at
// the same version are copied from it instead of being decoded.
QList<Document> DocumentStore::decodeReply(const QueryReply& reply, const Query& query, const Listener* known) const
{
    const QString root = config().documentsRoot();
    const QString prefix = root + u'/' + query.collection + u'/';
    const auto& results = reply.results;
    // One slot for each result: the threads write to different slots and need no lock, and the
    // order of the reply is kept.
    std::vector<std::optional<Document>> read(results.size());
    // Each result on its own: a large reply is read on several threads.
    auto decodePart = [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const ScannedResult& result = results[static_cast<size_t>(i)];
            if (!result.hasDocument())
                continue;
            // The version the listener holds, untouched by our writes: taken as it is.
            if (known && !result.updateTime.isEmpty() && result.name.startsWith(prefix)) {
                const QString id = result.name.mid(prefix.size());
                const auto held = known->last.find(id);
                if (held != known->last.end() && held->second.updateTime == result.updateTime
                    && !known->lastPending.count(id)) {
                    read[static_cast<size_t>(i)] = held->second;
                    continue;
                }
            }
            read[static_cast<size_t>(i)] = readResult(reply, result, root, query);
        }
    };
    try {
        // A thousand documents (a pull of tasks) already go on four threads.
        forEachPart(static_cast<qsizetype>(results.size()), decodePart, 250);
    } catch (const DocumentDecodingError& error) {
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("%1: %2").arg(reply.context, QString::fromUtf8(error.what())));
    }
    QList<Document> documents;
    documents.reserve(static_cast<qsizetype>(results.size()));
    for (std::optional<Document>& document : read)
        if (document)
            documents.append(std::move(*document));
    return documents;
}

// A cheap test of whether a poll can end before decoding. It walks the reply and the held
// documents side by side; documents that come in another order than by id give false, and then the
// full comparison decides.
bool DocumentStore::unchangedSince(const Listener& listener, const QueryReply& reply, const QString& owner) const
{
    // A first snapshot has to be reported in any case, and documents last shown with our writes
    // over them are not what the server sent at that version.
    if (listener.first || !listener.lastPending.empty())
        return false;
    for (const OutboxEntry& entry : m_pending) {
        if (entry.owner == owner && entry.collection == listener.query.collection)
            return false;
    }
    const QString prefix = config().documentsRoot() + u'/' + listener.query.collection + u'/';
    auto held = listener.last.cbegin();
    for (const ScannedResult& result : reply.results) {
        if (!result.hasDocument())
            continue;
        // Compares the name with prefix plus id without building the text: once the length is the
        // sum of both, a matching start and a matching end cover the whole name.
        if (held == listener.last.cend() || result.updateTime.isEmpty() || held->second.updateTime != result.updateTime
            || result.name.size() != prefix.size() + held->first.size() || !result.name.startsWith(prefix)
            || !result.name.endsWith(held->first))
            return false;
        ++held;
    }
    // Held documents left over were not in the reply, so something was removed.
    return held == listener.last.cend();
}

QCoro::Task<QList<Document>> DocumentStore::runQuery(const Query& query)
{
    const QueryReply reply = co_await queryRaw(query);
    co_return decodeReply(reply, query, nullptr);
}

// Marks a read as under way, from just before its request until its reply has been used. While
// such marks exist, accepted writes are kept in m_recentlySent for overlay(); the last mark to go
// lets them be forgotten. Being an object, it is cleared on an exception as well.
class DocumentStore::ReadSince {
public:
    explicit ReadSince(DocumentStore& store) : m_store(store), serial(store.m_sentSerial)
    {
        m_at = store.m_readsSince.insert(serial);
    }
    ReadSince(const ReadSince&) = delete;
    ReadSince& operator=(const ReadSince&) = delete;
    ~ReadSince()
    {
        m_store.m_readsSince.erase(m_at);
        m_store.forgetSentBefore();
    }

private:
    DocumentStore& m_store;
    // An iterator of a multiset, since two reads may start at the same serial and each must take
    // away its own mark.
    std::multiset<qint64>::iterator m_at;

public:
    const qint64 serial;
};

void DocumentStore::forgetSentBefore()
{
    // No read in flight began before these were acknowledged.
    const qint64 oldest = m_readsSince.empty() ? m_sentSerial : *m_readsSince.begin();
    // With reads under way from serials 5 and 8, writes up to 5 go, and 6 and later stay for the
    // first of them. With no read left, the limit is the last serial given, so all go.
    std::erase_if(m_recentlySent, [oldest](const auto& sent) { return sent.first <= oldest; });
}

// Must pick the same writes as overlay(). If it missed one, getDocumentsInParts() would hand on
// the server's documents without that write.
bool DocumentStore::oursTouch(const Query& query, const QString& owner, qint64 sentSince) const
{
    const auto touches = [&](const OutboxEntry& entry) {
        return entry.owner == owner && entry.collection == query.collection;
    };
    for (const auto& [serial, entry] : m_recentlySent)
        if (serial > sentSince && touches(entry))
            return true;
    return std::any_of(m_pending.cbegin(), m_pending.cend(), touches);
}

// Lays our writes over the server's documents in the order they were made: first those accepted
// since the read began, then the waiting ones. With `pendingIDs` the touched ids go there and the
// changes are left to the caller; without it all documents are listed as added.
QuerySnapshot DocumentStore::overlay(const Query& query, QList<Document> server, const QString& owner,
                                     qint64 sentSince, std::set<QString>* pendingIDs) const
{
    // Our writes the reply may not hold yet: the ones sent since its request, then those waiting.
    std::vector<const OutboxEntry*> ours;
    // The pointers lead into m_recentlySent and m_pending. They hold because there is no wait in
    // this method, so neither list can change meanwhile.
    std::set<const OutboxEntry*> accepted;
    for (const auto& [serial, entry] : m_recentlySent)
        if (serial > sentSince && entry.owner == owner && entry.collection == query.collection) {
            ours.push_back(&entry);
            accepted.insert(&entry);
        }
    for (const OutboxEntry& entry : m_pending)
        if (entry.owner == owner && entry.collection == query.collection)
            ours.push_back(&entry);
    // A counter's pending change added to the server's value, once: an
    // accepted write is added only to a reply older than it.
    const auto addCounters = [&](Document& document, const OutboxEntry& entry) {
        if (!entry.hasIncrements())
            return;
        // An example: the server's count was 5 and our +1 was accepted. A reply from before it
        // shows 5 and gets the 1 added; a reply at the accepted version already shows 6 and is
        // left alone.
        if (accepted.count(&entry)
            && (entry.acceptedVersion.isEmpty() || !newerVersion(entry.acceptedVersion, document.updateTime)))
            return;
        for (const auto& [field, by] : entry.increments) {
            FieldValue& value = document.fields[field];
            value = FieldValue::fromInteger(value.integerValue() + by);
        }
    };
    // Nothing of ours pending in the collection and the server's documents in
    // id order: they are the snapshot as they came.
    const bool untouched = ours.empty();
    // Looks for a neighbour pair whose ids do not rise, so a repeated id also sends the reply
    // through the map below.
    const bool ordered = std::adjacent_find(server.cbegin(), server.cend(), [](const Document& a, const Document& b) {
                             return !(a.id < b.id);
                         }) == server.cend();
    if (untouched && ordered) {
        QuerySnapshot snapshot;
        server.removeIf([&](const Document& document) { return !query.matches(document); });
        if (!pendingIDs) {
            snapshot.changes.reserve(server.size());
            for (const Document& document : std::as_const(server))
                snapshot.changes.append(DocumentChange{DocumentChange::Kind::added, document, false});
        }
        snapshot.documents = std::move(server);
        return snapshot;
    }
    std::map<QString, Document> documents;
    for (Document& document : server) {
        // Copied first, because the document that owns this text is moved in the next call. Of two
        // documents with the same id the later one stays.
        const QString id = document.id;
        documents.insert_or_assign(id, std::move(document));
    }
    std::set<QString> touched;
    for (const OutboxEntry* written : ours) {
        const OutboxEntry& entry = *written;
        // Noted even when no document comes of it, as with a delete or an update of a missing one,
        // so hasPendingWrites can be true while no document in the list is pending.
        touched.insert(entry.documentID);
        switch (entry.kind) {
        case OutboxEntry::Kind::set:
            // A masked set changes an existing document field by field; a full set, or one for a
            // document not there, puts its own fields in place of everything.
            if (const auto it = documents.find(entry.documentID); it != documents.end() && entry.isMaskedSet()) {
                applyMask(it->second.fields, entry.fields, sentMask(entry));
                addCounters(it->second, entry);
            } else {
                documents.insert_or_assign(entry.documentID,
                                           Document{entry.collection, entry.documentID, entry.fields, {}});
            }
            break;
        case OutboxEntry::Kind::merge: {
            auto [it, inserted] =
                documents.try_emplace(entry.documentID, Document{entry.collection, entry.documentID, {}, {}});
            // For a document made by this merge the entry's full mask applies; over a server
            // document the counters are left out and added as amounts instead.
            applyMask(it->second.fields, entry.fields, inserted ? entry.mask : sentMask(entry));
            if (!inserted)
                addCounters(it->second, entry);
            break;
        }
        case OutboxEntry::Kind::update:
            // An update does not make a document, and the server would refuse it too, so a missing
            // one stays missing.
            if (const auto it = documents.find(entry.documentID); it != documents.end()) {
                applyMask(it->second.fields, entry.fields, sentMask(entry));
                addCounters(it->second, entry);
            }
            break;
        case OutboxEntry::Kind::remove:
            documents.erase(entry.documentID);
            break;
        }
    }
    QuerySnapshot snapshot;
    snapshot.hasPendingWrites = !touched.empty();
    snapshot.documents.reserve(static_cast<qsizetype>(documents.size()));
    if (!pendingIDs)
        snapshot.changes.reserve(static_cast<qsizetype>(documents.size()));
    for (auto& [id, document] : documents) {
        // Filtered after our writes are in: a task fetched by done == false drops out here when a
        // waiting write sets it done.
        if (!query.matches(document))
            continue;
        const bool pending = touched.count(id) > 0;
        if (pendingIDs) {
            if (pending)
                pendingIDs->insert(id);
        } else {
            snapshot.changes.append(DocumentChange{DocumentChange::Kind::added, document, pending});
        }
        snapshot.documents.append(std::move(document));
    }
    return snapshot;
}

// Reads one document and returns it as our waiting writes leave it, or none when it does not exist
// or a waiting delete removes it.
QCoro::Task<std::optional<Document>> DocumentStore::getDocument(QString collection, QString id)
{
    checkPath(collection, id);
    const CloudCredentials signedIn = co_await m_transport.credentials();
    co_await loadOutbox();
    // Taken right before the request, with no wait between, so that a write accepted from here on
    // is laid over the reply.
    const ReadSince read(*this);
    QList<Document> server;
    const QString context = QStringLiteral("Reading %1/%2").arg(collection, id);
    try {
        const QJsonValue reply = co_await m_transport.call(QByteArrayLiteral("GET"), documentPath(collection, id),
                                                           std::nullopt, context);
        try {
            server.append(documentFromRest(reply, config().documentsRoot()));
        } catch (const DocumentDecodingError& error) {
            throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                     QStringLiteral("%1: %2").arg(context, QString::fromUtf8(error.what())));
        }
        if (server.first().collection != collection || server.first().id != id)
            throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                     QStringLiteral("%1: the reply names another document.").arg(context));
        noteVersions(collection, server);
    } catch (const DocumentStoreError& error) {
        // Not an error here: the list stays empty, and a waiting write of ours may still make the
        // document.
        if (error.code() != DocumentStoreError::Code::notFound)
            throw;
    }
    Query byID{collection, {}};
    QuerySnapshot snapshot = overlay(byID, std::move(server), signedIn.userID, read.serial);
    // The overlay covers our waiting writes of the whole collection, so other documents can be in
    // the snapshot as well.
    for (Document& document : snapshot.documents) {
        if (document.id == id)
            co_return std::move(document);
    }
    co_return std::nullopt;
}

// Lists the changes just when a shown document carries a write of ours. addSnapshotListener()
// needs them to learn which ids were pending, so a large result with nothing pending is spared the
// second list.
QuerySnapshot DocumentStore::snapshotOf(const Query& query, QList<Document> server, const QString& owner,
                                        qint64 sentSince) const
{
    std::set<QString> pendingIDs;
    QuerySnapshot snapshot = overlay(query, std::move(server), owner, sentSince, &pendingIDs);
    if (!pendingIDs.empty()) {
        snapshot.hasPendingWrites = true;
        snapshot.changes.reserve(snapshot.documents.size());
        for (const Document& document : std::as_const(snapshot.documents))
            snapshot.changes.append(
                DocumentChange{DocumentChange::Kind::added, document, pendingIDs.count(document.id) > 0});
    }
    return snapshot;
}

QCoro::Task<QuerySnapshot> DocumentStore::getDocuments(Query query, bool listChanges)
{
    const CloudCredentials signedIn = co_await m_transport.credentials();
    co_await loadOutbox();
    // The time before the request, not after the reply: a change on the server in between counts
    // as not seen, and the listener that starts from this snapshot polls the sooner for it.
    const auto readAt = std::chrono::steady_clock::now();
    const ReadSince read(*this);
    QList<Document> server = co_await runQuery(query);
    QuerySnapshot snapshot = listChanges ? overlay(query, std::move(server), signedIn.userID, read.serial)
                                         : snapshotOf(query, std::move(server), signedIn.userID, read.serial);
    snapshot.readAt = readAt;
    co_return snapshot;
}

// Like getDocuments(), but hands the result on in parts while it is being decoded. That works only
// when the reply can be shown as it came; otherwise the snapshot is built whole, handedOn stays
// false, and of the reader's functions just `arrived` has been called.
QCoro::Task<DocumentStore::PartedRead> DocumentStore::getDocumentsInParts(Query query, PartReader reader,
                                                                          qsizetype partSize)
{
    const CloudCredentials signedIn = co_await m_transport.credentials();
    co_await loadOutbox();
    const auto readAt = std::chrono::steady_clock::now();
    const ReadSince read(*this);
    const QueryReply reply = co_await queryRaw(query, std::move(reader.arrived));
    PartedRead parted;
    const QString root = config().documentsRoot();
    const QString prefix = root + u'/' + query.collection + u'/';
    // The documents as the server sent them are the snapshot's only when
    // nothing of ours lies over them and they come in id order.
    bool asSent = !oursTouch(query, signedIn.userID, read.serial);
    const QString* last = nullptr;
    for (const ScannedResult& result : reply.results) {
        if (!asSent)
            break;
        if (!result.hasDocument())
            continue;
        // All names share the prefix, so comparing whole names compares the ids. They must rise
        // strictly; a repeated id falls back to the map in overlay().
        asSent = result.name.startsWith(prefix) && (!last || *last < result.name);
        last = &result.name;
    }
    if (!asSent) {
        parted.snapshot = snapshotOf(query, decodeReply(reply, query, nullptr), signedIn.userID, read.serial);
        parted.snapshot.readAt = readAt;
        co_return parted;
    }
    const auto& results = reply.results;
    const auto count = static_cast<qsizetype>(results.size());
    // A slot stays empty where the result has no document or the document does not match the
    // query, so the reader must expect gaps.
    std::vector<std::optional<Document>> documents(results.size());
    if (reader.start)
        reader.start(count);
    forEachChunkInOrder(
        count, partSize,
        [&](qsizetype begin, qsizetype end) {
            try {
                for (qsizetype i = begin; i < end; ++i) {
                    const ScannedResult& result = results[static_cast<size_t>(i)];
                    if (!result.hasDocument())
                        continue;
                    Document document = readResult(reply, result, root, query);
                    if (query.matches(document))
                        documents[static_cast<size_t>(i)] = std::move(document);
                }
            } catch (const DocumentDecodingError& error) {
                throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                         QStringLiteral("%1: %2").arg(reply.context, QString::fromUtf8(error.what())));
            }
            if (reader.work)
                reader.work(begin, end, documents);
        },
        [&](qsizetype begin, qsizetype end) {
            if (reader.take)
                reader.take(begin, end);
        });
    parted.handedOn = true;
    parted.snapshot.documents.reserve(count);
    // The documents are moved out after all parts are done, since reader.work is given this same
    // vector.
    for (std::optional<Document>& document : documents)
        if (document)
            parted.snapshot.documents.append(std::move(*document));
    parted.snapshot.readAt = readAt;
    co_return parted;
}

// Starts a listener that polls at the configured interval. Without a usable `startFrom` it polls
// at once and reports the first result as a whole; with one, it takes that snapshot as already
// shown and reports what differs from it.
std::shared_ptr<ListenerRegistration> DocumentStore::addSnapshotListener(Query query, SnapshotHandler onSnapshot,
                                                                         ErrorHandler onError,
                                                                         std::optional<QuerySnapshot> startFrom)
{
    auto listener = std::make_shared<Listener>();
    listener->query = std::move(query);
    listener->onSnapshot = std::move(onSnapshot);
    listener->onError = std::move(onError);
    listener->timer = std::make_unique<QTimer>();
    listener->timer->setInterval(config().pollInterval);
    const std::weak_ptr<DocumentStore> weakStore = weak_from_this();
    const std::weak_ptr<Listener> weakListener = listener;
    // Weak pointers again: the timer belongs to the listener, so a strong one in its callback
    // would keep the listener alive for good.
    listener->timer->callOnTimeout(m_context.get(), [weakStore, weakListener] {
        const auto store = weakStore.lock();
        const auto held = weakListener.lock();
        if (!store || !held)
            return;
        // Puts back the full interval, as the first one may have been shortened for a snapshot
        // that was already some time old.
        held->timer->setInterval(store->config().pollInterval);
        store->pollSoon(held);
    });
    m_ownedListeners.append(listener);
    m_listeners.append(listener);
    const auto age = std::chrono::steady_clock::now() - (startFrom ? startFrom->readAt : decltype(startFrom->readAt){});
    // A snapshot without a read time, or one at least an interval old, is not used, and the
    // listener begins with a poll of its own.
    if (startFrom && startFrom->readAt.time_since_epoch().count() != 0 && age >= decltype(age)::zero()
        && age < config().pollInterval) {
        // The snapshot is the first one: what the caller applied is the state to diff against.
        for (Document& document : startFrom->documents) {
            const QString id = document.id;
            listener->last.emplace_hint(listener->last.end(), id, std::move(document));
        }
        for (const DocumentChange& change : startFrom->changes)
            if (change.hasPendingWrites)
                listener->lastPending.insert(change.document.id);
        // The caller has this state already, so a poll that finds the same reports nothing.
        listener->first = false;
        ++m_pollCount;
        // With an interval of 10 s and a snapshot read 3 s ago, the first poll comes after 7 s.
        listener->timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(config().pollInterval - age));
        listener->timer->start();
    } else {
        listener->timer->start();
        pollSoon(listener);
    }
    return std::make_shared<Registration>(weakStore, weakListener);
}

void DocumentStore::pollSoon(const std::shared_ptr<Listener>& listener)
{
    if (listener->removed)
        return;
    // However many requests come during a poll, they make one more round together.
    if (listener->polling) {
        listener->again = true;
        return;
    }
    poll(listener);
}

void DocumentStore::pollAllSoon()
{
    // A copy, since a poll started here may lead to remove(), which changes m_listeners.
    const QList<std::weak_ptr<Listener>> listeners = m_listeners;
    for (const std::weak_ptr<Listener>& held : listeners) {
        if (const auto listener = held.lock())
            pollSoon(listener);
    }
}

// Runs the rounds of one listener: query, lay our writes over, compare with the last snapshot,
// report. It holds the store and the listener until it ends, and goes round again while requests
// came in meanwhile.
QCoro::Task<> DocumentStore::poll(std::shared_ptr<Listener> listener)
{
    const std::shared_ptr<DocumentStore> self = shared_from_this();
    listener->polling = true;
    do {
        // Cleared before the request leaves, so a wish for a poll that arrives from here on leads
        // to another round and is not taken as answered by this reply.
        listener->again = false;
        std::optional<QuerySnapshot> snapshot;
        std::optional<DocumentStoreError> failure;
        std::set<QString> pendingIDs;
        try {
            const CloudCredentials signedIn = co_await m_transport.credentials();
            co_await loadOutbox();
            const ReadSince read(*this);
            const QueryReply reply = co_await queryRaw(listener->query);
            // Every document at the version of the last snapshot: nothing to decode or compare.
            if (!listener->removed && unchangedSince(*listener, reply, signedIn.userID)) {
                ++m_pollCount;
                // Goes to the loop's condition, so a request made meanwhile still gets its round.
                continue;
            }
            QList<Document> server = decodeReply(reply, listener->query, listener.get());
            snapshot = overlay(listener->query, std::move(server), signedIn.userID, read.serial, &pendingIDs);
        } catch (const DocumentStoreError& error) {
            failure = error;
        } catch (const std::exception& error) {
            failure = DocumentStoreError(DocumentStoreError::Code::malformedReply, QString::fromUtf8(error.what()));
        }
        // The listener was removed while the reply was on its way, so neither handler is called.
        if (listener->removed)
            break;
        if (failure) {
            ++m_pollCount;
            if (listener->onError)
                listener->onError(*failure);
            // `last` stays as it was: the next good poll reports the differences from what the
            // handler really saw.
            continue;
        }
        // What changed since the last snapshot: removals first, then additions
        // and modifications in server order.
        // The documents come in id order, as the last snapshot is kept: one
        // walk over both finds what changed, copying nothing while nothing did.
        QList<DocumentChange> changes;
        QList<DocumentChange> removals;
        auto before = listener->last.cbegin();
        // An example: last shown were a, b, d, and now b, c, d come. At b the walk passes a, which
        // is removed; at c it meets d, so c is added; then d is compared with d.
        for (const Document& document : snapshot->documents) {
            while (before != listener->last.cend() && before->first < document.id) {
                removals.append(DocumentChange{DocumentChange::Kind::removed, before->second, false});
                ++before;
            }
            const bool pending = pendingIDs.count(document.id) > 0;
            if (before != listener->last.cend() && before->first == document.id) {
                // Last shown with our write laid over it, which a handler
                // skips: now that the server holds it, its state (with what
                // others wrote since) is reported.
                const bool settled = !pending && listener->lastPending.count(document.id) > 0;
                if (!(before->second.fields == document.fields) || settled)
                    changes.append(DocumentChange{DocumentChange::Kind::modified, document, pending});
                ++before;
            } else {
                changes.append(DocumentChange{DocumentChange::Kind::added, document, pending});
            }
        }
        // What is left lies behind the last id of the new snapshot and is gone too.
        for (; before != listener->last.cend(); ++before)
            removals.append(DocumentChange{DocumentChange::Kind::removed, before->second, false});
        if (!listener->first && changes.isEmpty() && removals.isEmpty()) {
            // The same content, perhaps at newer versions: kept, so the next poll can tell.
            auto held = listener->last.begin();
            // Without additions and removals both lists have the same ids in the same order, so
            // they can be walked in step.
            for (const Document& document : snapshot->documents) {
                held->second.updateTime = document.updateTime;
                ++held;
            }
            listener->lastPending = std::move(pendingIDs);
            ++m_pollCount;
            continue;
        }
        listener->first = false;
        removals.append(std::move(changes));
        changes = std::move(removals);
        std::map<QString, Document> current;
        for (const Document& document : snapshot->documents)
            current.emplace_hint(current.end(), document.id, document);
        // Set before the handler is awaited, so the next comparison starts from the snapshot that
        // is handed over now.
        listener->last = std::move(current);
        listener->lastPending = pendingIDs;
        snapshot->changes = std::move(changes);
        // Held here: removing the listener during the handler must not end it.
        const SnapshotHandler handler = listener->onSnapshot;
        // Awaited, so the snapshots of a listener reach its handler one after another, and the
        // next round begins when it is done.
        if (handler)
            co_await handler(std::move(*snapshot));
        ++m_pollCount;
    } while (listener->again && !listener->removed);
    listener->polling = false;
    // A write left waiting (signed in later, or after a failure) goes out now.
    if (!m_sending && !m_pending.isEmpty() && !m_retryTimer->isActive())
        kick();
}

} // namespace cloud
