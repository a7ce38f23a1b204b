/*
 * Builds the store, root view and window for each first-session test, then takes them down so that
 * nothing outlives what it depends on.
 */
#include "FirstSessionFixture.h"

namespace FirstSession {

void FirstSessionTest::TearDown()
{
    window.close();
    // The view was built on *store, so it goes first. Deleting it also detaches it from the
    // window, which would otherwise delete it again.
    delete content;
    store.reset();
    scope.reset();
}

void FirstSessionTest::SetUp()
{
    *fakes.authState = signedIn();
    A::State initial;
    initial.onboardingState.isNewUser = true;
    initial.onboardingState.stage = OnboardingStage::allSet;
    initial.showSidebar.set(true);
    const arch::DependencyModifier root = [f = fakes, d = data](arch::DependencyValues& v) {
        f.install(v);
        v.set<SwiftDataProvider>(d);
    };
    values = arch::derivedDependencies(root);
    scope = std::make_unique<arch::DependencyScope>(values);
    store = std::make_unique<arch::Store<AppFeature>>(initial, root);
    content = new ContentView(*store);
    window.setCentralWidget(content);
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

} // namespace FirstSession
