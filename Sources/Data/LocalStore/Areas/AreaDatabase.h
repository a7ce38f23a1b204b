#pragma once

#include "Data/LocalStore/Projects/ProjectDatabase.h"

#include "Arch/IdentifiedArray.h"
#include "Models/BuiltInRecords.h"
#include "VelCore/Models/Area.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

class FirestoreClient;
class ModelActorDatabase;

// The user's areas in the local store, the shared `allAreas` and the area
// documents in the cloud. Loads begin with the No Area entry ("noArea"), which
// groups the projects of no area and lives in memory only: it is never stored
// nor sent. Each change reaches the local store first, then `allAreas`, then
// the cloud. Copies share their services.
class AreaDatabase {
public:
    using Areas = arch::IdentifiedArray<Area>;

    struct Services {
        std::shared_ptr<ModelActorDatabase> database;
        std::shared_ptr<FirestoreClient> firestore;
        ProjectDatabase projects;

        static Services current(std::shared_ptr<ModelActorDatabase> database);
    };

    explicit AreaDatabase(Services services);

    // Numbers the stored areas 1, 2, 3, ... in their order, storing (and,
    // with `uploadChanges`, sending) only those whose index changes, drops a
    // stored "noArea" record, and gives the No Area entry followed by them. A
    // failed upload is printed and does not stop the load.
    QCoro::Task<Areas> loadAreas(bool uploadChanges = true) const;
    // Loads, then sends every stored area; the first error ends it.
    QCoro::Task<> uploadAreas() const;
    // Stores a new area (a stored id is updated instead), appends it, sends it.
    QCoro::Task<> addArea(Area area) const;
    // Writes the stored area (marked changed), sets it in `allAreas`, sends it.
    QCoro::Task<> updateArea(Area area) const;
    // The same for a change made to `base`, a copy read earlier: only the
    // fields in which `area` differs from it are written, onto the area as
    // stored now, so that whatever reached the store since stays.
    QCoro::Task<> updateArea(Area area, Area base) const;
    // Puts the area at `position` (0 first, clamped to the end) among the
    // other stored areas; they come out numbered 1, 2, 3, ... in their stored
    // order (0 is the No Area entry's), every area whose index changes is
    // written in one transaction, then set in `allAreas`, then sent. False
    // when the area is not stored.
    QCoro::Task<bool> placeArea(QString id, qint64 position) const;
    // Deletes the area's projects (with what each takes along), then the area
    // and its entry, then its document.
    QCoro::Task<> deleteArea(QString id) const;
    // An area from the cloud: written (marked in step) or inserted, and set
    // in `allAreas`; nothing is sent.
    QCoro::Task<> saveAreaFromCloud(Area area) const;
    // Deletes every stored area and empties `allAreas`; the cloud keeps its documents.
    QCoro::Task<> deleteAllLocalAreas() const;
    QCoro::Task<std::optional<Area>> fetchArea(QString id) const;

    static inline const QString& noAreaID = builtin::noAreaID;
    static Area noArea();

    const Services& services() const { return *m_services; }

private:
    std::shared_ptr<const Services> m_services;
};
