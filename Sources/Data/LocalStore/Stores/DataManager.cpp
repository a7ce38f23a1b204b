#include "Data/LocalStore/Stores/DataManager.h"

#include "Arch/BuiltinDependencies.h"
#include "Data/Cloud/FirestoreClient.h"

#include <QtGlobal>

namespace {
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
    if (!inMemory)
        configuration.path = ModelConfiguration::defaultStorePath();
    return DataManager(std::make_shared<ModelActorDatabase>(configuration));
}

DataManager SwiftDataProvider::liveValue()
{
    // A store that cannot be opened is the program's start to show; the file stays as it was.
    return DataManager::make(false);
}

FirestoreClientProvider::Value FirestoreClientProvider::liveValue()
{
    // The database of the store the caller's scope gives, read at each call.
    return makeLiveFirestoreClient([] { return arch::dependency<SwiftDataProvider>().database; });
}
