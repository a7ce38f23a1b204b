#pragma once

#include "Arch/IdentifiedArray.h"
#include "VelCore/Models/ProjectSection.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

class FirestoreClient;
class ModelActorDatabase;

// The section store's own error.
class SectionManagerError : public std::runtime_error {
public:
    enum class Case { invalidProjectID };
    static constexpr Case invalidProjectID = Case::invalidProjectID;

    explicit SectionManagerError(Case which);
    Case errorCase() const { return m_case; }
    bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
};

// The sections of the user's projects in the local store, the shared
// `allSections` and the section documents in the cloud. Each change reaches
// the local store first, then `allSections`, then the cloud; a failure of a
// later step undoes nothing. Copies share their services.
class SectionDatabase {
public:
    using Sections = arch::IdentifiedArray<ProjectSection>;

    struct Services {
        std::shared_ptr<ModelActorDatabase> database;
        std::shared_ptr<FirestoreClient> firestore;

        // The database with the cloud client of the current dependency scope.
        static Services current(std::shared_ptr<ModelActorDatabase> database);
    };

    explicit SectionDatabase(Services services);

    // The stored section, or none.
    QCoro::Task<std::optional<ProjectSection>> fetchSection(QString id) const;
    // The No Section entry (the part of the project in no section, id the
    // project's id, never stored), then the project's sections by index.
    QCoro::Task<QList<ProjectSection>> fetchSections(QString projectID) const;
    // Every stored section by index; of two with one id the first is kept.
    QCoro::Task<Sections> loadSections() const;
    // A new empty section at index 1 in a stored project; nothing for any other id.
    QCoro::Task<> createSection(QString projectID) const;
    // Stores a new section (a stored id is updated instead). Throws
    // SectionManagerError::invalidProjectID when the project is neither
    // stored nor the inbox.
    QCoro::Task<> addSection(ProjectSection section) const;
    // Writes the stored section (marked changed), sets it in `allSections`, sends it.
    QCoro::Task<> updateSection(ProjectSection section) const;
    // The same for a change made to `base`, a copy read earlier: only the
    // fields in which `section` differs from it are written, onto the section as
    // stored now, so that whatever reached the store since stays.
    QCoro::Task<> updateSection(ProjectSection section, ProjectSection base) const;
    // Puts the section at `position` (0 first, clamped to the end) among the
    // other sections of `projectID`; the project it leaves closes up. Both
    // projects come out numbered 0, 1, 2, ... in their stored order, every
    // section whose index or project changes is written in one transaction,
    // then set in `allSections`, then sent. False when the section is not stored.
    QCoro::Task<bool> placeSection(QString id, QString projectID, qint64 position) const;
    // Deletes the stored section and its entry, then its document; its tasks stay.
    QCoro::Task<> deleteSection(QString id) const;
    // A section from the cloud: written (marked in step) or inserted, and set
    // in `allSections`; nothing is sent.
    QCoro::Task<> saveSectionFromCloud(ProjectSection section) const;
    // The same for several, in one transaction.
    QCoro::Task<> saveSectionsFromCloud(QList<ProjectSection> sections) const;
    // Deletes every stored section and empties `allSections`; the cloud keeps its documents.
    QCoro::Task<> deleteAllLocalSections() const;
    // Sends every stored section, one after another; the first error ends it.
    QCoro::Task<> uploadSections() const;

    static ProjectSection noSection(const QString& projectID);

    const Services& services() const { return *m_services; }

private:
    // Inserts the section with its upload in one transaction, then shows it.
    QCoro::Task<> insertAlong(ProjectSection section) const;

    std::shared_ptr<const Services> m_services;
};
