#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"

#include <QWidget>

#include <variant>

// A new-features card's state: closing clears "showNewFeatures" and records
// the running version as seen; the ornament raises the card's sheet flag.
struct NewFeaturesCardFeature {
    struct State {
        bool showSheet = false;
        arch::Shared<bool> showNewFeatures = SharedKey::showNewFeatures();
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(showSheet, showNewFeatures)
    };
    struct CloseButtonTapped {
        bool operator==(const CloseButtonTapped&) const = default;
    };
    struct OrnamentTapped {
        bool operator==(const OrnamentTapped&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, CloseButtonTapped, OrnamentTapped);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};

// The what's-new sheet: a close mark over the site's page of new features.
class WhatsNewView : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewView(std::function<void()> dismiss, QWidget* parent = nullptr);
    QWidget* closeMark() const { return m_close; }

private:
    QWidget* m_close = nullptr;
};
