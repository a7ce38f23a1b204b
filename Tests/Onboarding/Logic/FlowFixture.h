/*
 * Sets up the onboarding flow for tests with a real account service and document store talking to
 * a local emulator, and with recording clients for the rest. SetUp wires the parts in order:
 * emulator, account service, auth client, then the document store, which takes its credentials
 * from the auth client. makeStore hands the same parts to the flow as dependencies. Other helpers
 * put accounts, records and tasks in place as if another device had made them, and read back the
 * keychain and the warning shown.
 */
#pragma once

#include "StageTable.h"

#include "Cloud/CloudTestSupport.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"

#include "cloud-emulator/CloudEmulator.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Models/SharedKeys.h"
#include "Platform/Auth/AuthService.h"
#include "Platform/Cloud/DocumentStore.h"
#include "VelCore/Crypto/CryptoUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace OnboardingTest {

// The flow over the account service of the local emulator (real HTTP over
// loopback), the user's documents in the emulator's document database, a real
// local store file and an in-memory keychain. The user record's document is
// the recording client's: the live user client is not part of this build.
class OnboardingFlowTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud cloud;
    DataManager data = DataManager::make(false);
    KeychainStore keychainStore = KeychainStore::inMemory();
    KeychainHelper keychain{keychainStore};
    CloudEmulator emulator;
    std::shared_ptr<AuthService> service;
    std::shared_ptr<FirebaseAuthClient> auth;

    void SetUp() override
    {
        // The warning sits under a shared key outside the fixture; one left there earlier would
        // turn up in warningText().
        SharedKey::warning().set(std::nullopt);
        // Has to come first, as the host, port and base URL read below belong to the running
        // emulator.
        ASSERT_TRUE(emulator.start(0));
        AuthStateManager::Services services;
        service = std::make_shared<AuthService>(AuthConfiguration::emulator(emulator.hostAndPort()),
                                                AuthSessionStore::inMemory());
        services.service = service;
        services.keychain = keychain;
        // Fetched once here and copied into the callback, so showing a warning does not look up
        // the dependency again at that time.
        const auto clock = arch::dependency<arch::MainQueueProvider>();
        services.showWarning = [clock](const LocalizedText& title, const std::optional<LocalizedText>& description,
                                       WarningType type) { showWarning(title, description, type, clock); };
        auth = makeFirebaseAuthClient(std::move(services));

        cloud::CloudConfig config;
        config.baseUrl = emulator.baseUrl();
        config.projectID = emulator.options().projectId;
        // Far longer than a test should take, so periodic polling stays out of the way.
        config.pollInterval = std::chrono::minutes(10);
        config.requestTimeout = std::chrono::milliseconds(3000);
        // Retries start at 20 ms and stay within 200 ms, so several fit into the time a test store
        // waits.
        config.retryFirst = std::chrono::milliseconds(20);
        config.retryLast = std::chrono::milliseconds(200);
        const auto client = auth;
        // The lambda is a coroutine, and its capture lives in the function object and not in the
        // coroutine's frame, so that object must outlive a suspended call. Capturing a copy of the
        // shared pointer keeps the auth client alive without going through the fixture.
        const cloud::CredentialsSource credentials =
            [client](bool forceRefresh) -> QCoro::Task<cloud::CloudCredentials> {
            const QString uid = co_await client->userID();
            const QString token = co_await client->idToken(forceRefresh);
            co_return cloud::CloudCredentials{uid, token};
        };
        // The outbox uses the database of the same data manager that makeStore passes to the flow.
        documents = cloud::DocumentStore::make(config, credentials, std::make_shared<LocalOutbox>(data.database));
        cloud.client->documentStore = documents;
    }

    void TearDown() override
    {
        expireWarnings();
        // Gives up the recording client's reference to the document store; the fixture's own goes
        // with `documents`.
        cloud.client->documentStore.reset();
    }

    std::unique_ptr<arch::TestStore<F>> makeStore(F::State initial)
    {
        // Passes on the very objects that SetUp connected, so what the flow does can be seen
        // through the fixture's members.
        auto store = std::make_unique<arch::TestStore<F>>(std::move(initial), [this](arch::DependencyValues& d) {
            d.set<FirebaseAuthClientProvider>(auth);
            d.set<FirestoreClientProvider>(cloud.client);
            d.set<SwiftDataProvider>(data);
            d.set<KeychainStoreProvider>(keychainStore);
        });
        // Effects here make real HTTP requests, so the store is given a generous time to wait for
        // them.
        store->setTimeout(8000);
        return store;
    }

    static F::State at(S stage)
    {
        F::State s(false, false);
        s.stage = stage;
        // The stage was assigned directly, without the flow's own steps, so the button and the
        // pet's text that go with it are filled in here.
        F::updatePrimaryButton(s);
        s.petState.petText = row(stage).petText;
        return s;
    }

    // An e-mail account made on another device: its uid; nobody is signed in here afterwards.
    QString existingAccount(const QString& email, const QString& password)
    {
        // Creating the account goes through the same service the flow uses, hence the sign-out
        // before the test begins.
        const AuthDataResult made = CloudTest::await(service->createUser(email, password));
        CloudTest::await(service->signOut());
        return made.user.uid;
    }

    // The account's record in the cloud, as another device stored it.
    void cloudRecord(const QString& uid, const QString& nickname, std::optional<QString> code)
    {
        UserInfo record(QMap<QString, bool>{}, 0, QString(), false, uid, Date(0), nickname, std::move(code), nickname);
        // User records go to the recording client's documents, unlike the task below, which goes
        // into the emulator's database.
        cloud.documents->putRemote(QStringLiteral("users"), uid, record.toJson());
    }

    // A task of the account, its title sealed with `code`, as another device wrote it.
    void encryptedTask(const QString& uid, const QString& code)
    {
        cloud::FieldMap fields;
        fields[QStringLiteral("userID")] = cloud::FieldValue::fromText(uid);
        fields[QStringLiteral("isEncrypted")] = cloud::FieldValue::fromBool(true);
        // Only the title is encrypted; the owner and the flag stay readable. Opening the title
        // again takes the same `code`.
        fields[QStringLiteral("title")] = cloud::FieldValue::fromText(CryptoUtils::encryptData("Buy milk", code));
        const QString now = QStringLiteral("2026-01-01T00:00:00.000000Z");
        // Writes the row straight into the database instead of sending a request, so nobody has to
        // be signed in. The id is fixed, so a second call in one test would reuse T1.
        emulator.database().query(
            QStringLiteral("INSERT INTO documents (project, collection, id, fields, owner, createTime, updateTime) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {emulator.options().projectId, QStringLiteral("tasks"), QStringLiteral("T1"),
             QString::fromUtf8(QJsonDocument(cloud::fieldsToRest(fields)).toJson(QJsonDocument::Compact)), uid, now,
             now});
    }

    std::optional<QString> keychainItem(const QString& name)
    {
        return CloudTest::await(keychainStore.read(name));
    }

    QString warningText()
    {
        // Gives "title: description", the title alone if there is no description, or an empty
        // string if no warning is shown.
        const std::optional<Warning> shown = SharedKey::warning().value();
        if (!shown)
            return QString();
        return shown->title.toString()
            + (shown->description ? QStringLiteral(": ") + shown->description->toString() : QString());
    }

    // Declared last, so the fixture lets go of it before the emulator it talks to and the data
    // manager behind its outbox.
    std::shared_ptr<cloud::DocumentStore> documents;
};

} // namespace OnboardingTest
