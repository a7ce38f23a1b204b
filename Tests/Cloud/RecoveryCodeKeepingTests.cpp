// The recovery code of the cloud user record, opened with the e-mail password,
// becomes this device's only once it opens the account's encrypted data.
#include "CloudTestSupport.h"

#include "Support/RecordingNotificationCenter.h"

#include "VelCore/Crypto/CryptoUtils.h"

using namespace CloudTest;

namespace {

// Each case plays two devices of one account against one emulator: a writer uploads the user
// record, then a fresh reader that knows the same password fetches it. The order is putTask,
// saveRecord, then fetchUserInfo, since the fetch judges the record's code by the account's task.
// The cases share the emulator's documents, so each writes the task and the record anew before it
// reads.
class RecoveryCodeKeeping : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    // Members are initialised in the order they are declared, so the emulator must stay above the
    // token it issues.
    QString token = emulator.account("alice");
    const QString password = QStringLiteral("secret password");
    const QString code = QStringLiteral("recovery-code-of-alice");

    void SetUp() override { ASSERT_TRUE(emulator.server->start(0)); }

    std::unique_ptr<Device> device(const QString& name, const std::optional<QString>& signedInCode)
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             emulator.config());
        // A missing code reaches signInAs as an empty string, while recoveryCode below still tells
        // none from empty.
        made->signInAs(QStringLiteral("alice"), token, signedInCode.value_or(QString()));
        *made->recoveryCode = signedInCode;
        return made;
    }

    // The user record as a device signed in with `recordCode` saves it.
    void saveRecord(const QString& recordCode)
    {
        // Cases with the same record code reopen the same writer store file, as its name comes
        // from the code.
        auto writer = device(QStringLiteral("writer-") + recordCode, recordCode);
        await(writer->keychain.savePassword(password, "alice"));
        UserInfo user = UserInfo::empty();
        user.nickname = "Al";
        await(writer->users->saveUserInfo(user));
        // Without this wait the reader could fetch the record of the case before.
        ASSERT_TRUE(await(writer->store->flush()));
    }

    // The account's one task: its title sealed with `dataCode`, or in the clear without one.
    void putTask(const std::optional<QString>& dataCode)
    {
        const QString title = dataCode ? CryptoUtils::encryptData("Buy milk", *dataCode) : QStringLiteral("Buy milk");
        // The fixed id makes each case replace the task of the one before.
        emulator.putDocument("tasks", "t1",
                             {{"userID", cloud::FieldValue::fromText("alice")},
                              {"isEncrypted", cloud::FieldValue::fromBool(dataCode.has_value())},
                              {"title", cloud::FieldValue::fromText(title)}},
                             "alice");
    }
};

TEST_F(RecoveryCodeKeeping, TheRecordsCodeIsKeptOnlyWhenItOpensTheAccountsData)
{
    using Status = FetchedUserInfo::Status;
    struct Case {
        const char* name;
        QString recordCode;               // sealed in the record with the password
        std::optional<QString> dataCode;  // seals the account's task (none: no encrypted data)
        std::optional<QString> keychainCode;
        Status status;
        std::optional<QString> returned;
        QString keptAfter;                // the keychain's code afterwards (empty: none)
    };
    const QString stale = QStringLiteral("stale-code");
    // In the third row the password opens the record and yields the stale code, but the task is
    // sealed with the other one: the user info still arrives, without a code, and the keychain
    // stays empty.
    const Case cases[] = {
        {"it opens the data", code, code, std::nullopt, Status::found, code, code},
        {"no encrypted data to open", code, std::nullopt, std::nullopt, Status::found, code, code},
        {"a stale code is not kept", stale, code, std::nullopt, Status::withoutRecoveryCode, std::nullopt, QString()},
        {"a stale code never replaces the kept one", stale, code, code, Status::withoutRecoveryCode, std::nullopt, code},
        {"the code already kept", code, code, code, Status::found, code, code},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putTask(c.dataCode);
        saveRecord(c.recordCode);

        // The reader is signed in without a code and over a new store file, so a returned code
        // can't be its own.
        auto other = device(QStringLiteral("other%1").arg(n++), std::nullopt);
        await(other->keychain.savePassword(password, "alice"));
        if (c.keychainCode)
            await(other->keychain.saveRecoveryCode(*c.keychainCode, "alice"));
        const FetchedUserInfo fetched = await(other->users->fetchUserInfo());
        EXPECT_EQ(fetched.status, c.status);
        ASSERT_TRUE(fetched.userInfo);
        EXPECT_EQ(fetched.userInfo->recoveryCode, c.returned);
        EXPECT_EQ(*other->restoredCodes, c.returned ? QStringList{*c.returned} : QStringList{});
        QString kept;
        try {
            // A keychain without a code throws, which is turned into the empty string that
            // keptAfter uses for none.
            kept = await(other->keychain.getRecoveryCode("alice"));
        } catch (const KeychainHelper::KeychainError&) {
            kept.clear();
        }
        EXPECT_EQ(kept, c.keptAfter);
    }
}

} // namespace
