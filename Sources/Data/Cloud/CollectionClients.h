#pragma once

#include "Models/PetStore.h"
#include "Models/UserInfo.h"

#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"

#include <qcoro/qcorotask.h>

#include <QString>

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

// Section documents in "projectSections", keyed by the section's id.
class ProjectSectionFirestoreClient {
public:
    virtual ~ProjectSectionFirestoreClient() = default;
    // Writes the section's document; throws FirestoreError (no recovery
    // code), encryption and encoding errors.
    virtual QCoro::Task<> saveSection(ProjectSection section) = 0;
    // Deletes the user's document of that id; failures are printed, never thrown.
    virtual QCoro::Task<> deleteSection(QString id) = 0;
};

// Project documents in "projects"; the built-in projects never reach them.
class ProjectFirestoreClient {
public:
    virtual ~ProjectFirestoreClient() = default;
    virtual QCoro::Task<> saveProject(Project project) = 0;
    // Failures are printed, never thrown.
    virtual QCoro::Task<> deleteProject(QString id) = 0;
};

// Area documents in "areas"; the in-memory "noArea" entry never reaches them.
class AreaFirestoreClient {
public:
    virtual ~AreaFirestoreClient() = default;
    // Throws FirestoreError::noRecoveryCode when no recovery code is known.
    virtual QCoro::Task<> saveArea(Area area) = 0;
    // Failures are logged, never thrown.
    virtual QCoro::Task<> deleteArea(QString id) = 0;
};

// The user's pet store document in "petStores".
class PetFirestoreClient {
public:
    virtual ~PetFirestoreClient() = default;
    // Writes the document; errors are thrown.
    virtual QCoro::Task<> savePetStore(PetStore petStore) = 0;
    // Deletes the document and waits for it; errors are thrown.
    virtual QCoro::Task<> deletePetStore(QString id) = 0;
};

// The user record's document in "users".
class UserInfoFirestoreClient {
public:
    virtual ~UserInfoFirestoreClient() = default;
    // Merges the record into the user's document; errors are thrown.
    virtual QCoro::Task<> saveUserInfo(UserInfo userInfo) = 0;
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
};
