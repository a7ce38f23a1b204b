#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"

#include <QWidget>

#include <variant>

// The profile page of the settings. This build has its place only; the page
// comes with the settings.
struct ProfileFeature {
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

// The settings, shown in the settings window and held by the detail column.
struct SettingsFeature {
    struct State {
        ProfileFeature::State profileState;
        bool operator==(const State&) const = default;
        VEL_FIELDS(profileState)
    };
    struct ProfileAction {
        ProfileFeature::Action action;
        bool operator==(const ProfileAction&) const = default;
    };
    using Action = std::variant<ProfileAction>;

    static arch::Reducer<State, Action> body();
};

class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(arch::Store<SettingsFeature> store, QString selectedButton, QWidget* parent = nullptr);
    const arch::Store<SettingsFeature>& store() const { return m_store; }
    const QString& selectedButton() const { return m_selectedButton; }

private:
    arch::Store<SettingsFeature> m_store;
    QString m_selectedButton;
};
