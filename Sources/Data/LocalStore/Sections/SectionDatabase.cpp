/*
 * Reads and changes the sections of projects, locally and in the cloud. Plain reads go straight to
 * the database. An insert, move or delete is built as two functions handed to writeAlong: a step
 * that changes rows and returns the cloud writes that go with them, and one that brings the shared
 * section list in line. Updates, saves from the cloud and the local wipe go through RecordStore,
 * set up by the traits below. An add first looks for a stored section and for its project, then
 * becomes an update or an insert.
 */
#include "Data/LocalStore/Sections/SectionDatabase.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/WaitingFields.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/Placement.h"
#include "Data/LocalStore/Stores/RecordStore.h"
#include "Models/SharedKeys.h"

#include <QUuid>

using SDSchemaV1::SDProjectSection;

SectionManagerError::SectionManagerError(Case)
    : std::runtime_error("SectionManagerError.invalidProjectID"), m_case(Case::invalidProjectID)
{
}

// The database is the caller's; the cloud client is looked up through arch::dependency at the
// moment of the call.
SectionDatabase::Services SectionDatabase::Services::current(std::shared_ptr<ModelActorDatabase> database)
{
    return Services{std::move(database), arch::dependency<FirestoreClientProvider>()};
}

SectionDatabase::SectionDatabase(Services services) : m_services(std::make_shared<const Services>(std::move(services))) {}

// A placeholder built in memory, not read from a row. Its id is the project's own id, so the
// placeholders of two projects differ, and its index 0 lies before the places createSection gives
// out, which start at 1.
ProjectSection SectionDatabase::noSection(const QString& projectID)
{
    return ProjectSection(ProjectSection::Arguments{.userID = QString(),
                                                    .color = QString(),
                                                    .hadChanges = true,
                                                    .id = projectID,
                                                    .index = 0,
                                                    .isEncrypted = false,
                                                    .projectID = projectID,
                                                    .title = QStringLiteral("No Section")});
}

QCoro::Task<std::optional<ProjectSection>> SectionDatabase::fetchSection(QString id) const
{
    co_return co_await m_services->database->fetchSection(std::move(id));
}

QCoro::Task<QList<ProjectSection>> SectionDatabase::fetchSections(QString projectID) const
{
    const auto predicate = Predicate<SDProjectSection>::equals(&SDProjectSection::projectID, projectID);
    QList<ProjectSection> sections = co_await m_services->database->fetchSections(predicate);
    // Put in front after the query, so the result is never empty: a project without stored
    // sections gives a list of one.
    sections.prepend(noSection(projectID));
    co_return sections;
}

// Unlike fetchSections, this covers all projects and adds no placeholder.
QCoro::Task<SectionDatabase::Sections> SectionDatabase::loadSections() const
{
    co_return Sections(co_await m_services->database->fetchSections());
}

QCoro::Task<> SectionDatabase::createSection(QString projectID) const
{
    const std::optional<Project> project = co_await m_services->database->fetchProject(projectID);
    // Without a stored project there is no color to take over, so the call ends quietly and writes
    // nothing.
    if (!project)
        co_return;
    // Below the project's last section (the tasks in no section are 0), so no two share a place.
    const QList<ProjectSection> existing = co_await m_services->database->fetchSections(
        Predicate<SDProjectSection>::equals(&SDProjectSection::projectID, projectID));
    // Starts from the count and rises to the highest index in use. Indexes 1, 2 and 7 give 7, so
    // the new section gets 8; three sections all at 0 give 3, so it gets 4; an empty project gives
    // 1.
    qint64 last = existing.size();
    for (const ProjectSection& other : existing)
        last = std::max(last, other.index);
    const ProjectSection section(ProjectSection::Arguments{.userID = QString(),
                                                           .color = project->color,
                                                           .hadChanges = true,
                                                           .id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                           .index = last + 1,
                                                           .isEncrypted = false,
                                                           .projectID = projectID,
                                                           .title = QString()});
    co_await insertAlong(section);
}

QCoro::Task<> SectionDatabase::addSection(ProjectSection section) const
{
    // Named results: g++ 12 mishandles a co_await inside a condition here.
    const std::optional<ProjectSection> stored = co_await m_services->database->fetchSection(section.id);
    // An id already stored becomes an update, which keeps the insert below from meeting its own
    // row. This path returns before the project is checked.
    if (stored) {
        co_await updateSection(std::move(section));
        co_return;
    }
    // The inbox counts as known without a lookup; another project must have a stored row, or the
    // add throws before anything is written.
    bool known = section.projectID == Project::inboxID;
    if (!known) {
        const std::optional<Project> project = co_await m_services->database->fetchProject(section.projectID);
        known = project.has_value();
    }
    if (!known)
        throw SectionManagerError(SectionManagerError::invalidProjectID);
    co_await insertAlong(std::move(section));
}

namespace {

// What RecordStore needs to work with sections: the value and record types, the list in
// CloudWrites that carries them, the shared list that shows them, and their cloud collection with
// its coding.
struct SectionRecords {
    using Value = ProjectSection;
    using Record = SDProjectSection;
    static constexpr auto writes = &CloudWrites::sections;
    static arch::Shared<SectionDatabase::Sections> shared() { return SharedKey::allSections(); }
    static QString collection() { return QStringLiteral("projectSections"); }
    static constexpr auto encode = &LiveProjectSectionFirestoreClient::encode;
    static constexpr auto decode = &LiveProjectSectionFirestoreClient::decode;
    static ProjectSection valueOf(const SDProjectSection& record) { return record.toProjectSection(); }
};

// Named where awaited: g++ 12 mishandles temporaries inside co_await.
using Records = RecordStore<SectionRecords>;

CloudWrites withSections(QList<ProjectSection> sections)
{
    return Records::carrying(std::move(sections));
}

} // namespace

QCoro::Task<> SectionDatabase::insertAlong(ProjectSection section) const
{
    // The insert and its upload in one transaction.
    CloudStep step = [section](sql::Connection& c) {
        // The record is built from the same section that goes into the cloud writes, so row and
        // upload start from equal values.
        storeops::insert(c, SDProjectSection(section));
        return std::optional<CloudWrites>(withSections({section}));
    };
    auto shown = [section](const CloudWrites&) {
        // appendIfAbsent leaves a section that is already in the shared list alone instead of
        // showing it twice.
        SharedKey::allSections().withLock([&section](Sections& all) { all.appendIfAbsent(section); });
    };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown));
}

QCoro::Task<> SectionDatabase::updateSection(ProjectSection section, ProjectSection base) const
{
    const Records records(m_services->database, m_services->firestore);
    co_await records.update(std::move(section), std::move(base));
}

QCoro::Task<> SectionDatabase::updateSection(ProjectSection section) const
{
    const Records records(m_services->database, m_services->firestore);
    co_await records.update(std::move(section));
}

// Moves a section within its project or into another one. The result tells whether writeAlong came
// back with writes; the step yields none when the id has no row.
QCoro::Task<bool> SectionDatabase::placeSection(QString id, QString projectID, qint64 position) const
{
    // Read, ordered and written in one job: nothing comes between.
    CloudStep step = [id, projectID, position](sql::Connection& c) -> std::optional<CloudWrites> {
        // Run on the spot to keep two outcomes apart: nullopt when the section does not exist, and
        // an empty list when it exists but no section had to change.
        const auto placed = [&]() -> std::optional<QList<ProjectSection>> {
            const auto moving = storeops::selectById<SDProjectSection>(c, id);
            if (!moving)
                return std::nullopt;
            auto ofProject = [&](const QString& project) {
                QList<ProjectSection> list;
                using P = Predicate<SDProjectSection>;
                // Sorted by index and without a limit, so the placement sees the project's whole
                // order.
                for (const SDProjectSection& row :
                     storeops::select<SDProjectSection>(c, {P::equals(&SDProjectSection::projectID, project), true, {}}))
                    list.append(row.toProjectSection());
                return list;
            };
            // Gets the old project's list and the new one's; for a move inside one project both
            // hold the same rows. The two small functions let the placement read and set a
            // section's project. Just the sections it returns are written below.
            const QList<ProjectSection> changed = placement::place(
                ofProject(moving->projectID), ofProject(projectID), id, projectID, position, 0,
                [](const ProjectSection& s) { return s.projectID; },
                [](ProjectSection& s, const QString& project) { s.projectID = project; });
            QList<ProjectSection> written;
            for (ProjectSection section : changed) {
                // The stored record is read again and updated, rather than built anew from the
                // value, so the write starts from what the row holds now.
                auto record = storeops::selectById<SDProjectSection>(c, section.id);
                record->update(section);
                record->hadChanges = true;
                storeops::updateById(c, section.id, *record);
                // Set on the value as well as on the record, because the value is what goes on to
                // the cloud writes and the shared list.
                section.hadChanges = true;
                written.append(section);
            }
            return written;
        }();
        if (!placed)
            return std::nullopt;
        return withSections(*placed);
    };
    // Read, ordered, written and their uploads in one transaction.
    auto shown = [](const CloudWrites& writes) {
        SharedKey::allSections().withLock([&writes](Sections& all) {
            // Takes the sections from the writes themselves, so the shared list receives the
            // indexes and projects that the step worked out, neighbours that shifted included.
            for (const ProjectSection& section : writes.sections)
                all.set(section);
        });
    };
    co_return (co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown)))
        .has_value();
}

QCoro::Task<> SectionDatabase::deleteSection(QString id) const
{
    CloudStep step = [id](sql::Connection& c) {
        if (const auto record = storeops::selectById<SDProjectSection>(c, id))
            storeops::removeById<SDProjectSection>(c, id);
        CloudWrites writes;
        // Added whether or not a local row was found, so the removal is still passed on to the
        // cloud for a section this store does not hold.
        writes.removedSections.append(id);
        return std::optional<CloudWrites>(std::move(writes));
    };
    auto shown = [id](const CloudWrites&) {
        SharedKey::allSections().withLock([&id](Sections& all) { all.remove(id); });
    };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown));
}

QCoro::Task<> SectionDatabase::saveSectionFromCloud(ProjectSection section) const
{
    QList<ProjectSection> one{std::move(section)}; // no braced list in co_await: g++ 12 miscompiles it
    co_await saveSectionsFromCloud(std::move(one));
}

QCoro::Task<> SectionDatabase::saveSectionsFromCloud(QList<ProjectSection> sections) const
{
    const Records records(m_services->database, m_services->firestore);
    co_await records.saveFromCloud(std::move(sections));
}

QCoro::Task<> SectionDatabase::deleteAllLocalSections() const
{
    const Records records(m_services->database, m_services->firestore);
    co_await records.deleteAllLocal();
}

QCoro::Task<> SectionDatabase::uploadSections() const
{
    // Comes from loadSections, so the "No Section" placeholders are not among what is uploaded.
    // The sections are sent one at a time, each awaited before the next; an exception from one
    // ends the loop and leaves the later ones unsent.
    const Sections sections = co_await loadSections();
    const auto client = m_services->firestore->projectSectionClient;
    for (const ProjectSection& section : sections)
        co_await client->saveSection(section);
}
