/*
 * Keeps areas in step across the local store, the shared allAreas list and the cloud. Adding,
 * placing and deleting each build a step, which changes the store and returns the CloudWrites that
 * go with it, and a callback that brings allAreas up to date; writeAlong receives both. Updates
 * and arrivals from the cloud go to RecordStore, which learns about areas from AreaRecords. The
 * noAreaID entry is caught before the store paths, and loading numbers the remaining areas from 1
 * and puts that entry in front.
 */
#include "Data/LocalStore/Areas/AreaDatabase.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/WaitingFields.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/Placement.h"
#include "Data/LocalStore/Stores/RecordStore.h"
#include "Models/SharedKeys.h"
#include "VelCore/DesignSystem/Color.h"

#include <algorithm>

using SDSchemaV1::SDArea;
using SDSchemaV1::SDProject;

AreaDatabase::Services AreaDatabase::Services::current(std::shared_ptr<ModelActorDatabase> database)
{
    // Made before the return, because database is moved from there; the projects and the areas are
    // given the same database.
    ProjectDatabase projects(ProjectDatabase::Services::current(database));
    return Services{std::move(database), arch::dependency<FirestoreClientProvider>(), std::move(projects)};
}

AreaDatabase::AreaDatabase(Services services) : m_services(std::make_shared<const Services>(std::move(services))) {}

// Index 0 puts the entry ahead of the stored areas, whose numbers start at 1. It is built anew on
// each call, so a change made to the entry in allAreas does not show in it.
Area AreaDatabase::noArea()
{
    Area area(Area::Arguments{.color = Color::standardBlue().toHexString(),
                              .userID = QString(),
                              .icon = QStringLiteral("square.on.square.intersection.dashed"),
                              .id = noAreaID,
                              .index = 0,
                              .isExpanded = true,
                              .isEncrypted = false,
                              .title = QStringLiteral("No Area")});
    area.hadChanges = true;
    return area;
}

QCoro::Task<AreaDatabase::Areas> AreaDatabase::loadAreas(bool uploadChanges) const
{
    const QList<Area> fetched = co_await m_services->database->fetchAreas();
    QList<Area> renumbered;
    QList<Area> changed;
    QList<Area> read;
    bool storedNoArea = false;
    qint64 counter = 1;
    for (const Area& area : fetched) {
        if (area.id == noAreaID) {
            storedNoArea = true;
            continue;
        }
        Area copy = area;
        // The counter passes over noAreaID, so that record leaves no gap. Fetched indexes 1, 3, 4
        // meet the counts 1, 2, 3: the first area is left alone, the other two are renumbered and
        // written.
        if (copy.index != counter) {
            copy.index = counter;
            copy.hadChanges = true;
            changed.append(copy);
            // Holds the area as fetched, at the same position as its renumbered copy in changed;
            // the job below pairs the two by index, so both lists must grow together.
            read.append(area);
        }
        renumbered.append(copy);
        ++counter;
    }
    // Only what changed is written: the renumbered areas (their index, onto
    // the rows as stored then) and the dropped "noArea", in one transaction.
    if (storedNoArea || !changed.isEmpty()) {
        auto job = [changed, read, storedNoArea](sql::Connection& c) {
            return storeops::write(c, [&] {
                if (storedNoArea)
                    storeops::removeById<SDArea>(c, noAreaID);
                QList<Area> written;
                for (qsizetype i = 0; i < changed.size(); ++i) {
                    // An area for which no record comes back is left out of written, and so is
                    // neither set in allAreas nor uploaded below.
                    if (const auto record = storeops::updateChanges<SDArea>(c, read[i], changed[i], true)) {
                        Area area = record->toArea();
                        area.hadChanges = true;
                        written.append(std::move(area));
                    }
                }
                return written;
            });
        };
        changed = co_await ModelActorDatabase::awaited(m_services->database->run<QList<Area>>(std::move(job)));
        // From here changed holds the areas as the write left them, which may be newer than the
        // fetched copies, so they replace the listed ones of the same id. It is empty when only
        // the noAreaID record was dropped.
        for (const Area& area : std::as_const(changed))
            for (Area& listed : renumbered)
                if (listed.id == area.id)
                    listed = area;
        // Only the renumbered areas are set here; the full list goes back to the caller.
        SharedKey::allAreas().withLock([&changed](Areas& all) {
            for (const Area& area : changed)
                all.set(area);
        });
    }
    if (uploadChanges) {
        const auto client = m_services->firestore->areaClient;
        for (const Area& area : changed) {
            // The try stands inside the loop, so that one area that fails does not keep the
            // following ones from being sent.
            try {
                co_await client->saveArea(area);
            } catch (const std::exception& error) {
                // The local load must not fail for the cloud; the area stays marked changed.
                printFailure(QStringLiteral("Error uploading area"), error);
            }
        }
    }

    Areas list(renumbered);
    list.sort([](const Area& a, const Area& b) { return a.index < b.index; });
    // Inserted after the sort, so that it comes first whatever indexes were read back.
    list.insert(0, noArea());
    for (const Area& area : list)
        printLine(QStringLiteral("Area: %1, index: %2").arg(area.id).arg(area.index));
    co_return list;
}

QCoro::Task<> AreaDatabase::uploadAreas() const
{
    // Loading first lets the areas go out with the numbers the load has just settled.
    const Areas areas = co_await loadAreas();
    const auto client = m_services->firestore->areaClient;
    for (const Area& area : areas) {
        if (area.id != noAreaID)
            co_await client->saveArea(area);
    }
}

namespace {

// Describes areas to RecordStore at compile time: which types to convert between, which list of
// CloudWrites carries them, and which shared list and collection belong to them.
struct AreaRecords {
    using Value = Area;
    using Record = SDArea;
    static constexpr auto writes = &CloudWrites::areas;
    static arch::Shared<AreaDatabase::Areas> shared() { return SharedKey::allAreas(); }
    static QString collection() { return QStringLiteral("areas"); }
    static constexpr auto encode = &LiveAreaFirestoreClient::encode;
    static constexpr auto decode = &LiveAreaFirestoreClient::decode;
    static Area valueOf(const SDArea& record) { return record.toArea(); }
};

// Named where awaited: g++ 12 mishandles temporaries inside co_await.
using Records = RecordStore<AreaRecords>;

// Wraps areas as the writes a step returns; the callback of placeArea reads them back from the
// areas member.
CloudWrites withAreas(QList<Area> areas)
{
    return Records::carrying(std::move(areas));
}

} // namespace

QCoro::Task<> AreaDatabase::addArea(Area area) const
{
    if (area.id == noAreaID) {
        SharedKey::allAreas().withLock([&area](Areas& all) { all.appendIfAbsent(area); });
        co_return;
    }
    // Named: g++ 12 mishandles a co_await inside a condition here.
    const std::optional<Area> stored = co_await m_services->database->fetchArea(area.id);
    if (stored) {
        co_await updateArea(std::move(area));
        co_return;
    }
    // The insert and its upload in one transaction.
    CloudStep step = [area](sql::Connection& c) {
        storeops::insert(c, SDArea(area));
        return std::optional<CloudWrites>(withAreas({area}));
    };
    auto shown = [area](const CloudWrites&) {
        SharedKey::allAreas().withLock([&area](Areas& all) { all.appendIfAbsent(area); });
    };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown));
}

QCoro::Task<> AreaDatabase::updateArea(Area area, Area base) const
{
    if (area.id == noAreaID) {
        // The entry has no stored row to merge a change onto, so base is dropped and the whole
        // entry is set in the shared list.
        co_await updateArea(std::move(area));
        co_return;
    }
    const Records records(m_services->database, m_services->firestore);
    co_await records.update(std::move(area), std::move(base));
}

QCoro::Task<> AreaDatabase::updateArea(Area area) const
{
    // Collapsing the No Area entry changes only the shared list.
    if (area.id == noAreaID) {
        SharedKey::allAreas().withLock([&area](Areas& all) { all.set(area); });
        co_return;
    }
    const Records records(m_services->database, m_services->firestore);
    co_await records.update(std::move(area));
}

QCoro::Task<bool> AreaDatabase::placeArea(QString id, qint64 position) const
{
    // Read, ordered and written in one job: nothing comes between.
    CloudStep step = [id, position](sql::Connection& c) -> std::optional<CloudWrites> {
        // Called on the spot to tell two outcomes apart: nullopt when the id is not stored, which
        // ends the step without writes, and an empty list when no index had to change, which still
        // gives a CloudWrites.
        const auto placed = [&]() -> std::optional<QList<Area>> {
            QList<Area> areas;
            for (const SDArea& row : storeops::select<SDArea>(c, {std::nullopt, true, {}}))
                if (row.id != noAreaID)
                    areas.append(row.toArea());
            const QString group; // all areas are one list
            // With A, B, C numbered 1, 2, 3, placing C at position 1 gives A 1, C 2, B 3, so C and
            // B come back as changed. The last function does nothing, as an area has no group to
            // be moved to.
            const QList<Area> changed = placement::place(
                areas, QList<Area>(), id, group, position, 1, [](const Area&) { return QString(); },
                [](Area&, const QString&) {});
            // Checked against the rows read in this same job, before the first write.
            if (std::none_of(areas.cbegin(), areas.cend(), [&](const Area& a) { return a.id == id; }))
                return std::nullopt;
            QList<Area> written;
            for (Area area : changed) {
                // The record is used without a check because its row was read earlier in this same
                // job; the loop must not be moved out of it.
                auto record = storeops::selectById<SDArea>(c, area.id);
                record->update(area);
                record->hadChanges = true;
                storeops::updateById(c, area.id, *record);
                // The row and the value are both marked, since the value is what goes into
                // allAreas and the cloud writes.
                area.hadChanges = true;
                written.append(area);
            }
            return written;
        }();
        if (!placed)
            return std::nullopt;
        return withAreas(*placed);
    };
    // Read, ordered, written and their uploads in one transaction.
    auto shown = [](const CloudWrites& writes) {
        // The areas come from the writes and not from a capture, because their new indexes are
        // known only once the step has run.
        SharedKey::allAreas().withLock([&writes](Areas& all) {
            for (const Area& area : writes.areas)
                all.set(area);
        });
    };
    co_return (co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown)))
        .has_value();
}

QCoro::Task<> AreaDatabase::deleteArea(QString id) const
{
    if (id == noAreaID)
        co_return;
    // The projects first: a failure part-way leaves the area, with what is
    // left of its projects, to be deleted again.
    const auto predicate = Predicate<SDProject>::equals(&SDProject::areaID, id);
    const QList<Project> projects = co_await m_services->database->fetchProjects(predicate);
    for (const Project& project : projects)
        co_await m_services->projects.deleteProject(project.id);
    CloudStep step = [id](sql::Connection& c) {
        // Whether a row was removed is not looked at: the id is handed on for the cloud even when
        // the store had no such area.
        storeops::removeById<SDArea>(c, id);
        CloudWrites writes;
        writes.removedAreas.append(id);
        return std::optional<CloudWrites>(std::move(writes));
    };
    auto shown = [id](const CloudWrites&) { SharedKey::allAreas().withLock([&id](Areas& all) { all.remove(id); }); };
    co_await m_services->firestore->writeAlong(m_services->database, std::move(step), std::move(shown));
}

QCoro::Task<> AreaDatabase::saveAreaFromCloud(Area area) const
{
    // The No Area entry must not get a stored row, so an area arriving under its id is ignored.
    if (area.id == noAreaID)
        co_return;
    QList<Area> one{std::move(area)}; // no braced list in co_await: g++ 12 miscompiles it
    const Records records(m_services->database, m_services->firestore);
    co_await records.saveFromCloud(std::move(one));
}

QCoro::Task<> AreaDatabase::deleteAllLocalAreas() const
{
    const Records records(m_services->database, m_services->firestore);
    co_await records.deleteAllLocal();
}

QCoro::Task<std::optional<Area>> AreaDatabase::fetchArea(QString id) const
{
    // Asks the store alone; an entry held only in allAreas is not looked up there.
    co_return co_await m_services->database->fetchArea(std::move(id));
}
