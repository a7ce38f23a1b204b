#pragma once

#include "Data/Cloud/LiveCollectionClient.h"

// Areas in "areas": colour, icon and title encrypted with the recovery code.
// The in-memory "noArea" entry is never written; a record that does not
// decrypt fails the fetch.
class LiveAreaFirestoreClient final : public AreaFirestoreClient, public LiveCollection<AreaDocuments> {
public:
    using LiveCollection::LiveCollection;

    QCoro::Task<> saveArea(Area area) override { return save(std::move(area)); }
    QCoro::Task<> deleteArea(QString id) override { return remove(std::move(id)); }
    QCoro::Task<QList<Area>> fetchAreas() override { return fetch(); }
    void fetchApplied() override { applied(); }
    Registration addListener(ChangeHandler<Area> handler) override { return listen(std::move(handler)); }
};
