#pragma once

#include "Support/Cloud/RecordingAccountFirestoreClients.h"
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
    RecordingPetStoreFirestoreClient* petStore = nullptr;
    RecordingUserFirestoreClient* user = nullptr;

private:
    arch::DependencyValues m_values;
    std::unique_ptr<arch::DependencyScope> m_scope;
};

} // namespace TestSupport
