#include "Support/Cloud/RecordingCloud.h"

namespace TestSupport {

RecordingCloud::RecordingCloud()
    : client(std::make_shared<FirestoreClient>(std::make_shared<RecordingTaskFirestoreClient>(),
                                               std::make_shared<RecordingPetStoreFirestoreClient>(),
                                               std::make_shared<RecordingUserFirestoreClient>()))
{
    task = RecordingTaskFirestoreClient::of(*client);
    petStore = RecordingPetStoreFirestoreClient::of(*client);
    user = RecordingUserFirestoreClient::of(*client);
    const auto held = client;
    m_values = arch::derivedDependencies([held](arch::DependencyValues& values) { values.set<FirestoreClientProvider>(held); });
    m_scope = std::make_unique<arch::DependencyScope>(m_values);
}

RecordingCloud::~RecordingCloud() = default;

} // namespace TestSupport
