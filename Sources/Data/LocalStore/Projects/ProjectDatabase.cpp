/*
 * Adding, placing and deleting a project each run as one transaction: a step changes the rows and
 * returns the cloud writes that go with them, and a second closure takes those writes and brings
 * the shared arrays in line. Updates and saves from the cloud go through a RecordStore set up by
 * ProjectRecords instead. The order within an area lives in each project's index. addProject and
 * placeProject settle it inside their transaction, while fetchProjects closes gaps and ties with
 * separate updates, which loadProjects runs over the shared areas before it reads the list.
 */
#include "Data/LocalStore/Projects/ProjectDatabase.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/WaitingFields.h"
#include "Data/LocalStore/Database/Placement.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Stores/RecordStore.h"
#include "Models/BuiltInRecords.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"

#include <algorithm>

using SDSchemaV1::SDProject;
using SDSchemaV1::SDProjectSection;
using SDSchemaV1::SDTaskDo;

// The text is chosen in a lambda because runtime_error needs it before the constructor's body
// runs. The return after the switch covers a value outside the enumeration.
SwiftDataProjectError::SwiftDataProjectError(Case which)
    : std::runtime_error([which] {
          switch (which) {
          case Case::invalidProjectID:
              return "SwiftDataProjectError.invalidProjectID";
          case Case::invalidProjectDo:
              return "SwiftDataProjectError.invalidProjectDo";
          case Case::invalidSectionID:
              return "SwiftDataProjectError.invalidSectionID";
          }
          return "SwiftDataProjectError";
      }()),
      m_case(which)
{
}

ProjectDatabase::Services ProjectDatabase::Services::current(std::shared_ptr<ModelActorDatabase> database)
{
    // Built before the return: the braces below are evaluated from left to right and move
    // `database` away first, so a later use would find it empty.
    SectionDatabase sections(SectionDatabase::Services::current(database));
    return Services{std::move(database), arch::dependency<FirestoreClientProvider>(),
                    arch::dependency<NotificationManagerProvider>(), std::move(sections)};
}

ProjectDatabase::ProjectDatabase(Services services) : m_services(std::make_shared<const Services>(std::move(services))) {}

bool ProjectDatabase::isBuiltIn(const QString& id)
{
    return builtin::isBuiltInProject(id);
}

QList<Project> ProjectDatabase::builtInProjects()
{
    return {Project::fromBaseProjectID(QStringLiteral("inbox")), Project::fromBaseProjectID(QStringLiteral("completed")),
            Project::fromBaseProjectID(QStringLiteral("recentlyDeleted"))};
}

QCoro::Task<ProjectDatabase::Projects> ProjectDatabase::loadProjects() const
{
    // Renumbered first, so that the list carries the indexes it stores.
    try {
        co_await renumberAllAreaProjects();
    } catch (const std::exception& error) {
        // The list is still loaded; the next load renumbers again.
        printFailure(QStringLiteral("Error renumbering projects"), error);
    }
    Projects projects;
    for (const Project& project : builtInProjects())
        projects.appendIfAbsent(project);
    // Added after the built-in projects, so a stored row that shares an id with one of them is
    // dropped from the list.
    for (const Project& project : co_await m_services->database->fetchProjects())
        projects.appendIfAbsent(project);
    co_return projects;
}

QCoro::Task<> ProjectDatabase::uploadProjects() const
{
    // Loading renumbers the areas first, so the projects are sent with their settled indexes. The
    // list also holds the built-in projects, which is why the loop filters them.
    const Projects projects = co_await loadProjects();
    const auto client = m_services->firestore->projectClient;
    for (const Project& project : projects) {
        if (!isBuiltIn(project.id))
            co_await client->saveProject(project);
    }
}

QCoro::Task<std::optional<Project>> ProjectDatabase::fetchProject(QString id) const
{
    co_return co_await m_services->database->fetchProject(std::move(id));
}

QCoro::Task<QList<Project>> ProjectDatabase::fetchStoredProjects() const
{
    co_return co_await m_services->database->fetchProjects();
}

namespace {

// Tells RecordStore which value and record types belong together, which shared array shows them,
// and how a project is named, encoded and decoded for the cloud.
struct ProjectRecords {
    using Value = Project;
    using Record = SDProject;
    static constexpr auto writes = &CloudWrites::projects;
    static arch::Shared<ProjectDatabase::Projects> shared() { return SharedKey::allProjects(); }
    static QString collection() { return QStringLiteral("projects"); }
    static constexpr auto encode = &LiveProjectFirestoreClient::encode;
    static constexpr auto decode = &LiveProjectFirestoreClient::decode;
    static Project valueOf(const SDProject& record) { return record.toProject(); }
};

// Named where awaited: g++ 12 mishandles temporaries inside co_await.
using Records = RecordStore<ProjectRecords>;

// Wraps projects written by a step as the cloud writes of the same transaction; addProject and
// placeProject both return their result through it.
CloudWrites withProjects(QList<Project> projects)
{
    return Records::carrying(std::move(projects));
}

} // namespace

QCoro::Task<> ProjectDatabase::addProject(Project project) const
{
    if (isBuiltIn(project.id))
        co_return;
    // Named: g++ 12 mishandles a co_await inside a condition here.
    const std::optional<Project> stored = co_await m_services->database->fetchProject(project.id);
    if (stored) {
        co_await updateProject(std::move(project));
        co_return;
    }
    // Stored at its place among the area's projects, the others moved down
    // one, and their uploads, in one transaction: no two projects of an area
    // share an index.
    CloudStep step = [project](sql::Connection& c) {
        // Inserted before the area is read, so that the list to be ordered already contains the
        // new project.
        storeops::insert(c, SDProject(project));
        QList<Project> ofArea;
        using P = Predicate<SDProject>;
        for (const SDProject& row :
             storeops::select<SDProject>(c, {P::equals(&SDProject::areaID, project.areaID), true, {}}))
            ofArea.append(row.toProject());
        // The same list serves as the area left and the area entered, since a new project leaves
        // no other area. With A at 0 and B at 1, a new N with index 1 pushes B to 2; with index 9
        // it is clamped to 2 and A and B stay.
        const QList<Project> changed = placement::place(
            ofArea, ofArea, project.id, project.areaID, project.index, 0,
            [](const Project& p) { return p.areaID; }, [](Project& p, const QString& area) { p.areaID = area; });
        QList<Project> written;
        bool placed = false;
        for (Project moved : changed) {
            // Counts on the row being there: the list was read in this same transaction.
            auto record = storeops::selectById<SDProject>(c, moved.id);
            record->update(moved);
            // Set after update(), which overwrites the record from the value. The copy in `moved`
            // gets the same mark below, so that the upload and the shared array match the row.
            record->hadChanges = true;
            storeops::updateById(c, moved.id, *record);
            moved.hadChanges = true;
            placed = placed || moved.id == project.id;
            written.append(moved);
        }
        // A new project whose index already fits is not among the changed ones. It still has to be
        // uploaded and shown, so it is added here as it was inserted.
        if (!placed)
            written.prepend(project);
        return std::optional<CloudWrites>(withProjects(written));
    };
    // Runs on the finished writes. The new project is appended unless its id has meanwhile arrived
    // in the array; its moved neighbours replace their old values.
    auto shown = [id = project.id](const CloudWrites& writes) {
        SharedKey::allProjects().withLock([&](Projects& all) {
            for (const Project& other : writes.projects) {
                if (other.id == id)
                    all.appendIfAbsent(other);
                else
                    all.set(other);
            }
        });
    };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown));
}

QCoro::Task<> ProjectDatabase::updateProject(Project project, Project base) const
{
    if (isBuiltIn(project.id))
        co_return;
    const Records records(m_services->database, m_services->firestore);
    co_await records.update(std::move(project), std::move(base));
}

// Without a base the whole value goes to the store, which suits addProject when the id is already
// stored. Callers that read the project earlier, such as changeProjectArea and fetchProjects, pass
// that copy as base instead.
QCoro::Task<> ProjectDatabase::updateProject(Project project) const
{
    if (isBuiltIn(project.id))
        co_return;
    const Records records(m_services->database, m_services->firestore);
    co_await records.update(std::move(project));
}

QCoro::Task<bool> ProjectDatabase::placeProject(QString id, QString areaID, qint64 position) const
{
    if (isBuiltIn(id))
        co_return false;
    // Read, ordered and written in one job: nothing comes between.
    CloudStep step = [id, areaID, position](sql::Connection& c) -> std::optional<CloudWrites> {
        // Nothing at all means the project is not stored; an empty list means it was found but no
        // row had to change. Only the first makes the method return false.
        const auto placed = [&]() -> std::optional<QList<Project>> {
            const auto moving = storeops::selectById<SDProject>(c, id);
            if (!moving)
                return std::nullopt;
            // Reads the rows inside the transaction, not from `allProjects`, so the order is
            // computed from what is stored at this moment.
            auto ofArea = [&](const QString& area) {
                QList<Project> list;
                using P = Predicate<SDProject>;
                for (const SDProject& row : storeops::select<SDProject>(c, {P::equals(&SDProject::areaID, area), true, {}}))
                    list.append(row.toProject());
                return list;
            };
            // Example: X holds A, B, C at 0, 1, 2 and Y holds D at 0. Moving A to Y at position 5
            // clamps it to 1, B and C become 0 and 1, and D is not written. Within one area both
            // lists are the same, and moving C to 0 rewrites all three.
            const QList<Project> changed = placement::place(
                ofArea(moving->areaID), ofArea(areaID), id, areaID, position, 0,
                [](const Project& p) { return p.areaID; }, [](Project& p, const QString& area) { p.areaID = area; });
            QList<Project> written;
            for (Project project : changed) {
                auto record = storeops::selectById<SDProject>(c, project.id);
                record->update(project);
                record->hadChanges = true;
                storeops::updateById(c, project.id, *record);
                project.hadChanges = true;
                written.append(project);
            }
            return written;
        }();
        if (!placed)
            return std::nullopt;
        return withProjects(*placed);
    };
    // Read, ordered, written and their uploads in one transaction.
    auto shown = [](const CloudWrites& writes) {
        SharedKey::allProjects().withLock([&writes](Projects& all) {
            for (const Project& project : writes.projects)
                all.set(project);
        });
    };
    // The step's missing result comes back through writeAlong as an empty optional, which becomes
    // false here.
    co_return (co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown)))
        .has_value();
}

QCoro::Task<> ProjectDatabase::changeProjectArea(QString projectID, QString areaID) const
{
    if (isBuiltIn(projectID))
        co_return;
    try {
        // An unknown area ends the call before anything is written, so a project is not pointed at
        // an area that is not stored.
        if (!co_await m_services->database->fetchArea(areaID))
            co_return;
        std::optional<Project> project = co_await m_services->database->fetchProject(projectID);
        if (!project)
            co_return;
        // Copied before the edit, so that the area is the only difference and other fields changed
        // in the store since the read survive. The index stays as it was and may repeat one in the
        // new area until the next renumbering.
        const Project base = *project;
        project->areaID = areaID;
        co_await updateProject(std::move(*project), base);
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("Error changing project area"), error);
    }
}

QCoro::Task<QList<Project>> ProjectDatabase::fetchProjects(QString areaID) const
{
    const auto predicate = Predicate<SDProject>::equals(&SDProject::areaID, areaID);
    QList<Project> projects = co_await m_services->database->fetchProjects(predicate);
    // Stable, so projects with equal indexes keep the order in which they were fetched and the
    // renumbering does not swap them.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const Project& a, const Project& b) { return a.index < b.index; });
    // Indexes 0, 2, 2, 5 become 0, 1, 2, 3, and only the second and fourth projects are updated.
    // Each update is awaited on its own: an error ends the loop with the earlier ones done, and a
    // later call carries on from there.
    for (qsizetype position = 0; position < projects.size(); ++position) {
        if (projects[position].index == position)
            continue;
        const Project base = projects[position];
        projects[position].index = position;
        co_await updateProject(projects[position], base);
    }
    co_return projects;
}

QCoro::Task<> ProjectDatabase::renumberAllAreaProjects() const
{
    // Works on a copy of the shared areas, as the array may change while the loop waits. An area
    // not yet in `allAreas` is not renumbered.
    const auto areas = SharedKey::allAreas().value();
    for (const Area& area : areas)
        co_await fetchProjects(area.id);
}

QCoro::Task<> ProjectDatabase::saveProjectFromCloud(Project project) const
{
    QList<Project> one{std::move(project)}; // no braced list in co_await: g++ 12 miscompiles it
    co_await saveProjectsFromCloud(std::move(one));
}

QCoro::Task<> ProjectDatabase::saveProjectsFromCloud(QList<Project> projects) const
{
    // Built-in projects live in memory only, so a cloud record with one of their ids is dropped
    // before it can become a row.
    projects.removeIf([](const Project& project) { return isBuiltIn(project.id); });
    const Records records(m_services->database, m_services->firestore);
    co_await records.saveFromCloud(std::move(projects));
}

namespace {

// What one project deletion took out of the store.
struct RemovedProject {
    // The ids also name the tasks' pending notification requests, so they serve both the document
    // deletions and the reminders.
    QStringList tasks;
    QStringList sections;
};

} // namespace

QCoro::Task<> ProjectDatabase::deleteProject(QString id) const
{
    if (isBuiltIn(id))
        co_return;
    // The deletions and those of the documents in one transaction, children first.
    CloudStep step = [id](sql::Connection& c) {
        const RemovedProject removed = [&] {
            using SP = Predicate<SDProjectSection>;
            using TP = Predicate<SDTaskDo>;
            RemovedProject removed;
            // Read before anything is removed: the section ids are needed to find the tasks.
            const auto sections =
                storeops::select<SDProjectSection>(c, {SP::equals(&SDProjectSection::projectID, id), true, {}});
            QStringList places{id};
            for (const SDProjectSection& section : sections) {
                removed.sections.append(section.id);
                places.append(section.id);
            }
            // Its open tasks (in no section or in one of its sections) and
            // the finished ones that came from it.
            const QList<QString> finishedLists{Project::completedID, Project::deletedID};
            // A finished task counts only while it lies in the completed or deleted list. One that
            // came from this project but now sits open in another project's list is kept, unless
            // its section is one of these places.
            const auto tasks = TP::equals(&SDTaskDo::projectID, id) || TP::isIn(&SDTaskDo::sectionID, QList<QString>(places))
                || (TP::equals(&SDTaskDo::beforeDoneProjectID, id) && TP::isIn(&SDTaskDo::projectID, finishedLists));
            // The ids are collected before the removal with the same condition, so the list
            // matches the rows that go.
            for (const SDTaskDo& task : storeops::select<SDTaskDo>(c, {tasks, false, {}}))
                removed.tasks.append(task.id);
            storeops::remove<SDTaskDo>(c, tasks);
            storeops::remove<SDProjectSection>(c, SP::equals(&SDProjectSection::projectID, id));
            storeops::removeById<SDProject>(c, id);
            return removed;
        }();
        CloudWrites writes;
        writes.removedTasks = removed.tasks;
        writes.removedSections = removed.sections;
        // Added whether or not a row was found, so the cloud document is deleted even when the
        // project is already gone locally.
        writes.removedProjects.append(id);
        return std::optional<CloudWrites>(std::move(writes));
    };
    // Copied out so that the closure holds its own share of the manager and does not depend on
    // this object.
    const auto notifications = m_services->notifications;
    auto shown = [notifications, id](const CloudWrites& writes) {
        const RemovedProject removed{writes.removedTasks, writes.removedSections};
        // Tasks leave the shared arrays before their sections, and those before the project, so
        // the arrays do not show a task whose project has already gone.
        SharedKey::allTasks().withLock([&removed](arch::IdentifiedArray<TaskDo>& all) {
            for (const QString& task : removed.tasks)
                all.remove(task);
        });
        if (!removed.tasks.isEmpty())
            notifications->center->removePendingNotificationRequests(removed.tasks);
        SharedKey::allSections().withLock([&removed](SectionDatabase::Sections& all) {
            for (const QString& section : removed.sections)
                all.remove(section);
        });
        SharedKey::allProjects().withLock([&id](Projects& all) { all.remove(id); });
    };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown));
}

QCoro::Task<> ProjectDatabase::deleteAllLocalProjects() const
{
    const Records records(m_services->database, m_services->firestore);
    co_await records.deleteAllLocal();
}
