#pragma once

#include "Data/Cloud/LiveDocuments.h"

// Sections in "projectSections": colour and title encrypted with the recovery
// code, the owner in "userID". Nothing happens while `cloudSync` is off.
// Messages name ids only.
class LiveProjectSectionFirestoreClient final : public ProjectSectionFirestoreClient {
public:
    explicit LiveProjectSectionFirestoreClient(LiveDocuments documents);

    QCoro::Task<> saveSection(ProjectSection section) override;
    QCoro::Task<> deleteSection(QString id) override;
    QCoro::Task<QList<ProjectSection>> fetchSections() override;
    void fetchApplied() override { m_pulled.applied(); }
    Registration addListener(ChangeHandler<ProjectSection> handler) override;

    static cloud::FieldMap encode(const ProjectSection& section);
    static ProjectSection decode(const cloud::FieldMap& fields);
    const LiveDocuments& documents() const { return m_documents; }

private:
    LiveDocuments m_documents;
    PulledReads m_pulled;
};
