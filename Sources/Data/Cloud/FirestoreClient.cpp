#include "Data/Cloud/FirestoreClient.h"

#include "Data/Cloud/RecordingTaskFirestoreClient.h"

FirestoreClientProvider::Value FirestoreClientProvider::liveValue()
{
    return std::make_shared<FirestoreClient>(std::make_shared<OfflineTaskFirestoreClient>());
}

FirestoreClientProvider::Value FirestoreClientProvider::testValue()
{
    return std::make_shared<FirestoreClient>(std::make_shared<RecordingTaskFirestoreClient>(),
                                             std::make_shared<UnimplementedCollectionClients>());
}
