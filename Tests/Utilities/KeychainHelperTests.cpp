#include "AwaitTask.h"

#include "Utilities/KeychainHelper.h"

#include "Arch/Dependencies.h"
#include "Support/TestEnvironment.h"
#include "VelCore/Models/ApiKey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using KeychainError = KeychainHelper::KeychainError;

std::optional<KeychainError> readError(QCoro::Task<QString> task)
{
    try {
        awaitTask(std::move(task));
        return std::nullopt;
    } catch (const KeychainError& error) {
        return error;
    }
}

// The helper over the in-memory keychain (the test value).
TEST(KeychainHelperTest, RecoveryCodesBelongToOneUserAndNameExactly)
{
    awaitTask(KeychainHelper::saveRecoveryCode("alpha beta gamma", "User1"));
    EXPECT_EQ(awaitTask(KeychainHelper::getRecoveryCode("User1")), "alpha beta gamma");
    EXPECT_EQ(awaitTask(KeychainHelper::get("RecoveryCode-User1", KeychainError::noPassword())), "alpha beta gamma");
    for (const char* other : {"user1", "User2", ""})
        EXPECT_EQ(readError(KeychainHelper::getRecoveryCode(other)), KeychainError::noRecoveryCode()) << other;
    EXPECT_EQ(readError(KeychainHelper::getPassword("RecoveryCode User1")), KeychainError::noPassword());

    awaitTask(KeychainHelper::saveRecoveryCode("second", "User1"));
    EXPECT_EQ(awaitTask(KeychainHelper::getRecoveryCode("User1")), "second");

    awaitTask(KeychainHelper::deleteRecoveryCode("User1"));
    EXPECT_EQ(readError(KeychainHelper::getRecoveryCode("User1")), KeychainError::noRecoveryCode());
    awaitTask(KeychainHelper::deleteRecoveryCode("User1")); // missing: no error
}

TEST(KeychainHelperTest, ServiceKeysAndPasswords)
{
    EXPECT_EQ(readError(KeychainHelper::getApiKey("openAiKey")), KeychainError::noApiKey());
    awaitTask(KeychainHelper::saveApiKey(ApiKey("openAiKey", "sk-123")));
    EXPECT_EQ(awaitTask(KeychainHelper::getApiKey("openAiKey")), "sk-123");

    awaitTask(KeychainHelper::savePassword("pa55", "uid-9"));
    EXPECT_EQ(awaitTask(KeychainHelper::getPassword("uid-9")), "pa55");
    awaitTask(KeychainHelper::savePassword("n3w", "uid-9"));
    EXPECT_EQ(awaitTask(KeychainHelper::getPassword("uid-9")), "n3w");
    awaitTask(KeychainHelper::deletePassword("uid-9"));
    EXPECT_EQ(readError(KeychainHelper::getPassword("uid-9")), KeychainError::noPassword());
}

QCoro::Task<void> refuseWrite(QString, QString)
{
    throw KeychainError::unknown(5, "locked");
    co_return;
}

TEST(KeychainHelperTest, AFailedWriteReachesTheCaller)
{
    KeychainStore refusing = KeychainStore::inMemory();
    refusing.write = refuseWrite;
    arch::withDependencies([&](arch::DependencyValues& d) { d.set<KeychainStoreProvider>(refusing); }, [] {
        try {
            awaitTask(KeychainHelper::saveRecoveryCode("code", "u1"));
            ADD_FAILURE() << "the failed write was not reported";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.kind(), KeychainError::Kind::unknown);
            EXPECT_EQ(error.status(), 5);
            EXPECT_EQ(error.localizedDescription(), "Keychain error (status 5): locked");
        }
    });
}

bool secretServiceAnswers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// The real secret service, only where one answers.
TEST(KeychainLiveTest, RoundTripThroughTheSecretService)
{
    if (!secretServiceAnswers())
        GTEST_SKIP() << "no secret service on the session bus";
    const KeychainStore live = KeychainStore::secretService();
    arch::withDependencies([&](arch::DependencyValues& d) { d.set<KeychainStoreProvider>(live); }, [] {
        const QString user = QStringLiteral("velbin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        awaitTask(KeychainHelper::saveRecoveryCode("ünïcode code", user));
        EXPECT_EQ(awaitTask(KeychainHelper::getRecoveryCode(user)), "ünïcode code");
        awaitTask(KeychainHelper::saveRecoveryCode("replaced", user));
        EXPECT_EQ(awaitTask(KeychainHelper::getRecoveryCode(user)), "replaced");
        awaitTask(KeychainHelper::deleteRecoveryCode(user));
        EXPECT_EQ(readError(KeychainHelper::getRecoveryCode(user)), KeychainError::noRecoveryCode());
        awaitTask(KeychainHelper::deleteRecoveryCode(user));
    });
}

// Without a secret service nothing is written anywhere, and the caller hears so.
TEST(KeychainLiveTest, NoSecretServiceIsAnErrorNotAPlainTextFile)
{
    if (secretServiceAnswers())
        GTEST_SKIP() << "a secret service answers here";
    const KeychainStore live = KeychainStore::secretService();
    arch::withDependencies([&](arch::DependencyValues& d) { d.set<KeychainStoreProvider>(live); }, [] {
        EXPECT_THROW(awaitTask(KeychainHelper::saveRecoveryCode("plain-secret-0451", "u1")), KeychainError);
    });
    QDirIterator files(TestSupport::testRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("plain-secret-0451")) << file.fileName().toStdString();
    }
}

} // namespace
