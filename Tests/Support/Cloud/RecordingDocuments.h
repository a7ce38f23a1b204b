#pragma once

#include "Data/Cloud/CollectionClients.h"

#include <QJsonValue>
#include <QMap>
#include <QList>
#include <QStringList>

#include <exception>
#include <mutex>

class FirestoreClient;

// A client of every collection but the tasks, for tests: records each call in
// order, with the value written, and throws the errors a test queues for the
// next call of a collection. It keeps the documents written in a store that
// several clients may share (one account on several devices): fetches read
// it, and listeners of the other clients hear each write, on the event loop,
// as the server-confirmed snapshot of another device (a client's own writes
// are pending writes to it and are not delivered back). Values are kept as
// given: encryption is the live clients' matter. Safe to call from any thread.
class RecordingDocuments final : public ProjectSectionFirestoreClient,
                                 public ProjectFirestoreClient,
                                 public AreaFirestoreClient,
                                 public PetFirestoreClient,
                                 public UserInfoFirestoreClient {
public:
    struct Call {
        // recoveryCode: the code alone written into the user's document (which code is the live client's matter).
        enum class Kind { save, remove, recoveryCode };
        QString collection; // "projectSections", "projects", "areas", "petStores" or "users"
        Kind kind;
        QString id;
        QJsonValue value; // the saved value's JSON; none for a deletion
        bool failed = false;
        bool operator==(const Call&) const = default;
    };

    // The documents of one account, shared by the clients made over them.
    struct Store;
    // The empty documents of a new account.
    static std::shared_ptr<Store> newAccount();

    explicit RecordingDocuments(std::shared_ptr<Store> store = nullptr);
    ~RecordingDocuments() override;

    // The recording client behind a client, or nullptr.
    static RecordingDocuments* of(const FirestoreClient& client);
    const std::shared_ptr<Store>& store() const { return m_store; }

    QCoro::Task<> saveSection(ProjectSection section) override;
    QCoro::Task<> deleteSection(QString id) override;
    QCoro::Task<> saveProject(Project project) override;
    QCoro::Task<> deleteProject(QString id) override;
    QCoro::Task<> saveArea(Area area) override;
    QCoro::Task<> deleteArea(QString id) override;
    QCoro::Task<> savePetStore(PetStore petStore) override;
    QCoro::Task<> deletePetStore(QString id) override;
    QCoro::Task<> saveUserInfo(UserInfo userInfo) override;
    QCoro::Task<> saveRecoveryCode() override;
    QCoro::Task<QList<ProjectSection>> fetchSections() override;
    Registration addListener(ChangeHandler<ProjectSection> handler) override;
    QCoro::Task<QList<Project>> fetchProjects() override;
    Registration addListener(ChangeHandler<Project> handler) override;
    QCoro::Task<QList<Area>> fetchAreas() override;
    Registration addListener(ChangeHandler<Area> handler) override;
    QCoro::Task<std::optional<PetStore>> fetchPetStore() override;
    Registration addListener(ChangeHandler<PetStore> handler) override;
    QCoro::Task<FetchedUserInfo> fetchUserInfo() override;
    Registration addListener(ChangeHandler<UserInfo> handler) override;
    QCoro::Task<DaySummary> fetchDaySummary() override;
    QCoro::Task<> saveDaySummary(DaySummary summary) override;
    QCoro::Task<> markDaySummarySeen() override;
    QCoro::Task<std::optional<ApiKey>> fetchApiKey(QString id) override;

    // Puts a document into the store as another device would (listeners of
    // every client hear it), or takes one out.
    void putRemote(const QString& collection, const QString& id, const QJsonValue& value);
    void removeRemote(const QString& collection, const QString& id);
    // The documents of a collection by id.
    QMap<QString, QJsonValue> documents(const QString& collection) const;
    // The number of listeners attached to the store and not removed.
    int listenerCount() const;

    // The next call of the collection throws `error` (queued errors are used
    // in order). Deletions of sections, projects and areas never throw: their
    // queued error is recorded as a failed call instead.
    void failNext(const QString& collection, std::exception_ptr error);

    QList<Call> calls() const;
    QList<Call> calls(const QString& collection) const;
    // The ids saved (without error) or deleted in the collection, in order.
    QStringList savedIDs(const QString& collection) const;
    QStringList deletedIDs(const QString& collection) const;
    void clear();

private:
    QCoro::Task<> record(QString collection, Call::Kind kind, QString id, QJsonValue value, bool mayThrow);
    // Throws the queued error of the collection, if any (for the reads).
    void takeError(const QString& collection);
    template <typename T>
    Registration listen(const QString& collection, ChangeHandler<T> handler);

    std::shared_ptr<Store> m_store;

    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    QList<std::pair<QString, std::exception_ptr>> m_errors;
};

// A FirestoreClient over the recording task client and one RecordingDocuments
// for every other collection, over `store` (a new one when none).
std::shared_ptr<FirestoreClient> recordingFirestoreClient(std::shared_ptr<RecordingDocuments::Store> store = nullptr);
