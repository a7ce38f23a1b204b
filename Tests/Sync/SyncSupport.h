/*
 * Builds one simulated device for sync tests: a DataManager over its own SQLite file, with a
 * FirestoreSync and a SyncManager that reach the cloud through one recording Firestore client.
 * Devices constructed with the same account store share its documents, so a write by one can reach
 * the other. A test calls runSync to carry a sync to its end, then settle to let background tasks
 * finish before it reads either side.
 */
#pragma once

#include "Data/Cases/Builders.h"
#include "Data/Cases/StoreTestSupport.h"

#include "Data/Cloud/FirestoreClient.h"
#include "Support/Cloud/RecordingDocuments.h"
#include "Data/Sync/SyncManager.h"
#include "Models/SharedKeys.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

// One device: its own store file, its cloud clients over the account's
// documents, its sync; the steps of its syncs in order.
struct Device {
    // Must stay declared before documents and data: members are initialised in declaration order,
    // and both of those are built from this client.
    std::shared_ptr<FirestoreClient> firestore;
    RecordingDocuments* documents = nullptr;
    DataManager data;
    std::shared_ptr<FirestoreSync> cloud;
    std::shared_ptr<SyncManager> sync;
    std::shared_ptr<QStringList> steps = std::make_shared<QStringList>();

    Device(const QString& name, std::shared_ptr<RecordingDocuments::Store> account)
        : firestore(recordingFirestoreClient(std::move(account))), documents(RecordingDocuments::of(*firestore)),
          data(make(name, firestore))
    {
        FirestoreSync::Services services = arch::withDependencies(
            [this](arch::DependencyValues& d) {
                d.set<FirestoreClientProvider>(firestore);
                d.set<SwiftDataProvider>(data);
            },
            [] { return FirestoreSync::Services::current(); });
        // The observer holds its own reference to the list rather than to the device, so a step
        // reported late still has a live list to append to.
        services.stepObserver = [steps = steps](const QString& step) { steps->append(step); };
        cloud = std::make_shared<FirestoreSync>(std::move(services));
        sync = std::make_shared<SyncManager>(SyncManager::Services{cloud, [steps = steps] { steps->append("calendar"); }});
    }

    static DataManager make(const QString& name, const std::shared_ptr<FirestoreClient>& firestore)
    {
        return arch::withDependencies([&](arch::DependencyValues& d) { d.set<FirestoreClientProvider>(firestore); },
                                      [&] {
                                          ModelConfiguration configuration;
                                          configuration.path = StoreTest::storePath(name + ".sqlite");
                                          return DataManager(std::make_shared<ModelActorDatabase>(configuration));
                                      });
    }

    void runSync() { StoreTest::wait(sync->sync()); }
    // Waits until the background tasks (listener changes among them) have ended.
    bool settle() { return cloud->services().tasks->drain(5000); }
};
