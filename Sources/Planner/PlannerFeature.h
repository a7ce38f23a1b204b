#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"

#include <QWidget>

#include <variant>

// The planner. This build has its place in the detail column only: the
// page's own state and actions come with the planner.
struct PlannerFeature {
    struct State {
        double hourHeight = 60; // points per hour of the day grid
        bool operator==(const State&) const = default;
        VEL_FIELDS(hourHeight)
    };
    struct OnAppear {
        bool operator==(const OnAppear&) const = default;
    };
    using Action = std::variant<OnAppear>;

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

class PlannerView : public QWidget {
    Q_OBJECT
public:
    explicit PlannerView(arch::Store<PlannerFeature> store, QWidget* parent = nullptr);

private:
    arch::Store<PlannerFeature> m_store;
};
