#pragma once

#include "Data/LocalStore/Areas/AreaDatabase.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Data/LocalStore/Pets/PetDatabase.h"
#include "Data/LocalStore/Projects/ProjectDatabase.h"
#include "Data/LocalStore/Sections/SectionDatabase.h"
#include "Data/LocalStore/Tasks/TaskDatabase.h"
#include "Data/LocalStore/Users/UserDatabase.h"

#include <memory>

// The local store as the program reaches it: copies share one database actor.
struct DataManager {
    std::shared_ptr<ModelActorDatabase> database;
    SectionDatabase sectionDB;
    ProjectDatabase projectDB;
    AreaDatabase areaDB;
    PetDatabase petDB;
    GeneralSettingsDatabase settingsDB;
    TaskDatabase taskDB;
    UserDatabase userDB;

    // The stores get their services when they are made: those of the current
    // dependency scope (the provider makes its value with no overrides).
    explicit DataManager(std::shared_ptr<ModelActorDatabase> database);

    // A manager on "velbin.sqlite" in the application-support folder, or on a
    // store in memory. Throws StoreError when the store cannot be opened.
    static DataManager make(bool inMemory);
};

// The `swiftData` dependency (the live `firestoreClient` is made beside it,
// over its database). The live value is made once per process and stops
// the program when its store cannot be opened (the file is left untouched);
// test and preview values are empty stores in memory.
struct SwiftDataProvider {
    using Value = DataManager;
    static DataManager liveValue();
    static DataManager testValue() { return DataManager::make(true); }
    static DataManager previewValue() { return DataManager::make(true); }
};
