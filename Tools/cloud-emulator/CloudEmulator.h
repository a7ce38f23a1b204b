#pragma once

#include "cloud-emulator/EmulatorDatabase.h"

#include <QByteArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

// One request as a route sees it. `path` is decoded and has the service prefix
// ("/identitytoolkit.googleapis.com", "/securetoken.googleapis.com") removed,
// so "/v1/accounts:signUp" reaches the same route from our clients and from
// the official SDKs pointed at an emulator host.
struct EmulatorRequest {
    QString method;
    QString path;
    QUrlQuery query;
    QByteArray body;
    QString contentType;
    QString authorization;
    // The captures of the route's pattern.
    QRegularExpressionMatch match;

    // The body as a JSON object; throws EmulatorError (400) when it is not one.
    QJsonObject json() const;
    // The body as an HTML form (application/x-www-form-urlencoded).
    QUrlQuery form() const;
};

struct EmulatorResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";

    static EmulatorResponse json(const QJsonObject& object, int status = 200);
    // The error body of the Google APIs:
    // {"error":{"code":400,"message":"EMAIL_EXISTS","errors":[...],"status":"INVALID_ARGUMENT"}}
    static EmulatorResponse error(int status, const QString& message, const QString& googleStatus = QString());
};

// Thrown by a route to answer with an error body.
class EmulatorError : public std::runtime_error {
public:
    EmulatorError(int status, QString message, QString googleStatus = QString());
    int status;
    QString message;
    QString googleStatus;
};

// A loopback server speaking the REST subset of the account service and the
// document database that our clients and the official SDKs use, with its data
// in one SQLite file. Requests are served one at a time (routes need no locks
// of their own) on the server's threads, so a test may drive Qt clients on its
// own event loop while the emulator answers.
class CloudEmulator {
public:
    struct Options {
        // ":memory:" keeps the data for the life of the object.
        QString dataFile = QStringLiteral(":memory:");
        QString host = QStringLiteral("127.0.0.1");
        // The project named in the tokens the emulator signs.
        QString projectId = QStringLiteral("velbin-local");
        qint64 idTokenLifetimeSeconds = 3600;
    };

    using Handler = std::function<EmulatorResponse(const EmulatorRequest&)>;

    CloudEmulator();
    explicit CloudEmulator(Options options);
    ~CloudEmulator();
    CloudEmulator(const CloudEmulator&) = delete;
    CloudEmulator& operator=(const CloudEmulator&) = delete;

    // Listens on `port` (0: a free one). False when the port cannot be bound.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    QString host() const { return m_options.host; }
    // "127.0.0.1:port", the form of the emulator-host environment variables.
    QString hostAndPort() const;
    QString baseUrl() const;
    const Options& options() const { return m_options; }

    // Routes: the first registered pattern that matches the whole path (and the
    // method) answers. Register before start().
    void addRoute(const QString& method, const QString& pattern, Handler handler);

    // The store; use it only inside a route (or before start()).
    EmulatorDatabase& database() { return *m_database; }

    // The account that a request's "Authorization: Bearer <ID token>" names,
    // when the token is one this emulator signed, has not expired and its
    // account still exists; nullopt otherwise.
    std::optional<QString> uidForAuthorization(const QString& authorizationHeaderValue);
    // The same, and only when the token was issued for `project` (the path's):
    // a token of one project is no key to another's data.
    std::optional<QString> uidForAuthorization(const QString& authorizationHeaderValue, const QString& project);
    // The same for a bare ID token; throws EmulatorError with INVALID_ID_TOKEN,
    // TOKEN_EXPIRED or USER_NOT_FOUND.
    QString uidForIdToken(const QString& idToken);

    // The token that the emulator's own /emulator/v1 routes want
    // ("Authorization: Bearer <token>"): random, kept 0600 beside a data file
    // (adminTokenFile()) so it outlives a restart, only in memory otherwise.
    QString adminToken() const { return m_adminToken; }
    // "<data file>.admin-token", or empty for data in memory.
    QString adminTokenFile() const;
    // Throws EmulatorError (401) unless the request carries the admin token.
    void requireAdmin(const EmulatorRequest& request) const;

    // Signs an ID token for the account (used by the account routes).
    QString signIdToken(const QString& uid, const QJsonObject& extraClaims);
    // Seconds since 1970 as the emulator sees them (its clock can be moved on).
    qint64 now() const;
    // Moves the emulator's clock on, so tests can expire tokens without waiting.
    void advanceClock(qint64 seconds) { m_clockOffset += seconds; }
    void setIdTokenLifetime(qint64 seconds) { m_idTokenLifetime = seconds; }
    qint64 idTokenLifetime() const { return m_idTokenLifetime; }
    // Seconds a refresh token lasts (0: until revoked).
    void setRefreshTokenLifetime(qint64 seconds) { m_refreshTokenLifetime = seconds; }
    qint64 refreshTokenLifetime() const { return m_refreshTokenLifetime; }

    // Serves the request as the server does (also used by the server thread).
    EmulatorResponse handle(EmulatorRequest request);

    // Requests served so far (tests count round trips with it).
    int requestCount() const { return m_requestCount; }
    // Nanoseconds the server spent on the requests it served: from the request
    // as read to the reply encoded (routing, the route's work and the reply's
    // gzip), without the sockets' time. Summed over requests, so it is the
    // server's own time where they come one after another.
    qint64 servingNanos() const { return m_servingNanos.load(); }

private:
    struct Route {
        QString method;
        QRegularExpression pattern;
        Handler handler;
    };
    struct Server;

    Options m_options;
    std::unique_ptr<EmulatorDatabase> m_database;
    std::vector<Route> m_routes;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
    std::recursive_mutex m_mutex;
    QByteArray m_signingKey;
    QString m_adminToken;
    std::atomic<qint64> m_clockOffset{0};
    std::atomic<qint64> m_idTokenLifetime;
    std::atomic<qint64> m_refreshTokenLifetime{0};
    std::atomic<int> m_requestCount{0};
    std::atomic<qint64> m_servingNanos{0};
    int m_port = 0;
};

// The route groups, each in its own file.
void installAccountRoutes(CloudEmulator& emulator);
void installDocumentRoutes(CloudEmulator& emulator);
