#pragma once

#include "PlannerTestSupport.h"
#include "Planner/PlannerDay/DayPageController.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Planner/PlannerView.h"
#include "Planner/PlannerWeek/PlannerWeekView.h"

namespace PlannerTest {

// The whole planner page over the fixture's store, shown at 1280 × 820.
class PlannerPageTest : public PlannerFixture {
protected:
    // Wednesday 5 March 2025 at 13:45 in New York.
    Date now = at(2025, 3, 5, 13, 45);
    std::optional<arch::Store<PlannerFeature>> store;
    std::unique_ptr<PlannerView> view;

    // In PlannerPageFixture.cpp: the page's store and view are compiled once.
    void open(PlannerLayout layout);
    DayGridSurface* grid() const
    {
        if (view->weekBoard())
            return view->weekBoard()->grid();
        return view->dayPager()->page()->grid();
    }
};

} // namespace PlannerTest
