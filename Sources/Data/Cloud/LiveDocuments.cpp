/*
 * Links the collection clients to the document store on behalf of the account: it looks up the
 * owner and the recovery code, builds queries limited to the owner and runs listeners. A call to
 * listen fills one shared state, returns a handle to it and starts attach, which waits for the
 * credentials before it registers with the store. Snapshots then pass through deliver, which hands
 * the accepted changes to the client's convert function. Handle, attach and running deliveries
 * meet in that state, and the removed flag set by the handle stops the other two.
 */
#include "Data/Cloud/LiveDocuments.h"

#include "Data/LocalStore/Database/Failure.h"
#include "Platform/Error/CodedError.h"

namespace {

// Has its own copies of the store and the account, so it can outlive the LiveDocuments that made
// it. `attached` is null until attach has registered with the store, and again after removal.
struct ListenState {
    std::shared_ptr<cloud::DocumentStore> store;
    CloudAccount account;
    LiveDocuments::Convert convert;
    QString collection;
    QString errorPrefix;
    bool needsRecoveryCode = true;
    bool withPendingFields = false;
    bool removed = false;
    std::shared_ptr<cloud::ListenerRegistration> attached;
    std::optional<PulledRead> startFrom;
};

class LiveRegistration final : public ListenerRegistration {
public:
    explicit LiveRegistration(std::shared_ptr<ListenState> state) : m_state(std::move(state)) {}
    // Dropping the last reference to the handle ends the listening, so a caller must keep the
    // registration for as long as it wants changes.
    ~LiveRegistration() override { remove(); }
    void remove() override
    {
        // Set even when nothing is attached yet: attach looks at it after its wait for the
        // credentials and then registers nothing.
        m_state->removed = true;
        if (m_state->attached) {
            m_state->attached->remove();
            m_state->attached.reset();
        }
        // Nothing is delivered once removed, so the handler can go.
        m_state->convert = {};
    }

private:
    std::shared_ptr<ListenState> m_state;
};

QCoro::Task<> deliver(cloud::QuerySnapshot snapshot, std::shared_ptr<ListenState> state)
{
    if (!state || state->removed)
        co_return;
    std::optional<QString> code;
    // Asked once per snapshot, so its changes share one code. An empty snapshot or a collection in
    // clear does not ask, and convert then gets no code.
    if (state->needsRecoveryCode && state->account.recoveryCode && !snapshot.changes.isEmpty())
        code = co_await state->account.recoveryCode();
    for (const cloud::DocumentChange& change : snapshot.changes) {
        // Removed while an earlier change was handled: the rest is dropped.
        if (state->removed || !state->convert)
            co_return;
        if (change.hasPendingWrites && !state->withPendingFields)
            continue;
        state->convert(change, code);
    }
}

QCoro::Task<> attach(std::shared_ptr<ListenState> state)
{
    cloud::CloudCredentials credentials;
    if (state->account.credentials)
        credentials = co_await state->account.credentials(false);
    // The handle may have been removed during the wait; a listener registered now would have no
    // handle left to remove it.
    if (state->removed)
        co_return;
    if (!credentials.isValid()) {
        printLine(state->errorPrefix + QStringLiteral("nobody is signed in; no listener was attached."));
        co_return;
    }
    // The state owns the store's registration, so the callback refers back to it weakly; a strong
    // pointer would keep the state alive as long as the callback. Once the state is gone, lock
    // gives null and deliver returns at once.
    const std::weak_ptr<ListenState> weak = state;
    auto onSnapshot = [weak](cloud::QuerySnapshot snapshot) { return deliver(std::move(snapshot), weak.lock()); };
    const QString prefix = state->errorPrefix;
    auto onError = [prefix](const cloud::DocumentStoreError& error) {
        printLine(prefix + error.localizedDescription());
    };
    // A read of another owner's documents is no start for this one's.
    std::optional<cloud::QuerySnapshot> startFrom;
    if (state->startFrom && state->startFrom->owner == credentials.userID)
        startFrom = std::move(state->startFrom->snapshot);
    // Released in both cases: on a match the snapshot has been moved out, otherwise it belongs to
    // another owner.
    state->startFrom.reset();
    state->attached = state->store->addSnapshotListener(LiveDocuments::ownQuery(state->collection, credentials.userID),
                                                        std::move(onSnapshot), std::move(onError),
                                                        std::move(startFrom));
}

} // namespace

QString describeError(const std::exception& error)
{
    // A CodedError has a localized text of its own; other exceptions give their what() text, read
    // as UTF-8.
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->localizedDescription();
    return QString::fromUtf8(error.what());
}

LiveDocuments::LiveDocuments(std::shared_ptr<cloud::DocumentStore> store, CloudAccount account)
    : m_store(std::move(store)), m_account(std::move(account))
{
}

QCoro::Task<QString> LiveDocuments::ownerIDIfSignedIn() const
{
    cloud::CloudCredentials credentials;
    if (m_account.credentials)
        credentials = co_await m_account.credentials(false);
    QString owner;
    if (credentials.isValid())
        owner = credentials.userID;
    co_return owner;
}

QCoro::Task<QString> LiveDocuments::ownerID() const
{
    const QString owner = co_await ownerIDIfSignedIn();
    // Turns the empty id into an exception, so a client that awaits this first stops before it
    // reaches the store.
    if (owner.isEmpty())
        throw cloud::DocumentStoreError(cloud::DocumentStoreError::Code::notSignedIn,
                                        QStringLiteral("Nobody is signed in; nothing was sent."));
    co_return owner;
}

QCoro::Task<std::optional<QString>> LiveDocuments::recoveryCode() const
{
    std::optional<QString> code;
    if (m_account.recoveryCode)
        code = co_await m_account.recoveryCode();
    co_return code;
}

cloud::Query LiveDocuments::ownQuery(const QString& collection, const QString& owner, QList<cloud::Query::Filter> more)
{
    cloud::Query query{collection, {{QStringLiteral("userID"), cloud::FieldValue::fromText(owner)}}};
    // The owner's filter stays in front and the further ones follow: two passed in make a query of
    // three.
    query.filters.append(std::move(more));
    return query;
}

Registration LiveDocuments::listen(const QString& collection, Convert convert, QString errorPrefix,
                                   bool needsRecoveryCode, std::optional<PulledRead> startFrom,
                                   bool withPendingFields) const
{
    auto state = std::make_shared<ListenState>();
    state->store = m_store;
    state->account = m_account;
    state->convert = std::move(convert);
    state->collection = collection;
    state->errorPrefix = std::move(errorPrefix);
    state->needsRecoveryCode = needsRecoveryCode;
    state->withPendingFields = withPendingFields;
    state->startFrom = std::move(startFrom);
    auto registration = std::make_shared<LiveRegistration>(state);
    // Runs on by itself once the owner is known (at once for a known one).
    QCoro::Task<> attaching = attach(state);
    (void)attaching;
    // Returned even if attach is still waiting. If nobody was signed in, the handle stays without
    // a listener, and a later sign-in needs a new call to listen.
    return registration;
}
