// Replies the account service should never give, and no reply at all: clear errors, no session.
#include "Utilities/AwaitTask.h"

#include "Platform/Auth/AuthService.h"
#include "Support/TestEnvironment.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Answers every request with one canned reply, or (stalled) reads it and never answers.
class CannedServer : public QTcpServer {
public:
    QByteArray reply;
    bool stalled = false;
    // Counts reads that begin with POST, not connections.
    int requests = 0;

    CannedServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray data = socket->readAll();
                    // A request can arrive in several reads. The chunk that starts with POST is
                    // counted and answered, while a body that follows separately is ignored, so it
                    // does not count as a second request.
                    if (!data.startsWith("POST"))
                        return;
                    ++requests;
                    if (!stalled) {
                        socket->write(reply);
                        // Closes once the pending bytes are written, so the reply is not cut
                        // short.
                        socket->disconnectFromHost();
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void answer(int status, const QByteArray& body, const QByteArray& contentType = "application/json")
    {
        // The length is taken from the body, so even broken JSON arrives as a complete HTTP reply:
        // "hello" is sent with Content-Length 5 and an empty body with 0. The failures tested here
        // therefore come from the content and not from a broken transfer.
        reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType
                + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
};

// Returns 0 when the task ends without an `AuthError`, and otherwise the error's code. It also
// checks that each caught error has a text to show.
qint64 codeOf(QCoro::Task<AuthDataResult> task)
{
    try {
        awaitTask(std::move(task));
        return 0;
    } catch (const AuthError& error) {
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        return error.errorCode();
    }
}

TEST(AuthHttpFailureTest, ErrorRepliesAndBrokenBodiesGiveClearErrors)
{
    CannedServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The port is known only after `listen` has succeeded.
    AuthConfiguration configuration = AuthConfiguration::emulator(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    AuthService service(configuration, AuthSessionStore::inMemory());

    const QByteArray googleError = R"({"error":{"code":403,"message":"PERMISSION_DENIED","status":"PERMISSION_DENIED"}})";
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        qint64 code;
    };
    // The status decides when the body says nothing useful: 429 with plain text gives the same
    // code as 429 with a JSON message. For 400 the message matters, as API_KEY_INVALID has a code
    // of its own. The 200 rows show that a success status is not enough without a well-formed
    // object holding the tokens.
    const Case cases[] = {
        {"401 without body", 401, "", AuthError::internalError},
        {"403 with an error body", 403, googleError, AuthError::internalError},
        {"429", 429, "Too many", AuthError::tooManyRequests},
        {"429 with its message", 429, R"({"error":{"message":"TOO_MANY_ATTEMPTS_TRY_LATER"}})", AuthError::tooManyRequests},
        {"500", 500, "<html>oops</html>", AuthError::internalError},
        {"400 invalid key", 400, R"({"error":{"code":400,"message":"API_KEY_INVALID"}})", AuthError::invalidAPIKey},
        {"not JSON", 200, "hello", AuthError::internalError},
        {"truncated", 200, R"({"idToken":"abc","refreshTok)", AuthError::internalError},
        {"a list, not an object", 200, "[]", AuthError::internalError},
        {"wrong types", 200, R"({"idToken":5,"refreshToken":true,"localId":[],"expiresIn":"soon"})", AuthError::internalError},
        {"missing tokens", 200, R"({"localId":"u1"})", AuthError::internalError},
    };
    // One service runs through all the rows, so a session wrongly kept from one row would show up
    // in the checks that follow.
    for (const Case& c : cases) {
        server.answer(c.status, c.body);
        EXPECT_EQ(codeOf(service.signIn(QString("a@example.com"), QString("secret123"))), c.code) << c.name;
        EXPECT_FALSE(awaitTask(service.currentUser())) << c.name;
    }
    // Tokens good, but the account lookup is broken: still no session.
    server.answer(200, R"({"idToken":"i","refreshToken":"r","localId":"u1","expiresIn":"3600","users":"none"})");
    // The server gives this same body to the sign-in and to the lookup after it. The token fields
    // satisfy the first, but `users` is a string and fails the second.
    EXPECT_EQ(codeOf(service.signIn(QString("a@example.com"), QString("secret123"))), AuthError::internalError);
    EXPECT_FALSE(awaitTask(service.currentUser()));
}

TEST(AuthHttpFailureTest, NoAnswerIsANetworkError)
{
    // Refused: a port nobody listens on any more.
    quint16 closedPort = 0;
    {
        // Leaving this scope destroys the listener and frees its port, so a later connection there
        // is refused.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    AuthService refused(AuthConfiguration::emulator(QStringLiteral("127.0.0.1:%1").arg(closedPort)),
                        AuthSessionStore::inMemory());
    EXPECT_EQ(codeOf(refused.createUser("a@example.com", "secret123")), AuthError::networkError);

    // Stalled: the request is read, the answer never comes.
    CannedServer stalled;
    stalled.stalled = true;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    AuthConfiguration configuration = AuthConfiguration::emulator(QStringLiteral("127.0.0.1:%1").arg(stalled.serverPort()));
    // A short limit of 200 ms keeps the test quick; it is set before the service is built from the
    // configuration.
    configuration.requestTimeoutMs = 200;
    AuthService waiting(configuration, AuthSessionStore::inMemory());
    try {
        // Awaited directly instead of through `codeOf`, which would drop the error and with it the
        // detail checked below.
        awaitTask(waiting.createUser("a@example.com", "secret123"));
        FAIL() << "no error";
    } catch (const AuthError& error) {
        EXPECT_EQ(error.errorCode(), AuthError::networkError);
        EXPECT_EQ(error.detail(), "timed out");
    }
    // One request shows that the server was reached, unlike in the refused case, and that the
    // timeout did not lead to a second attempt.
    EXPECT_EQ(stalled.requests, 1);
    EXPECT_FALSE(awaitTask(waiting.currentUser()));
}

} // namespace
