#pragma once

#include "Data/Cases/Builders.h"
#include "Data/Cases/StoreTestSupport.h"

#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"

#include <gtest/gtest.h>

namespace PetTest {

using StoreTest::wait;

// The pet store record of a user in a store file of the test's data folder,
// its cloud writes recorded.
class PetStoreFixture : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud recordingCloud;
    DataManager manager = DataManager::make(false);
    std::shared_ptr<ModelActorDatabase> db = manager.database;
    arch::Shared<PetStore> shared = SharedKey::petStore();

    // Stores the record and publishes it, as the start-up load does.
    void seed(PetStore pet)
    {
        pet.userID = QStringLiteral("U");
        wait(db->addPetStore(pet));
        shared.set(pet);
    }
    PetStore stored() { return wait(db->fetchPetStores()).first(); }
};

// A record of `coins` coins that owns the dog (and whatever `edit` adds).
inline PetStore petStore(qint64 coins, const std::function<void(PetStore&)>& edit = {})
{
    PetStore p = Build::pet(QStringLiteral("PS"), coins);
    p.ownedPetsNames = {{QStringLiteral("dog"), QString()}};
    if (edit)
        edit(p);
    return p;
}

} // namespace PetTest
