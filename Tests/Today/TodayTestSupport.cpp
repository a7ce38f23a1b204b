/*
 * Builds Today stores whose data, background work and notifications go through the fixture's own
 * objects.
 */
#include "TodayTestSupport.h"

namespace TodayTest {

arch::DependencyModifier TodayFixture::dependencies()
{
    DataManager m = manager;
    auto tasks = background;
    // Hides the member of the same name, so `m` has to be copied first.
    auto manager = notifications.manager;
    return [m, tasks, manager](arch::DependencyValues& d) {
        d.set<SwiftDataProvider>(m);
        d.set<arch::BackgroundTasksProvider>(tasks);
        d.set<NotificationManagerProvider>(manager);
    };
}

arch::Store<TodayFeature> TodayFixture::todayStore(TodayFeature::State state)
{
    return arch::Store<TodayFeature>(std::move(state), dependencies());
}

} // namespace TodayTest
