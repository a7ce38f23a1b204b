#pragma once

#include "Data/Cloud/LiveDocuments.h"

// Projects in "projects": colour, icon, notes and title encrypted with the
// recovery code, the owner in "userID". Nothing happens while `cloudSync` is
// off; the built-in projects never reach the collection. Messages name ids only.
class LiveProjectFirestoreClient final : public ProjectFirestoreClient {
public:
    explicit LiveProjectFirestoreClient(LiveDocuments documents);

    QCoro::Task<> saveProject(Project project) override;
    QCoro::Task<> deleteProject(QString id) override;
    QCoro::Task<QList<Project>> fetchProjects() override;
    void fetchApplied() override { m_pulled.applied(); }
    Registration addListener(ChangeHandler<Project> handler) override;

    static cloud::FieldMap encode(const Project& project);
    static Project decode(const cloud::FieldMap& fields);
    const LiveDocuments& documents() const { return m_documents; }

private:
    LiveDocuments m_documents;
    PulledReads m_pulled;
};
