#pragma once

#include "Data/Cloud/LiveCollectionClient.h"

// Projects in "projects": colour, icon, notes and title encrypted with the
// recovery code. The built-in projects never reach the collection; a project
// that does not decrypt is fetched as stored.
class LiveProjectFirestoreClient final : public ProjectFirestoreClient, public LiveCollection<ProjectDocuments> {
public:
    using LiveCollection::LiveCollection;

    QCoro::Task<> saveProject(Project project) override { return save(std::move(project)); }
    QCoro::Task<> deleteProject(QString id) override { return remove(std::move(id)); }
    QCoro::Task<QList<Project>> fetchProjects() override { return fetch(); }
    void fetchApplied() override { applied(); }
    Registration addListener(ChangeHandler<Project> handler) override { return listen(std::move(handler)); }
};
