"""Pet: buy a hat with the earned coins and put it on.

A task checked off here earns one coin. The cap costs 50, more than a scenario checks off in its time:
the rest were earned on the user's other computer, which keeps the same account's pet store in the
cloud (here: written over the emulator's REST API as that computer's client writes it); the program
takes them in at its next start, with the pet store's pull from the cloud."""
from harness import cloud, flows

EMAIL = "pet@example.com"
TITLE = "Walk the dog"
CAP = 50
EARNED_ELSEWHERE = CAP - 1


def pet_store_document(account):
    stores = account.documents("petStores")
    return stores[0] if len(stores) == 1 else None


def run(session, ui):
    flows.start(session, ui)
    flows.sign_up(session, ui, EMAIL, pet="Cat", shots=False)
    ui.shot("today")

    # One coin earned here: a task checked off.
    flows.new_task(ui, TITLE)
    flows.check_off(ui, TITLE)
    ui.gone("list item", TITLE)
    ui.shot("task checked off")
    account = cloud.Account(session, EMAIL, flows.PASSWORD)
    name, fields = ui.wait(lambda: (lambda d: d if d and d[1].get("userCoins") == 1 else None)(
        pet_store_document(account)), "the earned coin in the cloud")

    # The other computer's coins reach the cloud, then this one when it starts again.
    flows.quit_app(session, ui)
    account.update(name, userCoins=fields["userCoins"] + EARNED_ELSEWHERE)
    flows.start(session, ui)
    flows.greeting(ui)
    ui.press(("filler", "Pet Store"))
    sheet = ui.get("dialog", "Pet Store")
    balance = ui.get("label", "Coins", sheet)
    ui.wait(lambda: balance.description == str(CAP), "the balance of %d coins" % CAP)
    ui.get("button", "Cap, 50 coins", sheet)
    ui.shot("pet store")

    # Bought and worn at once; the whole balance goes.
    ui.press(("button", "Cap, 50 coins", sheet))
    ui.get("button", "Cap, Unlocked", sheet, description="Worn")
    ui.wait(lambda: balance.description == "0", "the balance to read 0")
    ui.shot("cap worn")
    _name, fields = ui.wait(lambda: (lambda d: d if d and d[1].get("currentHat") == "cap" else None)(
        pet_store_document(account)), "the worn cap in the cloud")
    flows.expect(fields.get("userCoins") == 0 and fields.get("ownedHats", {}).get("cap") is True,
                 "the cloud's pet store after the purchase: %r" % fields)
    ui.press(("button", "Close", sheet))
    ui.gone("dialog", "Pet Store")
    ui.shot("today with the cap")
