/*
 * Turns the choices made in the pet store into edits of the stored record and into changes of the
 * sheet's own state. A selection or a name edit returns an effect that passes a closure to
 * editPetStore; the closure checks and changes the record in one go and returns whether to save
 * it. An effect cannot touch the state, so it reports back by sending TriggerCoinsAlert or
 * PetNameLoaded, which reduce then applies. Buying and putting on are a single step: a choice not
 * yet owned is paid for first.
 */
#include "Pet/PetEditorFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"

VEL_ACTION_MEMBERS(PetEditorFeature)
bool PetEditorFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(PetEditorFeature::State)

namespace {

using Action = PetEditorFeature::Action;
using E = arch::Effect<Action>;

// Carries the verdict of wear out of the edit closure, which itself can only answer whether to
// save.
enum class Outcome { saved, notEnoughCoins };

PetItem item(const char* id, const char* name, qint64 price, const char* type)
{
    return PetItem{QString::fromUtf8(id), QString::fromUtf8(name), false, price, QString::fromUtf8(type)};
}

// Puts on a collar or a hat, buying it first when it is not owned. Too few
// coins change nothing: the record is not saved.
struct Accessory {
    // Pointers to members pick the collar or the hat fields of the record, so wear serves both
    // kinds.
    QMap<QString, bool> PetStore::*owned;
    std::optional<QString> PetStore::*current;
};

// With 100 coins, choosing the cap at 50 leaves 50 and marks it owned; choosing it again later
// takes the first branch and costs nothing.
Outcome wear(PetStore& store, const Accessory& kind, const QString& id, const arch::IdentifiedArray<PetItem>& offered)
{
    // Taking an accessory off needs no ownership and no coins. It stores the text "none", not an
    // empty optional.
    if (id == QStringLiteral("none") || (store.*kind.owned).value(id, false)) {
        store.*kind.current = id;
        store.hadChanges = true;
        return Outcome::saved;
    }
    const PetItem* entry = offered.byId(id);
    // Only catalogue items are sold; an unknown id is never affordable.
    if (!entry || store.userCoins < entry->price)
        return Outcome::notEnoughCoins;
    // The price was checked in this same edit, so the balance cannot fall below zero; 35 coins
    // exactly buy a collar at 35 and leave 0.
    store.userCoins -= entry->price;
    (store.*kind.owned)[id] = true;
    store.*kind.current = id;
    store.hadChanges = true;
    return Outcome::saved;
}

E selectAccessory(const std::optional<QString>& id, const arch::IdentifiedArray<PetItem>& offered, Accessory kind,
                  QString failureText)
{
    // An empty selection is no request to take anything off; that comes as the id "none".
    if (!id)
        return E::none();
    PetDatabase pets = arch::dependency<SwiftDataProvider>().petDB;
    return E::run([pets, kind, id = *id, offered, failureText](arch::Send<Action> send) -> QCoro::Task<> {
        // The closure writes to this local by reference. That holds because the coroutine waits
        // for the edit before it reads the outcome or returns.
        Outcome outcome = Outcome::saved;
        auto change = [&outcome, kind, id, offered](PetStore& store) {
            outcome = wear(store, kind, id, offered);
            return outcome == Outcome::saved;
        };
        try {
            co_await pets.editPetStore(std::move(change));
        } catch (...) {
            // Stops here because the outcome may already say saved although the edit failed; the
            // failure is printed and raises no coins alert.
            printLine(failureText);
            co_return;
        }
        if (outcome == Outcome::notEnoughCoins)
            send(PetEditorFeature::TriggerCoinsAlert{});
    });
}

} // namespace

arch::IdentifiedArray<PetItem> PetEditorFeature::catalogueCollars()
{
    // The ids are the keys under which the record keeps what is owned, so renaming one would cut
    // owners off from their item. The prices here are the ones wear charges.
    return {item("red-collar", "Red", 35, "collar"), item("white-collar", "White", 35, "collar"),
            item("yellow-collar", "Yellow", 35, "collar")};
}

arch::IdentifiedArray<PetItem> PetEditorFeature::catalogueHats()
{
    return {item("cap", "Cap", 50, "hat"), item("pirate-hat", "Pirate Hat", 60, "hat"),
            item("sorcerer-hat", "Sorcerer Hat", 75, "hat")};
}

arch::Reducer<PetEditorFeature::State, PetEditorFeature::Action> PetEditorFeature::body()
{
    // The binding reducer is listed first because the binding branch of reduce reads state.petName
    // and needs the edited text to be there already.
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &PetEditorFeature::reduce});
}

arch::Effect<PetEditorFeature::Action> PetEditorFeature::reduce(State& state, const Action& action)
{
    // The visit needs a branch for each action type; adding an action without one does not
    // compile.
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) {
                // Every binding saves the name field as the current pet's name.
                PetDatabase pets = arch::dependency<SwiftDataProvider>().petDB;
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                // Pet and name are taken now, not when the edit runs, so a switch of pets in
                // between cannot put this name on the other pet.
                const QString pet = state.petStore.value().currentPet;
                const QString name = state.petName;
                return E::run([pets, clock, pet, name](arch::Send<Action>) -> QCoro::Task<> {
                    auto change = [pet, name](PetStore& store) {
                        store.ownedPetsNames[pet] = name;
                        return true;
                    };
                    try {
                        co_await pets.editPetStore(std::move(change));
                    } catch (const std::exception& error) {
                        printFailure(QStringLiteral("Error changing pet name"), error);
                        // The field shows a name that was not kept.
                        showWarning(LocalizedText("Error saving the pet's name"), std::nullopt, WarningType::error,
                                    clock);
                    }
                });
            },
            [&](const CollarSelected& a) {
                return selectAccessory(a.collar, state.collars, Accessory{&PetStore::ownedCollars, &PetStore::currentCollar},
                                       QStringLiteral("Error updating pet apparel."));
            },
            [&](const HatSelected& a) {
                return selectAccessory(a.hat, state.hats, Accessory{&PetStore::ownedHats, &PetStore::currentHat},
                                       QStringLiteral("Error updating pet hat."));
            },
            [&](const PetSelected& a) {
                PetDatabase pets = arch::dependency<SwiftDataProvider>().petDB;
                // The pet shown before the edit, compared further down to tell a real switch from
                // a tap on the same pet.
                const QString shown = state.petStore.value().currentPet;
                return E::run([pets, pet = a.pet, shown](arch::Send<Action> send) -> QCoro::Task<> {
                    bool enough = true;
                    QString name;
                    auto change = [&enough, &name, pet](PetStore& store) {
                        // A pet is paid for once: 1200 coins become 200 on the first choice, and
                        // later choices are free. With 999 coins the closure returns false and the
                        // record keeps its old pet.
                        if (!store.ownedPets.value(pet, false)) {
                            if (store.userCoins < petPrice) {
                                enough = false;
                                return false;
                            }
                            store.userCoins -= petPrice;
                            store.ownedPets[pet] = true;
                        }
                        store.currentPet = pet;
                        store.hadChanges = true;
                        // Read within the edit, so the name comes from the very record being
                        // saved; a pet without a name gives an empty string.
                        name = store.ownedPetsNames.value(pet);
                        return true;
                    };
                    try {
                        co_await pets.editPetStore(std::move(change));
                    } catch (...) {
                        printLine(QStringLiteral("Error updating pet."));
                        // Without this return a failed save would still load the new pet's name
                        // into the field.
                        co_return;
                    }
                    // A tap on the pet already shown sends nothing, so it leaves the text in the
                    // name field alone.
                    if (!enough)
                        send(TriggerCoinsAlert{});
                    else if (pet != shown)
                        send(PetNameLoaded{name});
                });
            },
            [&](const OnAppear&) {
                const PetStore store = state.petStore.value();
                // petName is a copy for editing and does not follow the record by itself; it is
                // filled here and again by PetNameLoaded.
                state.petName = store.ownedPetsNames.value(store.currentPet);
                return E::none();
            },
            [&](const TriggerCoinsAlert&) {
                // Stays set until the view sends a binding with false when the alert closes.
                state.showNotEnoughCoinsAlert = true;
                return E::none();
            },
            [&](const PetNameLoaded& a) {
                state.petName = a.name;
                return E::none();
            },
        },
        action);
}
