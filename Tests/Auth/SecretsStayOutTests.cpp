// No password, token or recovery code reaches a log line, standard output or a plain
// file while an account is made, used and left; screen tracking writes nothing at all.
#include "AuthFixture.h"

#include "Data/Cloud/Analytics/ViewTracker.h"
#include "Support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

// Qt's message handler is a plain function pointer and cannot carry state, so the captured lines
// live in a global that each `Capture` clears. Two captures must not overlap.
QStringList g_messages;
// Qt may call the handler from any thread that logs.
std::mutex g_mutex;

void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    const std::lock_guard lock(g_mutex);
    g_messages << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

// Every log message (all categories, all levels) and everything written to stdout while it lives.
class Capture {
public:
    Capture()
    {
        // Debug output is switched on for the categories, so that messages normally filtered out
        // are captured too.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        g_messages.clear();
        m_previous = qInstallMessageHandler(collect);
        // Text buffered earlier belongs to the real stdout; without this flush it would land in
        // the capture file.
        std::fflush(stdout);
        m_file.open();
        // Keeps a second descriptor for the real stdout, since `dup2` below replaces the original
        // one. A value of -1 in this field means that no capture is running.
        m_savedStdout = dup(STDOUT_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~Capture() { end(); }

    void end()
    {
        // Makes `end()` repeatable: a test calls it before checking, and the destructor calls it
        // again. The destructor also restores stdout when a failed ASSERT leaves the test early.
        if (m_savedStdout < 0)
            return;
        // Moves what is still buffered into the capture file before stdout is switched back.
        std::fflush(stdout);
        dup2(m_savedStdout, STDOUT_FILENO);
        close(m_savedStdout);
        m_savedStdout = -1;
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

    QString logs() const { return g_messages.join('\n'); }
    QByteArray standardOutput()
    {
        // Opened anew by name to read from the start, because the offset of `m_file` has moved
        // along with the writes. Call it after `end()`, when the buffer has been flushed.
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    QtMessageHandler m_previous = nullptr;
    QTemporaryFile m_file;
    int m_savedStdout = -1;
};

QByteArray plainFiles(const QString& root)
{
    QByteArray all;
    // Hidden files and subfolders are included, since a secret could be written to either.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

TEST_F(AuthEmulatorTest, NoSecretReachesALogStandardOutputOrAFile)
{
    const KeychainStore keychain = KeychainStore::inMemory();
    const QString password = "Pa55-word-never-shown";
    const QString recoveryCode = "recovery words never shown";
    QStringList secrets{password, recoveryCode};

    // Starts before the client exists, so messages from its creation are captured as well.
    Capture capture;
    {
        auto [client, service, helper] = makeClient(keychain);
        ASSERT_TRUE(awaitTask(client->createAccount("quiet@example.com", password)));
        const QString uid = awaitTask(client->userID());
        awaitTask(helper.saveRecoveryCode(recoveryCode, uid));
        awaitTask(helper.savePassword(password, uid));
        // The wrong password contains the right one, so logging the failed attempt would also be
        // found by the search below.
        EXPECT_THROW(awaitTask(client->signIn(QString("quiet@example.com"), password + "x")), AuthError);
        ASSERT_TRUE(awaitTask(client->signIn(QString("quiet@example.com"), password)));
        awaitTask(client->currentAuthState());
        // Both results are searched for, whether or not the second call returns a new token.
        secrets << awaitTask(client->idToken()) << awaitTask(client->idToken(true));
        // `makeClient` stores the session under this key, and the store is shared with the client,
        // so the refresh token can be read from here.
        const QString session = *awaitTask(keychain.read("AuthSession"));
        secrets << QJsonDocument::fromJson(session.toUtf8()).object().value("refreshToken").toString();
        awaitTask(client->sendPasswordReset("quiet@example.com"));
        const auto codes = QJsonDocument::fromJson(emulatorCall("GET", "/emulator/v1/projects/p/oobCodes").body)
                               .object().value("oobCodes").toArray();
        secrets << codes[0].toObject().value("oobCode").toString();
        // A failing deletion logs its error, never the credential.
        awaitTask(helper.deletePassword(uid));
        EXPECT_FALSE(awaitTask(client->deleteAccount()));
        awaitTask(client->signOut());
    }
    // Ends before the checks, so that the test framework's own output goes to the real stdout.
    capture.end();

    const QString logs = capture.logs();
    const QByteArray out = capture.standardOutput();
    const QByteArray files = plainFiles(TestSupport::testRoot());
    EXPECT_TRUE(logs.contains("signed in")) << "the capture works";
    for (const QString& secret : secrets) {
        // An empty string is contained in every text, and a very short one could match by chance.
        // The fixed password has 21 characters and passes.
        ASSERT_GE(secret.size(), 16);
        // A failure prints just the first 8 characters, enough to tell which secret was found.
        EXPECT_FALSE(logs.contains(secret)) << "log: " << secret.left(8).toStdString();
        EXPECT_FALSE(out.contains(secret.toUtf8())) << "stdout: " << secret.left(8).toStdString();
        EXPECT_FALSE(files.contains(secret.toUtf8())) << "file: " << secret.left(8).toStdString();
    }
}

TEST(ScreenTrackingTest, EventsAreFormedAndDroppedWithoutATrace)
{
    const QVariantMap screen = ViewTracker::screenParameters(ViewTracker::ViewName::today);
    EXPECT_EQ(screen.value("screen_name").toString(), "Today");
    // The timestamp is in seconds, hence the division by 1000.0; a difference of up to 60 seconds
    // is accepted.
    EXPECT_NEAR(screen.value("timestamp").toDouble(), QDateTime::currentMSecsSinceEpoch() / 1000.0, 60);
    const QVariantMap feature = ViewTracker::featureParameters("addTask", "Not a known screen");
    // `QVariantMap` returns its keys in sorted order, so the expected list is alphabetical.
    EXPECT_EQ(feature.keys(), (QStringList{"feature_name", "screen_name", "timestamp"}));

    Capture capture;
    const auto tracker = arch::dependency<ViewTrackerProvider>();
    tracker->trackScreen(ViewTracker::ViewName::planner);
    tracker->trackFeature("addTask", "Tasks");
    capture.end();
    EXPECT_EQ(capture.logs(), "");
    EXPECT_TRUE(capture.standardOutput().isEmpty());
    EXPECT_TRUE(plainFiles(TestSupport::testRoot() + "/data").isEmpty());
    EXPECT_NE(arch::dependency<ViewTrackerProvider>(), nullptr);
}

} // namespace
