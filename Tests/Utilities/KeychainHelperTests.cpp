/*
 * Checks the saving, reading and deleting of recovery codes, API keys and passwords, first in
 * memory and then over the D-Bus secret service. The helper's calls return coroutine tasks, which
 * awaitTask runs to their result or exception, so each test reads as a plain sequence; readError
 * turns an expected exception into a value to compare. The store given to a helper decides where
 * its items go, which lets one test put in a write that fails. The live tests depend on the
 * session bus: two run only where a secret service is registered, one only where none is.
 */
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

// Awaits the task and returns the KeychainError it throws, or nullopt when it ends normally, so an
// unexpected success shows up as a failed comparison. The text that was read is dropped. An
// exception of another type is not caught here and goes on to the test.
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
    const KeychainHelper keychain;
    awaitTask(keychain.saveRecoveryCode("alpha beta gamma", "User1"));
    EXPECT_EQ(awaitTask(keychain.getRecoveryCode("User1")), "alpha beta gamma");
    // A recovery code is an ordinary item named "RecoveryCode-" plus the user, so the general get
    // finds it under that name.
    EXPECT_EQ(awaitTask(keychain.get("RecoveryCode-User1", KeychainError::noPassword())), "alpha beta gamma");
    // "user1" differs from the saved "User1" only in case, so user names must match exactly. The
    // empty name also ends in noRecoveryCode.
    for (const char* other : {"user1", "User2", ""})
        EXPECT_EQ(readError(keychain.getRecoveryCode(other)), KeychainError::noRecoveryCode()) << other;
    // A space in place of the hyphen is another name, so nothing is found. Asked for as a
    // password, a missing item is noPassword, not noRecoveryCode.
    EXPECT_EQ(readError(keychain.getPassword("RecoveryCode User1")), KeychainError::noPassword());

    // A second save under the same user replaces the code, and one delete then leaves nothing to
    // read.
    awaitTask(keychain.saveRecoveryCode("second", "User1"));
    EXPECT_EQ(awaitTask(keychain.getRecoveryCode("User1")), "second");

    awaitTask(keychain.deleteRecoveryCode("User1"));
    EXPECT_EQ(readError(keychain.getRecoveryCode("User1")), KeychainError::noRecoveryCode());
    awaitTask(keychain.deleteRecoveryCode("User1")); // missing: no error
}

TEST(KeychainHelperTest, ServiceKeysAndPasswords)
{
    const KeychainHelper keychain;
    EXPECT_EQ(readError(keychain.getApiKey("openAiKey")), KeychainError::noApiKey());
    awaitTask(keychain.saveApiKey(ApiKey("openAiKey", "sk-123")));
    EXPECT_EQ(awaitTask(keychain.getApiKey("openAiKey")), "sk-123");

    // The secret comes first and the name second, as in saveRecoveryCode. Both are texts, so
    // swapped arguments would still compile.
    awaitTask(keychain.savePassword("pa55", "uid-9"));
    EXPECT_EQ(awaitTask(keychain.getPassword("uid-9")), "pa55");
    awaitTask(keychain.savePassword("n3w", "uid-9"));
    EXPECT_EQ(awaitTask(keychain.getPassword("uid-9")), "n3w");
    awaitTask(keychain.deletePassword("uid-9"));
    EXPECT_EQ(readError(keychain.getPassword("uid-9")), KeychainError::noPassword());
}

// A write that always fails. The co_return is never reached, but having it in the body makes this
// function a coroutine: the exception is kept in the task and thrown when the task is awaited, not
// at the call.
QCoro::Task<void> refuseWrite(QString, QString)
{
    throw KeychainError::unknown(5, "locked");
    co_return;
}

TEST(KeychainHelperTest, AFailedWriteReachesTheCaller)
{
    KeychainStore refusing = KeychainStore::inMemory();
    // Only write is replaced; the other operations stay those of the in-memory store.
    refusing.write = refuseWrite;
    const KeychainHelper keychain(refusing);
    try {
        awaitTask(keychain.saveRecoveryCode("code", "u1"));
        // Reached only when nothing was thrown. Without this line the test would pass if the
        // helper swallowed the error.
        ADD_FAILURE() << "the failed write was not reported";
    } catch (const KeychainError& error) {
        // The 5 and "locked" thrown in refuseWrite must arrive unchanged, and the description
        // joins them into one sentence.
        EXPECT_EQ(error.kind(), KeychainError::Kind::unknown);
        EXPECT_EQ(error.status(), 5);
        EXPECT_EQ(error.localizedDescription(), "Keychain error (status 5): locked");
    }
}

// Asks the session bus whether the secret service name has an owner at this moment. No connection
// or no bus interface counts as no.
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
    // Made from the scope's keychain and kept: the operations run on after it is gone.
    const KeychainHelper keychain = arch::withDependencies(
        [](arch::DependencyValues& d) { d.set<KeychainStoreProvider>(KeychainStore::secretService()); },
        [] { return KeychainHelper(); });
    {
        // The random part keeps the test away from items already in the user's real keychain, and
        // keeps two runs apart.
        const QString user = QStringLiteral("velbin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        awaitTask(keychain.saveRecoveryCode("ünïcode code", user));
        EXPECT_EQ(awaitTask(keychain.getRecoveryCode(user)), "ünïcode code");
        awaitTask(keychain.saveRecoveryCode("replaced", user));
        EXPECT_EQ(awaitTask(keychain.getRecoveryCode(user)), "replaced");
        awaitTask(keychain.deleteRecoveryCode(user));
        EXPECT_EQ(readError(keychain.getRecoveryCode(user)), KeychainError::noRecoveryCode());
        awaitTask(keychain.deleteRecoveryCode(user));
    }
}

// A read started ahead serves the next read of its item, and of the items it
// names; a write or delete in between is never hidden by the older text.
TEST(KeychainLiveTest, ReadsAheadServeTheNextReadUnlessTheItemChanged)
{
    if (!secretServiceAnswers())
        GTEST_SKIP() << "no secret service on the session bus";
    const KeychainHelper keychain(KeychainStore::secretService());
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString first = QStringLiteral("velbin-ahead-") + tag;
    const QString user = QStringLiteral("velbin-ahead-user-") + tag;
    // The item named by first holds the user name as its text, and that user name leads to the
    // recovery code. The read ahead below follows this chain.
    awaitTask(keychain.savePassword(user, first));
    awaitTask(keychain.saveRecoveryCode("kept code", user));

    // The text of first is user, so the function names that user's recovery code as the next item
    // to read ahead.
    KeychainStore::readAhead(first, [](const QString& text) { return QStringList{KeychainHelper::recoveryCodeItem(text)}; });
    EXPECT_EQ(awaitTask(keychain.getPassword(first)), user);
    EXPECT_EQ(awaitTask(keychain.getRecoveryCode(user)), "kept code");

    // Written, then deleted, after the reads ahead started.
    KeychainStore::readAhead(first);
    // Nothing waits for the read ahead, so it may still be under way when this write starts. The
    // next read must give "changed", not the user name stored before.
    awaitTask(keychain.savePassword("changed", first));
    EXPECT_EQ(awaitTask(keychain.getPassword(first)), "changed");
    KeychainStore::readAhead(first);
    awaitTask(keychain.deletePassword(first));
    EXPECT_EQ(readError(keychain.getPassword(first)), KeychainError::noPassword());

    // A missing item read ahead is missing for the reader too.
    KeychainStore::readAhead(first, [](const QString&) { return QStringList{QStringLiteral("never-read")}; });
    EXPECT_EQ(readError(keychain.getPassword(first)), KeychainError::noPassword());
    // The item named by first is already deleted, so this removes the last thing the test left in
    // the real keychain.
    awaitTask(keychain.deleteRecoveryCode(user));
}

// Without a secret service nothing is written anywhere, and the caller hears so.
TEST(KeychainLiveTest, NoSecretServiceIsAnErrorNotAPlainTextFile)
{
    if (secretServiceAnswers())
        GTEST_SKIP() << "a secret service answers here";
    const KeychainHelper keychain(KeychainStore::secretService());
    EXPECT_THROW(awaitTask(keychain.saveRecoveryCode("plain-secret-0451", "u1")), KeychainError);
    // Hidden files and subfolders are searched too, since a fallback copy could lie in either.
    // Each file must open, because an unread one could hold the text.
    QDirIterator files(TestSupport::testRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("plain-secret-0451")) << file.fileName().toStdString();
    }
}

} // namespace
