#pragma once

#include "Data/Cloud/LiveCollectionClient.h"

// Sections in "projectSections": colour and title encrypted with the recovery
// code; a section that does not decrypt fails the fetch.
class LiveProjectSectionFirestoreClient final : public ProjectSectionFirestoreClient,
                                                 public LiveCollection<SectionDocuments> {
public:
    using LiveCollection::LiveCollection;

    QCoro::Task<> saveSection(ProjectSection section) override { return save(std::move(section)); }
    QCoro::Task<> deleteSection(QString id) override { return remove(std::move(id)); }
    QCoro::Task<QList<ProjectSection>> fetchSections() override { return fetch(); }
    void fetchApplied() override { applied(); }
    Registration addListener(ChangeHandler<ProjectSection> handler) override { return listen(std::move(handler)); }
};
