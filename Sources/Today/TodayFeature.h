#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"

#include <QWidget>

#include <variant>

// The Today page. This build has its place in the detail column only: the
// page's own state and actions come with the Today screen.
struct TodayFeature {
    struct State {
        bool operator==(const State&) const = default;
        VEL_FIELDS()
    };
    struct OnAppear {
        bool operator==(const OnAppear&) const = default;
    };
    using Action = std::variant<OnAppear>;

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

class TodayView : public QWidget {
    Q_OBJECT
public:
    explicit TodayView(arch::Store<TodayFeature> store, QWidget* parent = nullptr);

private:
    arch::Store<TodayFeature> m_store;
};
