#pragma once

#include "Models/DaySummary.h"
#include "Models/PetStore.h"
#include "Models/UserInfo.h"

#include "VelCore/Models/ApiKey.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The error of the area, project and section clients.
class FirestoreError : public std::runtime_error {
public:
    enum class Case { decodingError, encryptionError, noRecoveryCode };
    static constexpr Case decodingError = Case::decodingError;
    static constexpr Case encryptionError = Case::encryptionError;
    static constexpr Case noRecoveryCode = Case::noRecoveryCode;

    explicit FirestoreError(Case which);
    Case errorCase() const { return m_case; }
    bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
};

// One document change of a snapshot a listener accepted, decoded (and
// decrypted where the collection encrypts).
template <typename T>
struct DocumentChange {
    enum class Kind { added, modified, removed };
    Kind kind;
    T value;
};

// Called on the GUI thread once per change, in the snapshot's order.
template <typename T>
using ChangeHandler = std::function<void(DocumentChange<T>)>;

// An attached listener; deliveries stop when it is removed or destroyed.
class ListenerRegistration {
public:
    virtual ~ListenerRegistration() = default;
    virtual void remove() = 0;
};
using Registration = std::shared_ptr<ListenerRegistration>;

// Section documents in "projectSections", keyed by the section's id.
class ProjectSectionFirestoreClient {
public:
    virtual ~ProjectSectionFirestoreClient() = default;
    // Writes the section's document; throws FirestoreError (no recovery
    // code), encryption and encoding errors.
    virtual QCoro::Task<> saveSection(ProjectSection section) = 0;
    // Deletes the user's document of that id; failures are printed, never thrown.
    virtual QCoro::Task<> deleteSection(QString id) = 0;
    // The user's sections, decrypted; empty while cloud sync is off. Throws
    // the query, decoding and decryption errors and FirestoreError.
    virtual QCoro::Task<QList<ProjectSection>> fetchSections() = 0;
    // Attaches the listener of the user's sections; none while cloud sync is off.
    // What the last fetchSections read is now in the local store: the next listener
    // attached may start from that read and report only what changed since.
    virtual void fetchApplied() {}
    virtual Registration addListener(ChangeHandler<ProjectSection> handler) = 0;
};

// Project documents in "projects"; the built-in projects never reach them.
class ProjectFirestoreClient {
public:
    virtual ~ProjectFirestoreClient() = default;
    virtual QCoro::Task<> saveProject(Project project) = 0;
    // Failures are printed, never thrown.
    virtual QCoro::Task<> deleteProject(QString id) = 0;
    // The user's projects, decrypted (one that does not decrypt is given as stored).
    virtual QCoro::Task<QList<Project>> fetchProjects() = 0;
    // What the last fetchProjects read is now in the local store: the next listener
    // attached may start from that read and report only what changed since.
    virtual void fetchApplied() {}
    virtual Registration addListener(ChangeHandler<Project> handler) = 0;
};

// Area documents in "areas"; the in-memory "noArea" entry never reaches them.
class AreaFirestoreClient {
public:
    virtual ~AreaFirestoreClient() = default;
    // Throws FirestoreError::noRecoveryCode when no recovery code is known.
    virtual QCoro::Task<> saveArea(Area area) = 0;
    // Failures are logged, never thrown.
    virtual QCoro::Task<> deleteArea(QString id) = 0;
    // The user's areas, decrypted; one that does not decrypt fails the fetch.
    virtual QCoro::Task<QList<Area>> fetchAreas() = 0;
    // What the last fetchAreas read is now in the local store: the next listener
    // attached may start from that read and report only what changed since.
    virtual void fetchApplied() {}
    virtual Registration addListener(ChangeHandler<Area> handler) = 0;
};

// The user's pet store document in "petStores".
class PetFirestoreClient {
public:
    virtual ~PetFirestoreClient() = default;
    // Writes the document; errors are thrown.
    virtual QCoro::Task<> savePetStore(PetStore petStore) = 0;
    // Deletes the document and waits for it; errors are thrown.
    virtual QCoro::Task<> deletePetStore(QString id) = 0;
    // The user's pet store, its duplicate documents folded into the first
    // (and deleted); none when the user has no document, and then nothing is written.
    virtual QCoro::Task<std::optional<PetStore>> fetchPetStore() = 0;
    virtual Registration addListener(ChangeHandler<PetStore> handler) = 0;
};

// What reading the user's record found. Only `found` carries a recovery code;
// a record that is there but gives none must never lead to a new code.
struct FetchedUserInfo {
    enum class Status {
        found,               // the record, its recovery code in clear
        notFound,            // the user has no document: a first sign-in
        undecodable,         // a document that does not read as a record
        withoutRecoveryCode, // the record, but no recovery code could be had for it
    };
    Status status = Status::notFound;
    std::optional<UserInfo> userInfo;
};

// The user record's document in "users".
class UserInfoFirestoreClient {
public:
    virtual ~UserInfoFirestoreClient() = default;
    // Merges the record into the user's document; errors are thrown. The
    // recovery code goes encrypted with the e-mail password, or not at all
    // (the stored one is then kept).
    virtual QCoro::Task<> saveUserInfo(UserInfo userInfo) = 0;
    // Writes the recovery code of the sign-in state, encrypted with the
    // e-mail password, into the user's document and nothing else of it;
    // nothing without a signed-in user, a password or a code.
    virtual QCoro::Task<> saveRecoveryCode() = 0;
    // Reads the record; a found recovery code is also put into the keychain
    // and the sign-in state. Throws the query's error.
    virtual QCoro::Task<FetchedUserInfo> fetchUserInfo() = 0;
    virtual Registration addListener(ChangeHandler<UserInfo> handler) = 0;

    // The latest day summary, decrypted. Throws TaskFirestoreClientError when
    // there is none or no recovery code.
    virtual QCoro::Task<DaySummary> fetchDaySummary() = 0;
    // Replaces the user's summary; nothing while cloud sync is off.
    virtual QCoro::Task<> saveDaySummary(DaySummary summary) = 0;
    virtual QCoro::Task<> markDaySummarySeen() = 0;
    // The shared service key with that id from "apiKeys", or none.
    virtual QCoro::Task<std::optional<ApiKey>> fetchApiKey(QString id) = 0;
};

// The clients while nothing is connected to the cloud: every call returns at
// once and writes nothing.
class OfflineCollectionClients final : public ProjectSectionFirestoreClient,
                                       public ProjectFirestoreClient,
                                       public AreaFirestoreClient,
                                       public PetFirestoreClient,
                                       public UserInfoFirestoreClient {
public:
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
};

// The test value: every call is reported as an issue (which fails the test)
// and then does nothing. A test that expects cloud calls gives its own client.
class UnimplementedCollectionClients final : public ProjectSectionFirestoreClient,
                                             public ProjectFirestoreClient,
                                             public AreaFirestoreClient,
                                             public PetFirestoreClient,
                                             public UserInfoFirestoreClient {
public:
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
};
