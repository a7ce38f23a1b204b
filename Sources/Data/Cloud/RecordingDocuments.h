#pragma once

#include "Data/Cloud/CollectionClients.h"

#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <exception>
#include <mutex>

class FirestoreClient;

// A client of every collection but the tasks, for tests: records each call in
// order, with the value written, and throws the errors a test queues for the
// next call of a collection. Safe to call from any thread.
class RecordingDocuments final : public ProjectSectionFirestoreClient,
                                 public ProjectFirestoreClient,
                                 public AreaFirestoreClient,
                                 public PetFirestoreClient,
                                 public UserInfoFirestoreClient {
public:
    struct Call {
        enum class Kind { save, remove };
        QString collection; // "projectSections", "projects", "areas", "petStores" or "users"
        Kind kind;
        QString id;
        QJsonValue value; // the saved value's JSON; none for a deletion
        bool failed = false;
        bool operator==(const Call&) const = default;
    };

    // The recording client behind a client, or nullptr.
    static RecordingDocuments* of(const FirestoreClient& client);

    QCoro::Task<> saveSection(ProjectSection section) override;
    QCoro::Task<> deleteSection(QString id) override;
    QCoro::Task<> saveProject(Project project) override;
    QCoro::Task<> deleteProject(QString id) override;
    QCoro::Task<> saveArea(Area area) override;
    QCoro::Task<> deleteArea(QString id) override;
    QCoro::Task<> savePetStore(PetStore petStore) override;
    QCoro::Task<> deletePetStore(QString id) override;
    QCoro::Task<> saveUserInfo(UserInfo userInfo) override;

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

    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    QList<std::pair<QString, std::exception_ptr>> m_errors;
};

// A FirestoreClient over the recording task client and one RecordingDocuments
// for every other collection.
std::shared_ptr<FirestoreClient> recordingFirestoreClient();
