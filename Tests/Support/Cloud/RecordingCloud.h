#pragma once

#include "Support/Cloud/RecordingDocuments.h"
#include "Support/Cloud/RecordingTaskFirestoreClient.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"

#include <memory>

namespace TestSupport {

// Installs a `firestoreClient` over the recording clients for as long as it
// lives (declare it before anything that reads the dependency).
class RecordingCloud {
public:
    RecordingCloud();
    ~RecordingCloud();

    std::shared_ptr<FirestoreClient> client;
    RecordingTaskFirestoreClient* task = nullptr;
    // Every other collection.
    RecordingDocuments* documents = nullptr;

    // The pet stores and user records saved without error, in order.
    QList<PetStore> petStoresSaved() const;
    QList<UserInfo> usersSaved() const;

private:
    arch::DependencyValues m_values;
    std::unique_ptr<arch::DependencyScope> m_scope;
};

} // namespace TestSupport
