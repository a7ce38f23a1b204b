/*
 * Stands in for the cloud collections with an in-memory store that several clients can share. A
 * save or deletion goes through record, which takes a queued error, logs the call and then changes
 * the store; the store in turn queues the change on the event loop for the listeners of that
 * collection, whichever client added them. Fetches first take a queued error and then decode what
 * the store holds. The log and the errors belong to one client under m_mutex, while documents, day
 * summary and listeners belong to the store under its own mutex.
 */
#include "Support/Cloud/RecordingDocuments.h"

#include "Data/Cloud/FirestoreClient.h"
#include "Support/Cloud/RecordingTaskFirestoreClient.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaObject>

#include <algorithm>

// No method holds this mutex together with a client's m_mutex, so there is no lock order to keep.
// Keep it that way when adding a method that needs both.
struct RecordingDocuments::Store {
    struct Listener {
        QString collection;
        std::function<void(int kind, QJsonValue value)> deliver;
        // Set instead of taking the listener out of the list, so that deliveries already queued
        // can still see it and do nothing.
        bool removed = false;
    };

    mutable std::mutex mutex;
    // The inner map is sorted by document id, so "first document" means the one with the smallest
    // id, whatever the order of the writes.
    QHash<QString, QMap<QString, QJsonValue>> collections;
    std::optional<DaySummary> daySummary;
    QList<std::shared_ptr<Listener>> listeners;

    // Tells every listener of the collection, each change on the event loop.
    void publish(const QString& collection, int kind, const QJsonValue& value)
    {
        // The matching listeners are copied under the lock and called later without it, so a
        // handler may read or write the store. The caller must not hold the mutex either, as it is
        // not recursive.
        QList<std::shared_ptr<Listener>> hearers;
        {
            std::lock_guard lock(mutex);
            for (const auto& listener : listeners)
                if (listener->collection == collection && !listener->removed)
                    hearers.append(listener);
        }
        for (const auto& listener : hearers) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [listener, kind, value] {
                    // Checked again on delivery, because the listener may have been removed after
                    // the change was queued.
                    if (!listener->removed)
                        listener->deliver(kind, value);
                },
                Qt::QueuedConnection);
        }
    }

    void put(const QString& collection, const QString& id, const QJsonValue& value)
    {
        bool existed = false;
        {
            std::lock_guard lock(mutex);
            existed = collections[collection].contains(id);
            collections[collection].insert(id, value);
        }
        // The kind is 0 for a new id and 1 for one that was already there. These numbers, and the
        // 2 sent by take, are cast to DocumentChange<T>::Kind in listen, so they must follow the
        // order of that enum.
        publish(collection, existed ? 1 : 0, value);
    }

    void take(const QString& collection, const QString& id)
    {
        QJsonValue value;
        {
            std::lock_guard lock(mutex);
            // Removing an unknown id is silent: no listener hears of it.
            if (!collections[collection].contains(id))
                return;
            // The last value goes along with the removal, since listen decodes a value for each
            // kind of change.
            value = collections[collection].take(id);
        }
        publish(collection, 2, value);
    }

    QMap<QString, QJsonValue> documents(const QString& collection) const
    {
        std::lock_guard lock(mutex);
        return collections.value(collection);
    }

    QList<QJsonValue> all(const QString& collection) const
    {
        std::lock_guard lock(mutex);
        return collections.value(collection).values();
    }
};

namespace {

// Ends a listener when remove is called or the registration is destroyed, so whoever adds a
// listener must keep the registration for as long as it wants changes. The pointer is weak because
// the store owns the listener; once the store is gone, remove does nothing.
class StoreRegistration final : public ListenerRegistration {
public:
    explicit StoreRegistration(std::weak_ptr<RecordingDocuments::Store::Listener> listener)
        : m_listener(std::move(listener))
    {
    }
    ~StoreRegistration() override { remove(); }
    void remove() override
    {
        if (auto listener = m_listener.lock())
            listener->removed = true;
    }

private:
    std::weak_ptr<RecordingDocuments::Store::Listener> m_listener;
};

} // namespace

RecordingDocuments::RecordingDocuments(std::shared_ptr<Store> store)
    : m_store(store ? std::move(store) : std::make_shared<Store>())
{
}

RecordingDocuments::~RecordingDocuments() = default;

std::shared_ptr<RecordingDocuments::Store> RecordingDocuments::newAccount()
{
    return std::make_shared<Store>();
}

template <typename T>
Registration RecordingDocuments::listen(const QString& collection, ChangeHandler<T> handler)
{
    auto listener = std::make_shared<Store::Listener>();
    listener->collection = collection;
    // Erases the type: the store deals only in JSON, and this closure turns it back into a T for
    // the handler. The try block also covers the handler, so a std::exception thrown there is
    // swallowed as well.
    listener->deliver = [handler = std::move(handler)](int kind, const QJsonValue& value) {
        try {
            handler(DocumentChange<T>{static_cast<typename DocumentChange<T>::Kind>(kind), T::fromJson(value)});
        } catch (const std::exception&) {
            // A document that does not decode is dropped.
        }
    };
    {
        // Attached before the documents are read below. A write that lands in between may then be
        // reported twice, but it is not missed; the other order could lose it.
        std::lock_guard lock(m_store->mutex);
        m_store->listeners.append(listener);
    }
    // The first snapshot reports every document as added.
    for (const QJsonValue& value : m_store->all(collection)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [listener, value] {
                if (!listener->removed)
                    listener->deliver(0, value);
            },
            Qt::QueuedConnection);
    }
    return std::make_shared<StoreRegistration>(listener);
}

void RecordingDocuments::takeError(const QString& collection)
{
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        // Takes the oldest error of this collection and leaves the rest in order. With areas,
        // users, areas queued, a users call takes the second entry and both areas errors stay.
        // Reads and writes share the queue, so whichever call comes first uses the error up.
        for (qsizetype i = 0; i < m_errors.size(); ++i) {
            if (m_errors.at(i).first == collection) {
                error = m_errors.takeAt(i).second;
                break;
            }
        }
    }
    if (error)
        std::rethrow_exception(error);
}

RecordingDocuments* RecordingDocuments::of(const FirestoreClient& client)
{
    // One client is enough to look at, because recordingFirestoreClient puts the same object in
    // all the slots besides the task client.
    return dynamic_cast<RecordingDocuments*>(client.areaClient.get());
}

// The parameters are taken by value so that the coroutine owns them. With mayThrow false, a queued
// error still marks the call as failed and leaves the store unchanged, but the task ends normally.
QCoro::Task<> RecordingDocuments::record(QString collection, Call::Kind kind, QString id, QJsonValue value,
                                         bool mayThrow)
{
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_errors.size(); ++i) {
            if (m_errors.at(i).first == collection) {
                error = m_errors.takeAt(i).second;
                break;
            }
        }
        // Logged under the same lock that took the error, so the order of the log matches the
        // order in which errors were used. Failed calls are logged too.
        m_calls.append({collection, kind, id, value, error != nullptr});
    }
    if (error && mayThrow)
        std::rethrow_exception(error);
    // A recovery code call is only logged; the stored user document stays as it was.
    if (error || kind == Call::Kind::recoveryCode)
        co_return;
    if (kind == Call::Kind::remove) {
        m_store->take(collection, id);
    } else if (collection == QLatin1String("users")) {
        // A merge write: fields left out keep what the document holds.
        QJsonObject merged = m_store->documents(collection).value(id).toObject();
        // Only top-level fields are merged: a stored {a: 1, b: 2} given {b: 3} becomes {a: 1, b:
        // 3}. With no document yet, the merge starts from an empty object.
        const QJsonObject given = value.toObject();
        for (auto it = given.begin(); it != given.end(); ++it)
            merged.insert(it.key(), it.value());
        m_store->put(collection, id, merged);
    } else {
        m_store->put(collection, id, value);
    }
}

QCoro::Task<> RecordingDocuments::saveSection(ProjectSection section)
{
    const QString id = section.id;
    return record(QStringLiteral("projectSections"), Call::Kind::save, id, section.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deleteSection(QString id)
{
    // The last argument is false, so an error queued for this deletion shows up only as a failed
    // call in the log.
    return record(QStringLiteral("projectSections"), Call::Kind::remove, std::move(id), QJsonValue(), false);
}

QCoro::Task<> RecordingDocuments::saveProject(Project project)
{
    const QString id = project.id;
    return record(QStringLiteral("projects"), Call::Kind::save, id, project.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deleteProject(QString id)
{
    return record(QStringLiteral("projects"), Call::Kind::remove, std::move(id), QJsonValue(), false);
}

QCoro::Task<> RecordingDocuments::saveArea(Area area)
{
    const QString id = area.id;
    return record(QStringLiteral("areas"), Call::Kind::save, id, area.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deleteArea(QString id)
{
    return record(QStringLiteral("areas"), Call::Kind::remove, std::move(id), QJsonValue(), false);
}

QCoro::Task<> RecordingDocuments::savePetStore(PetStore petStore)
{
    const QString id = petStore.id;
    return record(QStringLiteral("petStores"), Call::Kind::save, id, petStore.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deletePetStore(QString id)
{
    // Unlike the deletions of sections, projects and areas, this one passes true and throws a
    // queued error.
    return record(QStringLiteral("petStores"), Call::Kind::remove, std::move(id), QJsonValue(), true);
}

QCoro::Task<> RecordingDocuments::saveUserInfo(UserInfo userInfo)
{
    const QString id = userInfo.id;
    return record(QStringLiteral("users"), Call::Kind::save, id, userInfo.toJson(), true);
}

QCoro::Task<> RecordingDocuments::saveRecoveryCode()
{
    const QStringList users = m_store->documents(QStringLiteral("users")).keys();
    // The call carries the id of the first stored user, or an empty id when no user is stored.
    return record(QStringLiteral("users"), Call::Kind::recoveryCode, users.value(0), QJsonObject(), true);
}

void RecordingDocuments::failNext(const QString& collection, std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_errors.append({collection, std::move(error)});
}

QList<RecordingDocuments::Call> RecordingDocuments::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<RecordingDocuments::Call> RecordingDocuments::calls(const QString& collection) const
{
    std::lock_guard lock(m_mutex);
    QList<Call> result;
    for (const Call& call : m_calls)
        if (call.collection == collection)
            result.append(call);
    return result;
}

QStringList RecordingDocuments::savedIDs(const QString& collection) const
{
    QStringList ids;
    for (const Call& call : calls(collection))
        if (call.kind == Call::Kind::save && !call.failed)
            ids.append(call.id);
    return ids;
}

QStringList RecordingDocuments::deletedIDs(const QString& collection) const
{
    QStringList ids;
    for (const Call& call : calls(collection))
        if (call.kind == Call::Kind::remove)
            ids.append(call.id);
    return ids;
}

// Forgets the log only. Queued errors and stored documents stay, so an error queued before clear
// still hits the next call of its collection.
void RecordingDocuments::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

namespace {
// One value that does not decode makes the whole fetch fail, whereas a listener just drops such a
// document.
template <typename T>
QList<T> decodedAll(const QList<QJsonValue>& values)
{
    QList<T> result;
    for (const QJsonValue& value : values)
        result.append(T::fromJson(value));
    return result;
}
} // namespace

QCoro::Task<QList<ProjectSection>> RecordingDocuments::fetchSections()
{
    takeError(QStringLiteral("projectSections"));
    co_return decodedAll<ProjectSection>(m_store->all(QStringLiteral("projectSections")));
}

Registration RecordingDocuments::addListener(ChangeHandler<ProjectSection> handler)
{
    return listen<ProjectSection>(QStringLiteral("projectSections"), std::move(handler));
}

QCoro::Task<QList<Project>> RecordingDocuments::fetchProjects()
{
    takeError(QStringLiteral("projects"));
    co_return decodedAll<Project>(m_store->all(QStringLiteral("projects")));
}

Registration RecordingDocuments::addListener(ChangeHandler<Project> handler)
{
    return listen<Project>(QStringLiteral("projects"), std::move(handler));
}

QCoro::Task<QList<Area>> RecordingDocuments::fetchAreas()
{
    takeError(QStringLiteral("areas"));
    co_return decodedAll<Area>(m_store->all(QStringLiteral("areas")));
}

Registration RecordingDocuments::addListener(ChangeHandler<Area> handler)
{
    return listen<Area>(QStringLiteral("areas"), std::move(handler));
}

// Folds several stored pet stores into one, as a fetch with side effects: the others are removed
// from the store and the result is written back. These changes reach listeners but are not logged
// as calls, so savedIDs and deletedIDs do not show them.
QCoro::Task<std::optional<PetStore>> RecordingDocuments::fetchPetStore()
{
    const QString collection = QStringLiteral("petStores");
    takeError(collection);
    const QList<PetStore> stores = decodedAll<PetStore>(m_store->all(collection));
    if (stores.isEmpty())
        co_return std::nullopt;
    // The store with the smallest id survives. For a key that several stores hold, the value of
    // the last one read wins, since insert replaces.
    PetStore base = stores.first();
    for (const PetStore& other : stores) {
        if (other.id == base.id)
            continue;
        for (auto it = other.ownedPetsNames.begin(); it != other.ownedPetsNames.end(); ++it)
            base.ownedPetsNames.insert(it.key(), it.value());
        for (auto it = other.ownedPets.begin(); it != other.ownedPets.end(); ++it)
            base.ownedPets.insert(it.key(), it.value());
        for (auto it = other.ownedHats.begin(); it != other.ownedHats.end(); ++it)
            base.ownedHats.insert(it.key(), it.value());
        for (auto it = other.ownedCollars.begin(); it != other.ownedCollars.end(); ++it)
            base.ownedCollars.insert(it.key(), it.value());
        // Coins add up to at most 100000, but a balance already above that is not cut. 99000 +
        // 5000 gives 100000, while 120000 + 5000 stays at 120000.
        base.userCoins = std::min<qint64>(base.userCoins + other.userCoins, std::max<qint64>(base.userCoins, 100000));
        m_store->take(collection, other.id);
    }
    if (base.ownedPetsNames.isEmpty()) {
        base.ownedPetsNames.insert(QStringLiteral("dog"), QString());
        base.hadChanges = true;
    }
    // Written back only after a merge or when the default pet was added, so fetching a single
    // complete store causes no change event.
    if (stores.size() > 1 || base != stores.first())
        m_store->put(collection, base.id, base.toJson());
    co_return base;
}

Registration RecordingDocuments::addListener(ChangeHandler<PetStore> handler)
{
    return listen<PetStore>(QStringLiteral("petStores"), std::move(handler));
}

QCoro::Task<FetchedUserInfo> RecordingDocuments::fetchUserInfo()
{
    takeError(QStringLiteral("users"));
    const QList<QJsonValue> values = m_store->all(QStringLiteral("users"));
    FetchedUserInfo fetched;
    // With no user stored, the status stays at the default of FetchedUserInfo.
    if (values.isEmpty())
        co_return fetched;
    try {
        fetched.userInfo = UserInfo::fromJson(values.first());
    } catch (const std::exception&) {
        fetched.status = FetchedUserInfo::Status::undecodable;
        co_return fetched;
    }
    fetched.status = fetched.userInfo->recoveryCode ? FetchedUserInfo::Status::found
                                                    : FetchedUserInfo::Status::withoutRecoveryCode;
    co_return fetched;
}

Registration RecordingDocuments::addListener(ChangeHandler<UserInfo> handler)
{
    return listen<UserInfo>(QStringLiteral("users"), std::move(handler));
}

// The day summary is a single typed value beside the collections. Saving it or marking it seen is
// neither logged as a call nor sent to listeners, though errors queued for "daySummaries" apply to
// all three methods.
QCoro::Task<DaySummary> RecordingDocuments::fetchDaySummary()
{
    takeError(QStringLiteral("daySummaries"));
    std::lock_guard lock(m_store->mutex);
    if (!m_store->daySummary)
        throw TaskFirestoreClientError(TaskFirestoreClientError::error, QStringLiteral("Error fetching day summary: document not found."));
    co_return *m_store->daySummary;
}

QCoro::Task<> RecordingDocuments::saveDaySummary(DaySummary summary)
{
    takeError(QStringLiteral("daySummaries"));
    std::lock_guard lock(m_store->mutex);
    m_store->daySummary = std::move(summary);
    co_return;
}

QCoro::Task<> RecordingDocuments::markDaySummarySeen()
{
    takeError(QStringLiteral("daySummaries"));
    std::lock_guard lock(m_store->mutex);
    // Does nothing when no summary is stored, where fetchDaySummary would throw.
    if (m_store->daySummary)
        m_store->daySummary->seen = true;
    co_return;
}

// No save method here writes "apiKeys"; a test puts the documents there with putRemote.
QCoro::Task<std::optional<ApiKey>> RecordingDocuments::fetchApiKey(QString id)
{
    takeError(QStringLiteral("apiKeys"));
    const QJsonValue value = m_store->documents(QStringLiteral("apiKeys")).value(id);
    if (value.isUndefined())
        co_return std::nullopt;
    co_return ApiKey::fromJson(value);
}

// Goes straight to the store, so it is not logged as a call and uses up no queued error.
void RecordingDocuments::putRemote(const QString& collection, const QString& id, const QJsonValue& value)
{
    m_store->put(collection, id, value);
}

void RecordingDocuments::removeRemote(const QString& collection, const QString& id)
{
    m_store->take(collection, id);
}

QMap<QString, QJsonValue> RecordingDocuments::documents(const QString& collection) const
{
    return m_store->documents(collection);
}

int RecordingDocuments::listenerCount() const
{
    std::lock_guard lock(m_store->mutex);
    int n = 0;
    for (const auto& listener : m_store->listeners)
        n += listener->removed ? 0 : 1;
    return n;
}

std::shared_ptr<FirestoreClient> recordingFirestoreClient(std::shared_ptr<RecordingDocuments::Store> store)
{
    // The same object fills five slots, so the calls of all these collections share one log. A
    // null store makes the constructor create a new one.
    auto documents = std::make_shared<RecordingDocuments>(std::move(store));
    return std::make_shared<FirestoreClient>(std::make_shared<RecordingTaskFirestoreClient>(), documents, documents,
                                             documents, documents, documents);
}
