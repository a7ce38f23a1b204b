#pragma once

#include "Data/Cloud/LiveDocuments.h"

// Areas in "areas": colour, icon and title encrypted with the recovery code,
// the owner in "userID". Nothing happens while `cloudSync` is off; the
// in-memory "noArea" entry is never written. Messages name ids only.
class LiveAreaFirestoreClient final : public AreaFirestoreClient {
public:
    explicit LiveAreaFirestoreClient(LiveDocuments documents);

    QCoro::Task<> saveArea(Area area) override;
    QCoro::Task<> deleteArea(QString id) override;
    QCoro::Task<QList<Area>> fetchAreas() override;
    void fetchApplied() override { m_pulled.applied(); }
    Registration addListener(ChangeHandler<Area> handler) override;

    static cloud::FieldMap encode(const Area& area);
    static Area decode(const cloud::FieldMap& fields);
    const LiveDocuments& documents() const { return m_documents; }

private:
    LiveDocuments m_documents;
    PulledReads m_pulled;
};
