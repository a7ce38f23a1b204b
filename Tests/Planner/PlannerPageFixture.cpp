/*
 * Puts the planner page on screen for a test. The layout is shared state, set before the store and
 * view are built, and both are built under the same dependencies.
 */
#include "PlannerPageFixture.h"

#include <QTest>

namespace PlannerTest {

void PlannerPageTest::open(PlannerLayout layout)
{
    SharedKey::plannerLayout().set(layout);
    auto deps = dependencies(1, now);
    arch::withDependencies(deps, [&] {
        store.emplace(PlannerFeature::State(std::nullopt, 60), deps);
        view = std::make_unique<PlannerView>(*store);
    });
    view->resize(1280, 820);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
}

} // namespace PlannerTest
