// The documents of areas, projects, sections, pet stores, the user record,
// the day summary and the service keys, through the live clients against the
// emulator on loopback.
#include "CloudTestSupport.h"

#include "Data/LocalStore/Areas/AreaDatabase.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

#include "VelCore/Crypto/CryptoUtils.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace CloudTest;

namespace {

// Runs the live cloud clients on one or two simulated devices against an emulator that each test
// starts afresh. A device's save goes through its store's outbox, and flush() sends what waits
// there, so the tests flush before they look at the server. They then check the raw stored fields
// for what is encrypted and what is not, and read the records back through a client, often on
// another device of the same account. The shared keys for cloud sync and the day summary are
// process-wide state that the clients consult, so they are set before each test.
class CollectionDocuments : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    // Both tokens are made by the emulator during member initialization, so the emulator has to
    // stay declared above them.
    QString tokenA = emulator.account("alice");
    QString tokenB = emulator.account("bob");
    const QString code = QStringLiteral("recovery-code-of-alice");

    void SetUp() override
    {
        // Port 0 lets the system choose a free port. A test that restarts the server has to read
        // the chosen port back first, because the devices keep the address they were built with.
        ASSERT_TRUE(emulator.server->start(0));
        // Set for each test because one test turns sync off and leaves it off, and another leaves
        // a day summary behind.
        SharedKey::cloudSync().set(true);
        SharedKey::daySummary().set(std::nullopt);
    }

    // Makes a signed-in device with its own database file, named after `name`. Two devices of one
    // test need different names, or they would share a store and prove nothing about the cloud
    // between them.
    std::unique_ptr<Device> device(const QString& name, const QString& uid = QStringLiteral("alice"))
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             emulator.config());
        // A uid other than "alice" gets bob's token, so a third account would need its own. The
        // recovery code is the same for both.
        made->signInAs(uid, uid == QLatin1String("alice") ? tokenA : tokenB, code);
        return made;
    }

    QJsonObject stored(const QString& collection, const QString& id)
    {
        // A document that does not exist gives an empty object, so its fields read as absent
        // instead of failing here.
        return QJsonDocument::fromJson(emulator.storedFields(collection, id)).object();
    }
    static QString text(const QJsonObject& fields, const char* key)
    {
        // Fields are stored as typed wrappers: {"title": {"stringValue": "x"}} gives "x". An
        // absent key or a value of another type gives an empty string, so a check against ""
        // cannot tell these apart.
        return fields[QLatin1String(key)].toObject()["stringValue"].toString();
    }
};

// The texts a collection keeps encrypted are ciphertext of the clear text under the recovery code.
void expectEncrypted(const QJsonObject& fields, const QStringList& keys, const QMap<QString, QString>& clear,
                     const QString& code)
{
    EXPECT_EQ(fields["userID"].toObject()["stringValue"].toString(), "alice");
    EXPECT_TRUE(fields["isEncrypted"].toObject()["booleanValue"].toBool());
    for (const QString& key : keys) {
        const QString stored = fields[key].toObject()["stringValue"].toString();
        // This check alone is weak: an absent field reads as an empty string, which also differs
        // from the clear text. The decryption that follows has to give the exact text.
        EXPECT_NE(stored, clear.value(key)) << key.toStdString();
        EXPECT_EQ(CryptoUtils::decryptData(stored, code), clear.value(key)) << key.toStdString();
    }
}

TEST_F(CollectionDocuments, areasProjectsAndSectionsTravelWithTheirTextsEncryptedAndComeBackClear)
{
    auto first = device("first");
    auto second = device("second");

    // The values differ from field to field, so a field lost or swapped on the way shows in the
    // whole-record comparisons at the end.
    Area area(Area::Arguments{.color = "#FF0000", .icon = "star", .id = "A1", .index = 3, .isExpanded = true,
                              .title = "Home"});
    Project project(Project::Arguments{.areaID = "A1", .color = "#00FF00", .icon = "leaf", .id = "P1", .index = 2,
                                       .internalID = QString("internal"), .notes = "Garden notes", .title = "Garden"});
    ProjectSection section(ProjectSection::Arguments{.color = "#0000FF", .hadChanges = true, .id = "S1", .index = 1,
                                                     .projectID = "P1", .title = "Beds"});
    await(first->areas->saveArea(area));
    await(first->projects->saveProject(project));
    await(first->sections->saveSection(section));
    // An area already encrypted is written as it is, not encrypted twice.
    Area twice = area;
    twice.id = "A2";
    // Encrypts the copy in place; `area` stays clear and serves later as the expected value.
    twice.encrypt(code);
    await(first->areas->saveArea(twice));
    // A finished save may still wait in the outbox, so the raw reads below depend on this flush.
    ASSERT_TRUE(await(first->store->flush()));

    expectEncrypted(stored("areas", "A1"), {"color", "icon", "title"},
                    {{"color", "#FF0000"}, {"icon", "star"}, {"title", "Home"}}, code);
    // One decryption has to reach the clear text. Had the client encrypted A2 again, it would give
    // the inner ciphertext instead of "Home".
    expectEncrypted(stored("areas", "A2"), {"color", "icon", "title"},
                    {{"color", "#FF0000"}, {"icon", "star"}, {"title", "Home"}}, code);
    expectEncrypted(stored("projects", "P1"), {"color", "icon", "notes", "title"},
                    {{"color", "#00FF00"}, {"icon", "leaf"}, {"notes", "Garden notes"}, {"title", "Garden"}}, code);
    expectEncrypted(stored("projectSections", "S1"), {"color", "title"}, {{"color", "#0000FF"}, {"title", "Beds"}},
                    code);
    EXPECT_TRUE(stored("areas", "A1")["index"].toObject().contains("integerValue"));
    EXPECT_EQ(text(stored("projects", "P1"), "areaID"), "A1") << "not a text of the user's";
    // The project was built without tasks, yet the field is still written as an array.
    EXPECT_TRUE(stored("projects", "P1")["tasks"].toObject().contains("arrayValue"));

    // Another device of the account reads them back in clear, every field as written.
    const QList<Area> areas = await(second->areas->fetchAreas());
    ASSERT_EQ(areas.size(), 2);
    Area expectedArea = area;
    // The area was saved without a user id. The client fills it in from the sign-in, so the
    // expected copy needs it before the comparison.
    expectedArea.userID = "alice";
    EXPECT_EQ(areas[0], expectedArea);
    const QList<Project> projects = await(second->projects->fetchProjects());
    ASSERT_EQ(projects.size(), 1);
    Project expectedProject = project;
    expectedProject.userID = "alice";
    EXPECT_EQ(projects[0], expectedProject);
    const QList<ProjectSection> sections = await(second->sections->fetchSections());
    ASSERT_EQ(sections.size(), 1);
    ProjectSection expectedSection = section;
    expectedSection.userID = "alice";
    EXPECT_EQ(sections[0], expectedSection);
}

TEST_F(CollectionDocuments, whatIsNeverWrittenAndWhatFailsWithoutACodeOrASignIn)
{
    auto app = device("app");
    await(app->areas->saveArea(AreaDatabase::noArea()));
    await(app->projects->saveProject(Project::fromBaseProjectID("inbox")));
    // Both saves end without an error. The flush rules out that their writes are merely still
    // queued when the server is checked.
    ASSERT_TRUE(await(app->store->flush()));
    EXPECT_TRUE(emulator.storedFields("areas", "noArea").isEmpty());
    EXPECT_TRUE(emulator.storedFields("projects", "inbox").isEmpty());

    *app->recoveryCode = std::nullopt;
    const Area area(Area::Arguments{.id = "A", .title = "Work"});
    const auto noCode = errorOf<FirestoreError>(app->areas->saveArea(area));
    ASSERT_TRUE(noCode);
    EXPECT_EQ(noCode->errorCase(), FirestoreError::noRecoveryCode);
    // No section has been stored, so this error comes from the absent code itself and not from a
    // document that could not be decrypted.
    EXPECT_TRUE(errorOf<FirestoreError>(app->sections->fetchSections()));

    // An empty uid and token sign the device out. The code is given again, so the errors that
    // follow, of another type, come from the sign-in and not from the code.
    app->signInAs(QString(), QString(), code);
    EXPECT_TRUE(errorOf<cloud::DocumentStoreError>(app->pets->savePetStore(PetStore::starting())));
    EXPECT_TRUE(errorOf<cloud::DocumentStoreError>(app->areas->fetchAreas()));
    await(app->users->saveUserInfo(UserInfo::empty())); // nothing, and no error
    // The refused saves must leave nothing in the outbox, or it would go out after the next
    // sign-in.
    EXPECT_EQ(await(app->store->pendingCount()), 0);

    // With cloud sync off the encrypted collections do nothing at all; the pet store still works.
    // The emulator is stopped meanwhile, so what was queued stays in the outbox to be counted.
    app->signInAs("alice", tokenA, code);
    SharedKey::cloudSync().set(false);
    // Read before the stop: the server has to come back on this same port for the device to reach
    // it again.
    const int port = emulator.server->port();
    emulator.server->stop();
    await(app->areas->saveArea(area));
    EXPECT_TRUE(await(app->areas->fetchAreas()).isEmpty());
    // With sync off there is no registration: the handle is null, and a caller has to allow for
    // that.
    EXPECT_EQ(app->areas->addListener([](DocumentChange<Area>) {}), nullptr);
    PetStore pet = PetStore::starting();
    pet.id = "PET";
    await(app->pets->savePetStore(pet));
    EXPECT_EQ(await(app->store->pendingCount()), 1) << "the pet store, and nothing of the area";
    ASSERT_TRUE(emulator.server->start(port));
    app->store->resume();
    // The queue has to be empty before the area's absence means anything; until then its write
    // could still be on the way.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return await(app->store->pendingCount()) == 0; }));
    EXPECT_FALSE(emulator.storedFields("petStores", "PET").isEmpty());
    EXPECT_TRUE(emulator.storedFields("areas", "A").isEmpty());
}

TEST_F(CollectionDocuments, listenersHearAddedModifiedAndRemovedDocumentsInOrderUntilRemoved)
{
    auto mine = device("mine");
    auto other = device("other");
    QStringList heardSections;
    QStringList heardPets;
    // Generic because each DocumentChange type has its own Kind enum, and the two listeners use
    // different ones.
    const auto kindName = [](auto kind) {
        using Kind = decltype(kind);
        return kind == Kind::added ? QStringLiteral("added") : kind == Kind::modified ? QStringLiteral("modified")
                                                                                          : QStringLiteral("removed");
    };
    // The entry reads "added S Beds" or "removed S": a removal is recorded by id alone. The handle
    // has to be kept, as dropping it ends the listening. It is declared after the lists, so it
    // goes before the lists its callback writes to.
    Registration sections = mine->sections->addListener([&](DocumentChange<ProjectSection> change) {
        const bool removed = change.kind == DocumentChange<ProjectSection>::Kind::removed;
        heardSections << kindName(change.kind) + u' ' + change.value.id + (removed ? QString() : u' ' + change.value.title);
    });
    Registration pets = mine->pets->addListener([&](DocumentChange<PetStore> change) {
        const bool removed = change.kind == DocumentChange<PetStore>::Kind::removed;
        heardPets << kindName(change.kind) + u' ' + change.value.id
                + (removed ? QString() : u' ' + QString::number(change.value.userCoins));
    });
    // The listeners' first polls, of the empty collections, are over before the
    // other device writes: no poll of ours is in flight across its changes.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return mine->store->listenerCount() == 2 && mine->store->pollCount() >= 2; }));
    // The base for the next wait. Two listeners poll, so two more polls are asked for: from a
    // count of 2, the wait ends at 4 or above.
    int polls = mine->store->pollCount();

    ProjectSection section(ProjectSection::Arguments{.id = "S", .projectID = "P", .title = "Beds"});
    await(other->sections->saveSection(section));
    PetStore pet = PetStore::starting();
    pet.id = "PET";
    pet.userCoins = 4;
    await(other->pets->savePetStore(pet));
    ASSERT_TRUE(await(other->store->flush()));
    mine->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // Exactly one entry each: a second report of the same document would make this wait fail.
        return mine->store->pollCount() >= polls + 2 && heardSections.size() == 1 && heardPets.size() == 1;
    }));
    polls = mine->store->pollCount();

    section.title = "Raised beds";
    await(other->sections->saveSection(section));
    await(other->sections->deleteSection("S"));
    await(other->pets->deletePetStore("PET"));
    ASSERT_TRUE(await(other->store->flush()));
    mine->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // At least two here, so that a surplus entry ends the wait and then shows in the list
        // comparison, instead of ending in a timeout.
        return mine->store->pollCount() >= polls + 2 && heardSections.size() >= 2 && heardPets.size() >= 2;
    }));
    EXPECT_EQ(heardSections, QStringList({"added S Beds", "removed S"}))
        << "a change and a removal between two polls come as the removal";
    EXPECT_EQ(heardPets, QStringList({"added PET 4", "removed PET"}));

    sections->remove();
    pets.reset(); // dropping the handle removes it too
    EXPECT_EQ(mine->store->listenerCount(), 0);
}

TEST_F(CollectionDocuments, duplicatePetStoresAreFoldedIntoTheFirstAndTheOthersDeleted)
{
    auto app = device("app");
    EXPECT_FALSE(await(app->pets->fetchPetStore())) << "no document: none, and nothing is written";
    EXPECT_EQ(await(app->store->pendingCount()), 0);

    PetStore first = PetStore::starting();
    first.id = "A";
    first.userCoins = 60000;
    first.ownedHats = {{"cap", true}};
    first.ownedPetsNames = {{"dog", "Rex"}};
    PetStore second = first;
    second.id = "B";
    second.userCoins = 70000;
    second.ownedHats = {{"cap", false}, {"crown", true}};
    second.ownedPetsNames = {{"cat", "Tom"}};
    await(app->pets->savePetStore(first));
    await(app->pets->savePetStore(second));
    ASSERT_TRUE(await(app->store->flush()));

    // Reading is what folds: with two stores on the server, this fetch merges them and queues the
    // update of A and the deletion of B, which the next flush sends.
    const std::optional<PetStore> folded = await(app->pets->fetchPetStore());
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->id, "A");
    // The coins are added and then limited: 60000 + 70000 = 130000, cut to 100000.
    EXPECT_EQ(folded->userCoins, 100000) << "the bound";
    // "cap" is true in A and false in B, and the folded store has B's false. Entries that one
    // store alone has are kept, as the pet names show.
    EXPECT_EQ(folded->ownedHats, (QMap<QString, bool>{{"cap", false}, {"crown", true}}));
    EXPECT_EQ(folded->ownedPetsNames, (QMap<QString, QString>{{"cat", "Tom"}, {"dog", "Rex"}}));
    ASSERT_TRUE(await(app->store->flush()));
    EXPECT_TRUE(emulator.storedFields("petStores", "B").isEmpty());
    // The REST form of a 64-bit integer is a JSON string, hence toString() and the quoted number.
    EXPECT_EQ(stored("petStores", "A")["userCoins"].toObject()["integerValue"].toString(), "100000");

    // One store left: fetched again, nothing is written.
    EXPECT_EQ(await(app->pets->fetchPetStore()), folded);
    EXPECT_EQ(await(app->store->pendingCount()), 0);
}

TEST_F(CollectionDocuments, theRecoveryCodeTravelsEncryptedWithThePasswordAndIsRestoredOnAnotherDevice)
{
    auto first = device("first");
    // The password has to be in the keychain before the user is saved, because the client takes it
    // from there to encrypt the recovery code.
    await(first->keychain.savePassword("secret password", "alice"));
    UserInfo user = UserInfo::empty();
    user.nickname = "Al";
    user.email = "alice@example.com";
    user.badges = QMap<QString, bool>{{"early", true}};
    await(first->users->saveUserInfo(user));
    ASSERT_TRUE(await(first->store->flush()));
    const QJsonObject fields = stored("users", "alice");
    EXPECT_EQ(text(fields, "id"), "alice");
    EXPECT_TRUE(fields["memberSince"].toObject().contains("timestampValue"));
    EXPECT_EQ(CryptoUtils::decryptData(text(fields, "recoveryCode"), "secret password"), code);
    // Searches the raw bytes of the whole document, so the clear code would be found under
    // whatever field it stood.
    EXPECT_FALSE(emulator.storedFields("users", "alice").contains(code.toUtf8()));

    using Status = FetchedUserInfo::Status;
    // An unset password or keychainCode means that nothing is put in that device's keychain;
    // `code` is what the fetched record should carry.
    struct Case {
        const char* name;
        std::optional<QString> password;
        std::optional<QString> keychainCode;
        Status status;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"the e-mail password decrypts it", QString("secret password"), std::nullopt, Status::found, code},
        {"a wrong password gives the record without a code", QString("wrong"), std::nullopt,
         Status::withoutRecoveryCode, std::nullopt},
        {"no password: the keychain's code", std::nullopt, QString("kept-code"), Status::found, QString("kept-code")},
        {"no password and no code", std::nullopt, std::nullopt, Status::withoutRecoveryCode, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, other0 to other3, so a code restored in one case cannot
        // answer for the next.
        auto other = device(QStringLiteral("other%1").arg(n++));
        *other->recoveryCode = std::nullopt;
        if (c.password)
            await(other->keychain.savePassword(*c.password, "alice"));
        if (c.keychainCode)
            await(other->keychain.saveRecoveryCode(*c.keychainCode, "alice"));
        const FetchedUserInfo fetched = await(other->users->fetchUserInfo());
        EXPECT_EQ(fetched.status, c.status);
        // The record is expected even without a code: the profile fields are stored in clear, so a
        // wrong password costs the code and not the profile.
        ASSERT_TRUE(fetched.userInfo);
        EXPECT_EQ(fetched.userInfo->nickname, "Al");
        EXPECT_EQ(fetched.userInfo->recoveryCode, c.code);
        // Holds for the first case alone. A code decrypted with the password is announced once and
        // saved to the keychain; one that was already in the keychain is not announced as
        // restored.
        if (c.password && c.code) {
            EXPECT_EQ(*other->restoredCodes, QStringList{*c.code});
            EXPECT_EQ(await(other->keychain.getRecoveryCode("alice")), *c.code);
        } else {
            EXPECT_TRUE(other->restoredCodes->isEmpty());
        }
    }

    // An account without a password (or code) never removes the stored code: the write is a merge.
    auto apple = device("apple");
    *apple->recoveryCode = std::nullopt;
    user.nickname = "Alice";
    await(apple->users->saveUserInfo(user));
    ASSERT_TRUE(await(apple->store->flush()));
    // Shows that the second write did arrive, so the unchanged code below is due to the merge and
    // not to a lost write.
    EXPECT_EQ(text(stored("users", "alice"), "nickname"), "Alice");
    EXPECT_EQ(CryptoUtils::decryptData(text(stored("users", "alice"), "recoveryCode"), "secret password"), code);

    auto stranger = device("stranger", "bob");
    EXPECT_EQ(await(stranger->users->fetchUserInfo()).status, Status::notFound);
    // A number where the nickname should be text. The status has to differ from notFound, so that
    // a record that cannot be read is not taken for an absent one.
    emulator.putDocument("users", "bob", {{"userID", cloud::FieldValue::fromText("bob")},
                                          {"nickname", cloud::FieldValue::fromInteger(3)}}, "bob");
    EXPECT_EQ(await(stranger->users->fetchUserInfo()).status, Status::undecodable);
}

TEST_F(CollectionDocuments, theDaySummaryIsKeptOncePerUserEncryptedAndTheSharedKeyIsRead)
{
    auto app = device("app");
    EXPECT_TRUE(errorOf<TaskFirestoreClientError>(app->users->fetchDaySummary())) << "none yet";
    EXPECT_TRUE(errorOf<cloud::DocumentStoreError>(app->users->markDaySummarySeen())) << "no document to update";

    DaySummary older;
    older.id = "alice";
    older.onThisDay = "old";
    // A summary of an older version under another id, naming the user's id in its own field.
    cloud::FieldMap stale = LiveUserInfoFirestoreClient::encode(older);
    stale["userID"] = cloud::FieldValue::fromText("alice");
    emulator.putDocument("daySummaries", "OLD", stale, "alice");

    DaySummary summary;
    // The half second makes a date cut to whole seconds fail the comparison below.
    summary.creationDate = Date(800000000.5);
    summary.greeting = "Good morning";
    summary.onThisDay = "A quiet day";
    summary.meetings = {"Standup"};
    summary.classes = {"Piano"};
    summary.importantEvents = QList<DayEvent>{{"E1", "Dentist", "At nine", QString("🦷"), false}};
    await(app->users->saveDaySummary(summary));
    ASSERT_TRUE(await(app->store->flush()));
    // The old document's own id field says "alice". Deleting by that field would remove the new
    // summary and leave OLD in place.
    EXPECT_TRUE(emulator.storedFields("daySummaries", "OLD").isEmpty()) << "deleted by its own path";
    // Raw bytes again, so texts nested in the lists and in the event are covered as well as the
    // top-level ones.
    const QByteArray raw = emulator.storedFields("daySummaries", "alice");
    for (const char* clear : {"Good morning", "A quiet day", "Standup", "Piano", "Dentist", "At nine"})
        EXPECT_FALSE(raw.contains(clear)) << clear;

    DaySummary fetched = await(app->users->fetchDaySummary());
    // Neither id was set before the save. Both come back as the user's id, which is also the
    // document's name and keeps it to one summary per user.
    summary.id = "alice";
    summary.userID = "alice";
    EXPECT_EQ(fetched, summary);

    // Marking as seen changes two copies, the shared value and the cloud document. The shared one
    // has to be filled first, and each is checked on its own.
    SharedKey::daySummary().set(fetched);
    await(app->users->markDaySummarySeen());
    EXPECT_TRUE(SharedKey::daySummary().value()->seen);
    EXPECT_TRUE(await(app->users->fetchDaySummary()).seen);

    *app->recoveryCode = std::nullopt;
    const auto noCode = errorOf<TaskFirestoreClientError>(app->users->fetchDaySummary());
    ASSERT_TRUE(noCode);
    // The text is compared because the same error type is also raised when there is no summary
    // yet.
    EXPECT_EQ(noCode->description(), "No recovery code found");

    // An absent key is an empty result and not an error. The recovery code is still unset here, so
    // reading a service key cannot depend on it.
    EXPECT_FALSE(await(app->users->fetchApiKey("openAiKey")));
    emulator.putDocument("apiKeys", "openAiKey", {{"id", cloud::FieldValue::fromText("openAiKey")},
                                                 {"key", cloud::FieldValue::fromText("sk-shared")}});
    const std::optional<ApiKey> key = await(app->users->fetchApiKey("openAiKey"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, "sk-shared");
}

} // namespace
