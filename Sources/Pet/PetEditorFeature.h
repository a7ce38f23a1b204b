#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/PetStore.h"
#include "Models/SharedKeys.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The pet store: the collars and hats on offer, the pets, the name of the
// current pet and the alert about too few coins. Every choice is one edit of
// the stored pet store record (fetched, changed, saved whole); the shared
// `petStore` follows the saved record.
struct PetEditorFeature {
    // Every pet costs this many coins.
    static constexpr qint64 petPrice = 1000;

    static arch::IdentifiedArray<PetItem> catalogueCollars();
    static arch::IdentifiedArray<PetItem> catalogueHats();

    struct State {
        arch::IdentifiedArray<PetItem> collars = catalogueCollars();
        arch::IdentifiedArray<PetItem> hats = catalogueHats();
        QString petName;
        QStringList petsList = {QStringLiteral("dog"), QStringLiteral("cat")};
        arch::Shared<PetStore> petStore = SharedKey::petStore();
        bool showNotEnoughCoinsAlert = false;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(collars, hats, petName, petsList, petStore, showNotEnoughCoinsAlert)
    };

    struct CollarSelected {
        std::optional<QString> collar;
        bool operator==(const CollarSelected&) const = default;
        VEL_FIELDS(collar)
    };
    struct HatSelected {
        std::optional<QString> hat;
        bool operator==(const HatSelected&) const = default;
        VEL_FIELDS(hat)
    };
    struct PetSelected {
        QString pet;
        bool operator==(const PetSelected&) const = default;
        VEL_FIELDS(pet)
    };
    struct OnAppear {
        bool operator==(const OnAppear&) const = default;
    };
    struct TriggerCoinsAlert {
        bool operator==(const TriggerCoinsAlert&) const = default;
    };
    // Sent after a switch to another pet was saved: the name field shows that
    // pet's name, so the next edit names the pet it shows.
    struct PetNameLoaded {
        QString name;
        bool operator==(const PetNameLoaded&) const = default;
        VEL_FIELDS(name)
    };
    VEL_ACTION(arch::BindingAction<State>, CollarSelected, HatSelected, PetSelected, OnAppear,
               TriggerCoinsAlert, PetNameLoaded);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
