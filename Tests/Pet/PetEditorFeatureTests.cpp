/*
 * Drives the pet editor's reducer action by action and checks what ends up in the local database,
 * the shared record and the recorded cloud writes. Each test seeds one record, sends actions
 * through a TestStore and names the state change or follow-up action it expects. finish() comes
 * before the stored record is read, since saves run as effects after send. The large table covers
 * buying, wearing, taking off and switching; the later tests cover names, the alert, overlapping
 * edits and a failed save.
 */
#include "PetTestSupport.h"

#include "Arch/TestStore.h"
#include "Pet/PetEditorFeature.h"

#include <stdexcept>

using F = PetEditorFeature;
using PetTest::petStore;
using PetTest::wait;

namespace {

// Adds a TestStore to the seeded record of the base fixture; its effects write through the
// fixture's manager, so stored() sees them.
class PetEditorFeatureTest : public PetTest::PetStoreFixture {
protected:
    std::unique_ptr<arch::TestStore<F>> makeStore()
    {
        // The lambda keeps its own copy of the manager and so does not capture the fixture.
        DataManager m = manager;
        return std::make_unique<arch::TestStore<F>>(F::State(),
                                                    [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    }
};

// One choice in the sheet, from a stored record to the stored record after it.
struct Choice {
    const char* name;
    // The record without its user id; seed() sets that on a copy.
    PetStore before;
    F::Action action;
    // True when the choice is refused and the coins alert must follow.
    bool alert;
    std::function<void(PetStore&)> after; // none: the record is not touched
};

// Walks the table with a fresh record and store for each row. The rows on both sides of a price
// pin the limit: 35 coins buy the red collar and leave 0, 34 raise the alert.
TEST_F(PetEditorFeatureTest, EachChoiceBuysPutsOnTakesOffOrSwitchesAndNeverSpendsCoinsItDoesNotHave)
{
    const QString none = QStringLiteral("none");
    const QList<Choice> choices = {
        {"collar bought with exactly its price", petStore(35), F::CollarSelected{"red-collar"}, false,
         [](PetStore& p) {
             // 35 - 35 = 0: having exactly the price is enough.
             p.userCoins = 0;
             p.ownedCollars["red-collar"] = true;
             p.currentCollar = "red-collar";
             p.hadChanges = true;
         }},
        {"collar one coin short", petStore(34), F::CollarSelected{"red-collar"}, true, {}},
        {"owned collar put on for nothing", petStore(3, [](PetStore& p) { p.ownedCollars = {{"white-collar", true}}; }),
         F::CollarSelected{"white-collar"}, false,
         [](PetStore& p) {
             // The coins stay at 3, far below a collar's price, because an owned item is not paid
             // for again.
             p.currentCollar = "white-collar";
             p.hadChanges = true;
         }},
        {"collar taken off stays owned",
         petStore(3, [](PetStore& p) {
             p.ownedCollars = {{"white-collar", true}};
             p.currentCollar = "white-collar";
         }),
         F::CollarSelected{none}, false,
         [none](PetStore& p) {
             // Only the worn collar changes; the entry in ownedCollars stays, so it can be put on
             // again for nothing.
             p.currentCollar = none;
             p.hadChanges = true;
         }},
        {"an entry holding false is bought again", petStore(40, [](PetStore& p) { p.ownedCollars = {{"yellow-collar", false}}; }),
         F::CollarSelected{"yellow-collar"}, false,
         [](PetStore& p) {
             // 40 - 35 = 5. Ownership is the value true, not the mere presence of the key.
             p.userCoins = 5;
             p.ownedCollars["yellow-collar"] = true;
             p.currentCollar = "yellow-collar";
             p.hadChanges = true;
         }},
        {"hat bought", petStore(100), F::HatSelected{"sorcerer-hat"}, false,
         [](PetStore& p) {
             // 100 - 75 = 25.
             p.userCoins = 25;
             p.ownedHats["sorcerer-hat"] = true;
             p.currentHat = "sorcerer-hat";
             p.hadChanges = true;
         }},
        {"hat too dear", petStore(59), F::HatSelected{"pirate-hat"}, true, {}},
        {"hat taken off", petStore(0, [](PetStore& p) { p.currentHat = "cap"; p.ownedHats = {{"cap", true}}; }),
         F::HatSelected{none}, false,
         [none](PetStore& p) {
             // Taking off writes the word "none" into the record, not an empty value.
             p.currentHat = none;
             p.hadChanges = true;
         }},
        {"an item not on offer is never sold", petStore(5000), F::HatSelected{"crown"}, true, {}},
        {"pet bought with exactly 1000 keeps the accessories",
         petStore(1000, [](PetStore& p) { p.currentHat = "cap"; p.currentCollar = "red-collar"; }),
         F::PetSelected{"cat"}, false,
         [](PetStore& p) {
             // 1000 - 1000 = 0. The hat and collar are not listed here, so the comparison demands
             // that they stay as they were.
             p.userCoins = 0;
             p.ownedPets["cat"] = true;
             p.currentPet = "cat";
             p.hadChanges = true;
         }},
        {"pet 1 coin short", petStore(999), F::PetSelected{"cat"}, true, {}},
        {"switch to an owned pet is free", petStore(7, [](PetStore& p) { p.ownedPets["cat"] = true; }),
         F::PetSelected{"cat"}, false,
         [](PetStore& p) {
             // No coins are taken and no ownership changes; 7 coins would not pay for the cat.
             p.currentPet = "cat";
             p.hadChanges = true;
         }},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        // stored() returns the first record it finds, so the one from the previous row must be
        // gone.
        wait(manager.petDB.deleteAllLocalPetStores());
        seed(choice.before);
        auto store = makeStore();
        store->send(choice.action);
        // A refused choice is followed by the alert action. An accepted pet is followed by its
        // name, empty here because no row names the cat, so no state change is expected. Hats and
        // collars send nothing further.
        if (choice.alert)
            store->receive(F::TriggerCoinsAlert{}, [](F::State& s) { s.showNotEnoughCoinsAlert = true; });
        else if (std::holds_alternative<F::PetSelected>(choice.action))
            store->receive(F::PetNameLoaded{QString()});
        // Waits for the effects, so the save is done before the record is read below.
        store->finish();

        PetStore expected = choice.before;
        // seed() worked on a copy, so the row's own record still lacks the user id.
        expected.userID = "U";
        // Without an after function the whole record must equal the old one, hadChanges included.
        if (choice.after)
            choice.after(expected);
        EXPECT_EQ(stored(), expected);
        EXPECT_GE(stored().userCoins, 0);
        EXPECT_EQ(shared.value(), expected);
        // An accepted choice makes one cloud write, with coins and item in the same record; a
        // refused one makes none.
        EXPECT_EQ(recordingCloud.petStoresSaved().size(), choice.after ? 1 : 0);
        // Empties the recorder, so the next row counts from zero.
        recordingCloud.documents->clear();
    }
}

// A missing id is not the same as "none": "none" takes the item off, a missing id leaves the
// record alone.
TEST_F(PetEditorFeatureTest, ASelectionWithoutAnIdDoesNothing)
{
    seed(petStore(100));
    auto store = makeStore();
    store->send(F::CollarSelected{std::nullopt});
    store->send(F::HatSelected{std::nullopt});
    store->finish();
    EXPECT_TRUE(recordingCloud.petStoresSaved().isEmpty());
}

TEST_F(PetEditorFeatureTest, EveryEditOfTheNameFieldSavesTheCurrentPetsNameEmptyIncluded)
{
    seed(petStore(0, [](PetStore& p) { p.ownedPetsNames["dog"] = "Rex"; }));
    auto store = makeStore();
    // The stored name reaches the field only through OnAppear; the state starts with an empty one.
    store->send(F::OnAppear{}, [](F::State& s) { s.petName = "Rex"; });
    store->send(VEL_BINDING(F::State, petName, QString("Rexy")), [](F::State& s) { s.petName = "Rexy"; });
    store->finish();
    EXPECT_EQ(stored().ownedPetsNames.value("dog"), "Rexy");
    store->send(VEL_BINDING(F::State, petName, QString()), [](F::State& s) { s.petName.clear(); });
    store->finish();
    // value() gives an empty string for a missing key too, so contains() is what proves that the
    // empty name was saved.
    EXPECT_TRUE(stored().ownedPetsNames.contains("dog"));
    EXPECT_EQ(stored().ownedPetsNames.value("dog"), QString());
    EXPECT_EQ(shared.value().ownedPetsNames.value("dog"), QString());
}

TEST_F(PetEditorFeatureTest, TheAlertShowsAgainAfterItWasClosed)
{
    seed(petStore(0));
    auto store = makeStore();
    store->send(F::HatSelected{"cap"});
    store->receive(F::TriggerCoinsAlert{}, [](F::State& s) { s.showNotEnoughCoinsAlert = true; });
    // Closing the alert goes through the binding and sets the flag back to false, so the second
    // refusal can turn it true again.
    store->send(VEL_BINDING(F::State, showNotEnoughCoinsAlert, false),
                [](F::State& s) { s.showNotEnoughCoinsAlert = false; });
    store->send(F::HatSelected{"cap"});
    store->receive(F::TriggerCoinsAlert{}, [](F::State& s) { s.showNotEnoughCoinsAlert = true; });
    store->finish();
    EXPECT_EQ(stored().userCoins, 0);
    // Two refused tries leave neither a debt nor an owned cap.
    EXPECT_FALSE(stored().ownedHats.value("cap", false));
}

TEST_F(PetEditorFeatureTest, OnAppearWithoutAStoredNameLeavesTheFieldEmpty)
{
    PetStore p = petStore(0);
    p.ownedPetsNames.clear();
    seed(p);
    auto store = makeStore();
    // No change is expected: a missing name loads as empty, which the field already is.
    store->send(F::OnAppear{});
    store->finish();
}

// A switch loads the new pet's name, so the next edit names the pet the sheet shows.
TEST_F(PetEditorFeatureTest, SwitchingPetsShowsTheNewPetsNameAndTheNextEditNamesIt)
{
    seed(petStore(0, [](PetStore& p) {
        p.ownedPets["cat"] = true;
        p.ownedPetsNames = {{"dog", "Rex"}, {"cat", "Tom"}};
    }));
    auto store = makeStore();
    store->send(F::OnAppear{}, [](F::State& s) { s.petName = "Rex"; });
    store->send(F::PetSelected{"cat"});
    // The name comes as a second action after the switch. Until it is received the field still
    // holds "Rex".
    store->receive(F::PetNameLoaded{"Tom"}, [](F::State& s) { s.petName = "Tom"; });
    store->send(VEL_BINDING(F::State, petName, QString("Tommy")), [](F::State& s) { s.petName = "Tommy"; });
    store->finish();
    // The dog keeps its name, so the edit went to the cat, the current pet by then.
    EXPECT_EQ(stored().ownedPetsNames.value("dog"), "Rex");
    EXPECT_EQ(stored().ownedPetsNames.value("cat"), "Tommy");
    EXPECT_EQ(stored().currentPet, "cat");
}

// A purchase and a name edit sent together: each edit reads what the one before saved.
TEST_F(PetEditorFeatureTest, OverlappingPurchaseAndNameEditKeepBoth)
{
    seed(petStore(100));
    auto store = makeStore();
    // Three edits are sent with no finish() between them. Were each to start from the record as
    // seeded, the last save would undo the hat or the name and give back its coins.
    store->send(F::HatSelected{"cap"});
    store->send(VEL_BINDING(F::State, petName, QString("Rex")), [](F::State& s) { s.petName = "Rex"; });
    store->send(F::CollarSelected{"red-collar"});
    store->finish();
    const PetStore after = stored();
    EXPECT_EQ(after.currentHat, QString("cap"));
    EXPECT_EQ(after.currentCollar, QString("red-collar"));
    EXPECT_EQ(after.ownedPetsNames.value("dog"), "Rex");
    // 15 coins are left: the cap costs 50 and the red collar 35.
    EXPECT_EQ(after.userCoins, 100 - 50 - 35);
    EXPECT_EQ(shared.value(), after);
}

TEST_F(PetEditorFeatureTest, AFailedSaveIsPrintedAndShowsNoAlert)
{
    seed(petStore(100));
    // Armed after seeding, so it is the collar's save that meets the error.
    recordingCloud.documents->failNext("petStores", std::make_exception_ptr(std::runtime_error("offline")));
    auto store = makeStore();
    // Capturing starts before the send, because the message is printed while the effect runs.
    testing::internal::CaptureStdout();
    store->send(F::CollarSelected{"red-collar"});
    store->finish();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error updating pet apparel.\n"), std::string::npos);
    // A failed save must not look like a lack of coins; 100 would have paid for the collar.
    EXPECT_FALSE(store->state().showNotEnoughCoinsAlert);
}

} // namespace
