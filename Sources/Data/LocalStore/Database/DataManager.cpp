#include "Data/LocalStore/Database/DataManager.h"

#include <QtGlobal>

DataManager::DataManager(std::shared_ptr<ModelActorDatabase> database)
    : database(database), settingsDB(database), taskDB(TaskDatabase::Services::current(std::move(database)))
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
    try {
        return DataManager::make(false);
    } catch (const StoreError& error) {
        qFatal("Failed to create the app's model container: %s", qPrintable(error.localizedDescription()));
    }
}
