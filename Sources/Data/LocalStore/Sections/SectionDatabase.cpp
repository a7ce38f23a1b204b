#include "Data/LocalStore/Sections/SectionDatabase.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/Placement.h"
#include "Models/SharedKeys.h"

#include <QUuid>

using SDSchemaV1::SDProjectSection;

SectionManagerError::SectionManagerError(Case)
    : std::runtime_error("SectionManagerError.invalidProjectID"), m_case(Case::invalidProjectID)
{
}

SectionDatabase::Services SectionDatabase::Services::current(std::shared_ptr<ModelActorDatabase> database)
{
    return Services{std::move(database), arch::dependency<FirestoreClientProvider>()};
}

SectionDatabase::SectionDatabase(Services services) : m_services(std::make_shared<const Services>(std::move(services))) {}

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
    sections.prepend(noSection(projectID));
    co_return sections;
}

QCoro::Task<SectionDatabase::Sections> SectionDatabase::loadSections() const
{
    co_return Sections(co_await m_services->database->fetchSections());
}

QCoro::Task<> SectionDatabase::createSection(QString projectID) const
{
    const std::optional<Project> project = co_await m_services->database->fetchProject(projectID);
    if (!project)
        co_return;
    // Below the project's last section (the tasks in no section are 0), so no two share a place.
    const QList<ProjectSection> existing = co_await m_services->database->fetchSections(
        Predicate<SDProjectSection>::equals(&SDProjectSection::projectID, projectID));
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
    co_await m_services->database->addSection(section);
    SharedKey::allSections().withLock([&section](Sections& all) { all.appendIfAbsent(section); });
    co_await m_services->firestore->projectSectionClient->saveSection(section);
}

QCoro::Task<> SectionDatabase::addSection(ProjectSection section) const
{
    if (co_await m_services->database->fetchSection(section.id)) {
        co_await updateSection(std::move(section));
        co_return;
    }
    if (section.projectID != Project::inboxID && !co_await m_services->database->fetchProject(section.projectID))
        throw SectionManagerError(SectionManagerError::invalidProjectID);
    co_await m_services->database->addSection(section);
    SharedKey::allSections().withLock([&section](Sections& all) { all.appendIfAbsent(section); });
    co_await m_services->firestore->projectSectionClient->saveSection(std::move(section));
}

QCoro::Task<> SectionDatabase::updateSection(ProjectSection section) const
{
    co_await m_services->database->updateSection(section, true);
    SharedKey::allSections().withLock([&section](Sections& all) { all.set(section); });
    co_await m_services->firestore->projectSectionClient->saveSection(std::move(section));
}

QCoro::Task<bool> SectionDatabase::placeSection(QString id, QString projectID, qint64 position) const
{
    // Read, ordered and written in one job: nothing comes between.
    auto job = [id, projectID, position](sql::Connection& c) {
        return storeops::write(c, [&]() -> std::optional<QList<ProjectSection>> {
            const auto moving = storeops::selectById<SDProjectSection>(c, id);
            if (!moving)
                return std::nullopt;
            auto ofProject = [&](const QString& project) {
                QList<ProjectSection> list;
                using P = Predicate<SDProjectSection>;
                for (const SDProjectSection& row :
                     storeops::select<SDProjectSection>(c, {P::equals(&SDProjectSection::projectID, project), true, {}}))
                    list.append(row.toProjectSection());
                return list;
            };
            const QList<ProjectSection> changed = placement::place(
                ofProject(moving->projectID), ofProject(projectID), id, projectID, position, 0,
                [](const ProjectSection& s) { return s.projectID; },
                [](ProjectSection& s, const QString& project) { s.projectID = project; });
            QList<ProjectSection> written;
            for (ProjectSection section : changed) {
                auto record = storeops::selectById<SDProjectSection>(c, section.id);
                record->update(section);
                record->hadChanges = true;
                storeops::updateById(c, section.id, *record);
                section.hadChanges = true;
                written.append(section);
            }
            return written;
        });
    };
    using Written = std::optional<QList<ProjectSection>>;
    QFuture<Written> future = m_services->database->run<Written>(std::move(job));
    const Written written = co_await ModelActorDatabase::awaited(std::move(future));
    if (!written)
        co_return false;
    SharedKey::allSections().withLock([&written](Sections& all) {
        for (const ProjectSection& section : *written)
            all.set(section);
    });
    const auto client = m_services->firestore->projectSectionClient;
    for (const ProjectSection& section : *written)
        co_await client->saveSection(section);
    co_return true;
}

QCoro::Task<> SectionDatabase::deleteSection(QString id) const
{
    co_await m_services->database->deleteSection(id);
    SharedKey::allSections().withLock([&id](Sections& all) { all.remove(id); });
    co_await m_services->firestore->projectSectionClient->deleteSection(std::move(id));
}

QCoro::Task<> SectionDatabase::saveSectionFromCloud(ProjectSection section) const
{
    QList<ProjectSection> one{std::move(section)}; // no braced list in co_await: g++ 12 miscompiles it
    co_await saveSectionsFromCloud(std::move(one));
}

QCoro::Task<> SectionDatabase::saveSectionsFromCloud(QList<ProjectSection> sections) const
{
    if (sections.isEmpty())
        co_return;
    // The look-ups and the writes are one job: two deliveries of one new
    // section must not both insert it.
    auto job = [sections](sql::Connection& c) {
        storeops::write(c, [&] {
            for (const ProjectSection& section : sections)
                storeops::upsert<SDProjectSection>(c, section, false);
        });
    };
    co_await m_services->database->run<void>(std::move(job));
    SharedKey::allSections().withLock([&sections](Sections& all) {
        for (const ProjectSection& section : sections)
            all.set(section);
    });
}

QCoro::Task<> SectionDatabase::deleteAllLocalSections() const
{
    co_await m_services->database->removeAll<SDProjectSection>();
    SharedKey::allSections().withLock([](Sections& all) { all = Sections(); });
}

QCoro::Task<> SectionDatabase::uploadSections() const
{
    const Sections sections = co_await loadSections();
    const auto client = m_services->firestore->projectSectionClient;
    for (const ProjectSection& section : sections)
        co_await client->saveSection(section);
}
