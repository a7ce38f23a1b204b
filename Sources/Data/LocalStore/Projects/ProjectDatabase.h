#pragma once

#include "Data/LocalStore/Sections/SectionDatabase.h"

#include "Arch/IdentifiedArray.h"
#include "VelCore/Models/Project.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

class FirestoreClient;
class ModelActorDatabase;
class NotificationManager;

// The project store's error enumeration; no operation throws it.
class SwiftDataProjectError : public std::runtime_error {
public:
    enum class Case { invalidProjectID, invalidProjectDo, invalidSectionID };
    explicit SwiftDataProjectError(Case which);
    Case errorCase() const { return m_case; }
    bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
};

// The user's projects in the local store, the shared `allProjects` and the
// project documents in the cloud, and the built-in inbox, completed and
// deleted lists, which live in memory only: every operation that would store,
// change, send or delete one of them leaves it alone. Each change reaches the
// local store first, then `allProjects`, then the cloud. Copies share their
// services.
class ProjectDatabase {
public:
    using Projects = arch::IdentifiedArray<Project>;

    struct Services {
        std::shared_ptr<ModelActorDatabase> database;
        std::shared_ptr<FirestoreClient> firestore;
        // Reminders of the tasks a project deletion takes with it.
        std::shared_ptr<NotificationManager> notifications;
        SectionDatabase sections;

        static Services current(std::shared_ptr<ModelActorDatabase> database);
    };

    explicit ProjectDatabase(Services services);

    // Renumbers the projects of every area in `allAreas` (changed ones are
    // updated), then gives the built-in projects followed by every stored
    // project by index; of two records with one id the first is kept, and a
    // stored record never replaces a built-in project.
    QCoro::Task<Projects> loadProjects() const;
    // Sends every stored project, one after another; the first error ends it.
    QCoro::Task<> uploadProjects() const;
    QCoro::Task<std::optional<Project>> fetchProject(QString id) const;
    // Every stored project by index, without the built-in ones; writes nothing.
    QCoro::Task<QList<Project>> fetchStoredProjects() const;
    // Stores a new project (a stored id is updated instead), appends it, sends it.
    QCoro::Task<> addProject(Project project) const;
    // Writes the stored project (marked changed), sets it in `allProjects`, sends it.
    QCoro::Task<> updateProject(Project project) const;
    // The same for a change made to `base`, a copy read earlier: only the
    // fields in which `project` differs from it are written, onto the project as
    // stored now, so that whatever reached the store since stays.
    QCoro::Task<> updateProject(Project project, Project base) const;
    // Puts the project at `position` (0 first, clamped to the end) among the
    // other projects of `areaID`; the area it leaves closes up. Both areas
    // come out numbered 0, 1, 2, ... in their stored order, every project
    // whose index or area changes is written in one transaction, then set in
    // `allProjects`, then sent. False when the project is not stored (the
    // built-in projects never are).
    QCoro::Task<bool> placeProject(QString id, QString areaID, qint64 position) const;
    // Moves a stored project to a stored area; never throws (a failure is printed).
    QCoro::Task<> changeProjectArea(QString projectID, QString areaID) const;
    // The area's stored projects by index, renumbered 0, 1, 2, ... (the
    // changed ones updated).
    QCoro::Task<QList<Project>> fetchProjects(QString areaID) const;
    QCoro::Task<> renumberAllAreaProjects() const;
    // A project from the cloud: written (marked in step) or inserted, and set
    // in `allProjects`; nothing is sent.
    QCoro::Task<> saveProjectFromCloud(Project project) const;
    // The same for several, in one transaction.
    QCoro::Task<> saveProjectsFromCloud(QList<Project> projects) const;
    // Deletes the project with its sections, its open tasks and the finished
    // tasks that came from it, in one transaction (children first), then
    // takes them out of the shared arrays, then deletes their documents.
    QCoro::Task<> deleteProject(QString id) const;
    // Deletes every stored project and empties `allProjects` (the built-in
    // projects come back with the next load); the cloud keeps its documents.
    QCoro::Task<> deleteAllLocalProjects() const;

    static bool isBuiltIn(const QString& id);
    // The built-in projects in their order: inbox, completed, deleted.
    static QList<Project> builtInProjects();

    const Services& services() const { return *m_services; }

private:
    std::shared_ptr<const Services> m_services;
};
