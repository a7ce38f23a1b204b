/*
 * Builds the databases for each kind of model over one shared ModelActorDatabase. liveValue calls
 * make, which chooses the store's configuration, opens the store and passes it to the constructor.
 */
#include "Data/LocalStore/Database/DataManager.h"

#include "Arch/BuiltinDependencies.h"
#include "Data/Cloud/FirestoreClient.h"

#include <QtGlobal>

namespace {
// Reads a manager that is still being constructed: database and the five databases passed here
// must be declared before userDB, since members are initialised in declaration order.
UserDatabase::Services userServices(const DataManager& m)
{
    return UserDatabase::Services{m.database,  arch::dependency<FirestoreClientProvider>(),
                                  arch::dependency<arch::DateProvider>(), m.taskDB, m.projectDB, m.sectionDB,
                                  m.areaDB, m.petDB};
}
} // namespace

DataManager::DataManager(std::shared_ptr<ModelActorDatabase> database)
    : database(database), sectionDB(SectionDatabase::Services::current(database)),
      projectDB(ProjectDatabase::Services::current(database)), areaDB(AreaDatabase::Services::current(database)),
      petDB(PetDatabase::Services::current(database)), settingsDB(database),
      taskDB(TaskDatabase::Services::current(database)), userDB(userServices(*this))
{
}

DataManager DataManager::make(bool inMemory)
{
    ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = inMemory;
    // An in-memory store is opened without a path, so none is set for it.
    if (!inMemory)
        configuration.path = ModelConfiguration::defaultStorePath();
    return DataManager(std::make_shared<ModelActorDatabase>(configuration));
}

DataManager SwiftDataProvider::liveValue()
{
    try {
        return DataManager::make(false);
    } catch (const StoreError& error) {
        // qFatal ends the process, so this branch needs no return value.
        qFatal("Failed to create the app's model container: %s", qPrintable(error.localizedDescription()));
    }
}
