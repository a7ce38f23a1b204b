#pragma once

#include "Arch/TestStore.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Fakes.h"
#include "Navigation/AppFeature/AppFeature.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"

#include <memory>

// The root feature in a test store, with the recording cloud and
// notifications, a data manager and the fakes of its services.
namespace NavigationTest {

using A = AppFeature;

struct Root {
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud cloud;
    // Made in the scope of the recording cloud and notifications (the swiftData test value is made without it).
    DataManager data = DataManager::make(false);
    Fakes fakes;
    std::unique_ptr<arch::TestStore<AppFeature>> store;

    explicit Root(A::State initial = A::State{})
    {
        store = std::make_unique<arch::TestStore<AppFeature>>(std::move(initial),
                                                              [f = fakes, data = data](arch::DependencyValues& d) {
                                                                  f.install(d);
                                                                  d.set<SwiftDataProvider>(data);
                                                              });
    }
    arch::TestStore<AppFeature>& operator*() { return *store; }
    arch::TestStore<AppFeature>* operator->() { return store.get(); }
};

// The built-in lists first, in their order, as the store's load lists them.
inline void withBuiltInProjects(A::State& s)
{
    s.detailColumnState.allProjects.withLock([](arch::IdentifiedArray<Project>& all) {
        int at = 0;
        for (const QString& id : {Project::inboxID, Project::completedID, Project::deletedID})
            if (!all.contains(id))
                all.insert(at++, Project::fromBaseProjectID(id));
    });
}

inline void receiveSettingsReads(arch::TestStore<AppFeature>& store)
{
    store.receive(A::GetFontDesign{});
    store.receive(A::GetFontFactor{});
    store.receive(A::GetSideBarSize{});
}

} // namespace NavigationTest
