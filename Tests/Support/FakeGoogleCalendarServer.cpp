/*
 * Serves a small in-memory version of the Google token and Calendar endpoints over loopback HTTP.
 * Each routed request passes through guarded, which locks the state, records the request, answers
 * with an injected failure if one matches, and otherwise runs the route's handler. Tests fill and
 * read the same state through the public methods, which take the same mutex. The constructor
 * registers the routes, binds a port and then starts the serving thread; the destructor stops the
 * server and joins that thread.
 */
#include "Support/FakeGoogleCalendarServer.h"
#include "Support/LoopbackHttp.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>
#include <set>
#include <thread>

namespace {

std::string json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Builds the nested error shape of the Calendar API: 404 with notFound gives
// {"error":{"code":404,"errors":[{"reason":"notFound"}]}}. The token route answers with a flat
// error string instead.
std::string errorBody(int status, const std::string& reason)
{
    QJsonObject error;
    error.insert(QStringLiteral("code"), status);
    QJsonArray errors;
    errors.append(QJsonObject{{QStringLiteral("reason"), q(reason)}});
    error.insert(QStringLiteral("errors"), errors);
    return json(QJsonObject{{QStringLiteral("error"), error}});
}

} // namespace

// The helper methods below do not lock. They expect the caller to hold the mutex, as guarded and
// the public methods do.
struct FakeGoogleCalendarServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::map<QString, QString> accessTokens;  // token -> e-mail
    // Kept apart from accessTokens, so a revoked token stays refused even if addAccount registers
    // it again.
    std::set<QString> revokedAccessTokens;
    std::map<QString, QString> refreshTokens; // token -> e-mail
    struct Code {
        QString email;
        QString refreshToken;
    };
    std::map<QString, Code> codes;
    QJsonObject colors;
    std::map<QString, QList<QJsonObject>> calendars;                 // e-mail -> entries
    std::map<std::pair<QString, QString>, QList<QJsonObject>> events; // (e-mail, calendar) -> events
    // Holds (e-mail, calendar, event id) of events deleted over HTTP, which lets findEvent answer
    // 410 for them and 404 for ids that never existed.
    std::set<std::tuple<QString, QString, QString>> deleted;
    int pageSize = 250;
    bool endlessPages = false;
    qint64 pagePadding = 0;
    int nextToken = 0;
    int nextEtag = 0;
    struct Failure {
        std::string method;
        std::string pathPart;
        int status;
        std::string reason;
        // How many matching requests to let through before failing one.
        int skip;
    };
    QList<Failure> failures;
    QList<Request> requests;

    // The quotes are part of the value, as HTTP entity tags require, so it can be compared with an
    // If-Match header as it stands.
    QString newEtag() { return QStringLiteral("\"etag-%1\"").arg(++nextEtag); }

    void record(const httplib::Request& req)
    {
        Request r;
        r.method = req.method;
        r.path = req.path;
        for (const auto& [k, v] : req.params)
            r.params.emplace(k, v);
        r.authorization = req.get_header_value("Authorization");
        r.ifMatch = req.get_header_value("If-Match");
        r.body = req.body;
        requests.append(r);
    }

    bool injectedFailure(const httplib::Request& req, httplib::Response& res)
    {
        // The path matches by substring. With skip 2, the first two matching requests are let
        // through and the third fails, after which the entry is gone.
        for (qsizetype i = 0; i < failures.size(); ++i) {
            auto& f = failures[i];
            if (f.method == req.method && req.path.find(f.pathPart) != std::string::npos) {
                if (f.skip > 0) {
                    --f.skip;
                    // Goes on with the later entries, so one request can lower the skip of several
                    // failures and still be failed by another.
                    continue;
                }
                res.status = f.status;
                res.set_content(errorBody(f.status, f.reason), "application/json");
                failures.removeAt(i);
                return true;
            }
        }
        return false;
    }

    // The account of the bearer token, or empty after answering 401.
    QString authorise(const httplib::Request& req, httplib::Response& res)
    {
        const std::string header = req.get_header_value("Authorization");
        // The scheme must stand at the very start of the header; 7 is the length of "Bearer " with
        // its space. Any other header leaves the token empty.
        const QString token = header.rfind("Bearer ", 0) == 0 ? q(header.substr(7)) : QString();
        const auto it = accessTokens.find(token);
        if (it == accessTokens.end() || revokedAccessTokens.count(token)) {
            res.status = 401;
            res.set_content(errorBody(401, "authError"), "application/json");
            return {};
        }
        return it->second;
    }

    // Sends one slice of items. The page token holds the index of the next item: 600 items with a
    // page size of 250 give pages from 0, 250 and 500, with tokens page+250 and page+500, and the
    // last page of 100 has none.
    void page(const QList<QJsonObject>& items, const httplib::Request& req, httplib::Response& res, const QString& kind)
    {
        int start = 0;
        if (req.has_param("pageToken")) {
            // Our tokens hold a "+": a client that does not encode it sends a space.
            const std::string token = req.get_param_value("pageToken");
            if (token.rfind("page+", 0) != 0) {
                res.status = 400;
                res.set_content(errorBody(400, "invalidPageToken"), "application/json");
                return;
            }
            start = std::stoi(token.substr(5));
        }
        QJsonArray array;
        for (int i = start; i < items.size() && i < start + pageSize; ++i)
            array.append(items[i]);
        QJsonObject reply{{QStringLiteral("kind"), kind}, {QStringLiteral("items"), array}};
        // With endlessPages a token follows even the last item, and the pages after it are empty
        // but still name a next one. This lets a test check that a client stops by itself.
        if (start + pageSize < items.size() || endlessPages)
            reply.insert(QStringLiteral("nextPageToken"), QStringLiteral("page+%1").arg(start + pageSize));
        // Makes the body larger by about this many bytes without changing the items.
        if (pagePadding > 0)
            reply.insert(QStringLiteral("padding"), QString(pagePadding, QLatin1Char('x')));
        res.set_content(json(reply), "application/json");
    }

    // Each call adds a new access token, and earlier ones remain valid. A refresh token is put in
    // the reply only when one is given.
    QJsonObject issueTokens(const QString& email, const QString& refreshToken)
    {
        const QString access = QStringLiteral("access-%1").arg(++nextToken);
        accessTokens[access] = email;
        QJsonObject reply{{QStringLiteral("access_token"), access}, {QStringLiteral("expires_in"), 3600},
                          {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
        if (!refreshToken.isEmpty())
            reply.insert(QStringLiteral("refresh_token"), refreshToken);
        // A client can read the account's e-mail from the middle part of the ID token. That part
        // is base64url without padding, as the JWT format demands.
        const QByteArray claims = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson(QJsonDocument::Compact);
        reply.insert(QStringLiteral("id_token"), QStringLiteral("eyJhbGciOiJub25lIn0.%1.c2ln")
                                                     .arg(QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding
                                                                                              | QByteArray::OmitTrailingEquals))));
        return reply;
    }
};

FakeGoogleCalendarServer::FakeGoogleCalendarServer() : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    // The returned closure outlives the constructor, so it copies the handler. It holds the mutex
    // for the whole request, which means that handlers run one at a time and must not call the
    // public methods that lock the mutex again.
    auto guarded = [this](auto handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_state->mutex);
            m_state->record(req);
            if (m_state->injectedFailure(req, res))
                return;
            handler(req, res);
        };
    };

    s.server.Post("/token", guarded([this](const httplib::Request& req, httplib::Response& res) {
        State& s = *m_state;
        const std::string grant = req.get_param_value("grant_type");
        if (grant == "authorization_code") {
            const auto it = s.codes.find(q(req.get_param_value("code")));
            if (it == s.codes.end()) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            // Copied first, because erasing the entry invalidates the iterator. The erase makes a
            // code work once: a second exchange gets invalid_grant.
            const State::Code code = it->second;
            s.codes.erase(it);
            if (!code.refreshToken.isEmpty())
                s.refreshTokens[code.refreshToken] = code.email;
            res.set_content(json(s.issueTokens(code.email, code.refreshToken)), "application/json");
            return;
        }
        if (grant == "refresh_token") {
            const auto it = s.refreshTokens.find(q(req.get_param_value("refresh_token")));
            if (it == s.refreshTokens.end()) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            // The reply has no refresh token, so the client has to keep the one it sent, which
            // stays valid.
            res.set_content(json(s.issueTokens(it->second, QString())), "application/json");
            return;
        }
        res.status = 400;
        res.set_content(R"({"error":"unsupported_grant_type"})", "application/json");
    }));

    s.server.Get("/calendar/v3/colors", guarded([this](const httplib::Request& req, httplib::Response& res) {
        if (m_state->authorise(req, res).isEmpty())
            return;
        res.set_content(json(m_state->colors), "application/json");
    }));

    s.server.Get("/calendar/v3/users/me/calendarList", guarded([this](const httplib::Request& req, httplib::Response& res) {
        const QString email = m_state->authorise(req, res);
        if (email.isEmpty())
            return;
        m_state->page(m_state->calendars[email], req, res, QStringLiteral("calendar#calendarList"));
    }));

    s.server.Get(R"(/calendar/v3/calendars/(.+)/events)", guarded([this](const httplib::Request& req, httplib::Response& res) {
        const QString email = m_state->authorise(req, res);
        if (email.isEmpty())
            return;
        const auto key = std::make_pair(email, q(req.matches[1]));
        // Events are keyed by account as well as calendar, so two accounts with the same calendar
        // id see separate lists. An unknown calendar gives an empty page, not a 404.
        m_state->page(m_state->events[key], req, res, QStringLiteral("calendar#events"));
    }));

    // Shared by the three single-event routes. A null result means that the error reply is already
    // written and the handler must just return. Otherwise the pointer leads into the stored list,
    // so it is valid only under the lock and until the list changes.
    auto findEvent = [this](const httplib::Request& req, httplib::Response& res, QString& email) -> QJsonObject* {
        email = m_state->authorise(req, res);
        if (email.isEmpty())
            return nullptr;
        const QString calendar = q(req.matches[1]);
        const QString id = q(req.matches[2]);
        auto& list = m_state->events[std::make_pair(email, calendar)];
        for (auto& e : list)
            if (e.value(QStringLiteral("id")).toString() == id)
                return &e;
        const bool gone = m_state->deleted.count({email, calendar, id}) > 0;
        res.status = gone ? 410 : 404;
        res.set_content(errorBody(res.status, gone ? "deleted" : "notFound"), "application/json");
        return nullptr;
    };

    const char* eventPath = R"(/calendar/v3/calendars/(.+)/events/([^/]+))";
    s.server.Get(eventPath, guarded([findEvent](const httplib::Request& req, httplib::Response& res) {
        QString email;
        if (QJsonObject* e = findEvent(req, res, email)) {
            res.set_header("ETag", e->value(QStringLiteral("etag")).toString().toStdString());
            res.set_content(json(*e), "application/json");
        }
    }));
    s.server.Patch(eventPath, guarded([this, findEvent](const httplib::Request& req, httplib::Response& res) {
        QString email;
        QJsonObject* e = findEvent(req, res, email);
        if (!e)
            return;
        const std::string ifMatch = req.get_header_value("If-Match");
        // Without an If-Match header the patch always applies. With one, a stale tag changes
        // nothing: if the event is at "etag-3" and the client sends "etag-2", it gets 412.
        if (!ifMatch.empty() && ifMatch != e->value(QStringLiteral("etag")).toString().toStdString()) {
            res.status = 412;
            res.set_content(errorBody(412, "conditionNotMet"), "application/json");
            return;
        }
        // Replaces whole top-level fields: a patch with a start object drops whatever the old
        // start held. A body that is not a JSON object changes no field besides the tag.
        const QJsonObject patch = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        for (auto it = patch.begin(); it != patch.end(); ++it)
            e->insert(it.key(), it.value());
        // Set after the merge, so a tag in the body cannot override the new one. The next If-Match
        // has to carry this value.
        e->insert(QStringLiteral("etag"), m_state->newEtag());
        res.set_content(json(*e), "application/json");
    }));
    s.server.Delete(eventPath, guarded([this, findEvent](const httplib::Request& req, httplib::Response& res) {
        QString email;
        if (!findEvent(req, res, email))
            return;
        const QString calendar = q(req.matches[1]);
        const QString id = q(req.matches[2]);
        auto& list = m_state->events[std::make_pair(email, calendar)];
        // Takes the instances of a recurring event along with it. Only the id in the request is
        // noted as deleted, so a later request for the series gets 410 and one for a removed
        // instance 404.
        list.removeIf([&](const QJsonObject& e) {
            return e.value(QStringLiteral("id")).toString() == id || e.value(QStringLiteral("recurringEventId")).toString() == id;
        });
        m_state->deleted.insert({email, calendar, id});
        res.status = 204;
    }));

    // Bound before the thread starts, so the port is known to the URL methods once the constructor
    // returns. The system picks a free port, which lets several servers run side by side.
    s.port = s.server.bind_to_any_port("127.0.0.1");
    s.thread = TestSupport::serveOnThread(s.server);
}

FakeGoogleCalendarServer::~FakeGoogleCalendarServer()
{
    // Stopping ends the serving loop so that join can return. Both must come before m_state is
    // freed, because the handlers read it.
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

QUrl FakeGoogleCalendarServer::calendarAPI() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/calendar/v3").arg(m_state->port));
}

QUrl FakeGoogleCalendarServer::tokenEndpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(m_state->port));
}

QUrl FakeGoogleCalendarServer::authorizationEndpoint() const
{
    // The constructor registers no route for this path. Codes that the token route accepts come
    // from addAuthorizationCode.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/o/oauth2/v2/auth").arg(m_state->port));
}

void FakeGoogleCalendarServer::addAccount(const QString& email, const QString& accessToken, const QString& refreshToken)
{
    std::lock_guard lock(m_state->mutex);
    m_state->accessTokens[accessToken] = email;
    if (!refreshToken.isEmpty())
        m_state->refreshTokens[refreshToken] = email;
}

// The token gets 401 from now on, while the account's refresh tokens still work, so a client can
// recover by refreshing.
void FakeGoogleCalendarServer::revokeAccessToken(const QString& accessToken)
{
    std::lock_guard lock(m_state->mutex);
    m_state->revokedAccessTokens.insert(accessToken);
}

// Later refreshes get invalid_grant, but access tokens already issued stay valid.
void FakeGoogleCalendarServer::revokeRefreshToken(const QString& refreshToken)
{
    std::lock_guard lock(m_state->mutex);
    m_state->refreshTokens.erase(refreshToken);
}

void FakeGoogleCalendarServer::addAuthorizationCode(const QString& code, const QString& email, const QString& refreshToken)
{
    std::lock_guard lock(m_state->mutex);
    m_state->codes[code] = {email, refreshToken};
}

void FakeGoogleCalendarServer::setColors(const QJsonObject& colors)
{
    std::lock_guard lock(m_state->mutex);
    m_state->colors = colors;
}

void FakeGoogleCalendarServer::addCalendar(const QString& email, const QJsonObject& entry)
{
    std::lock_guard lock(m_state->mutex);
    m_state->calendars[email].append(entry);
}

void FakeGoogleCalendarServer::removeCalendar(const QString& email, const QString& calendarID)
{
    std::lock_guard lock(m_state->mutex);
    // Only the list entry goes; the events of the calendar are kept and still served.
    m_state->calendars[email].removeIf([&](const QJsonObject& e) { return e.value(QStringLiteral("id")).toString() == calendarID; });
}

void FakeGoogleCalendarServer::addEvent(const QString& email, const QString& calendarID, const QJsonObject& event)
{
    std::lock_guard lock(m_state->mutex);
    QJsonObject stored = event;
    // A tag given by the test is kept. An event is appended even if its id is already there, and
    // lookups then find the first one.
    if (!stored.contains(QStringLiteral("etag")))
        stored.insert(QStringLiteral("etag"), m_state->newEtag());
    m_state->events[std::make_pair(email, calendarID)].append(stored);
}

QJsonObject FakeGoogleCalendarServer::event(const QString& email, const QString& calendarID, const QString& eventID) const
{
    std::lock_guard lock(m_state->mutex);
    // Looks up with find, because the index operator would add an empty list for an unknown
    // calendar.
    const auto it = m_state->events.find(std::make_pair(email, calendarID));
    if (it != m_state->events.end())
        for (const auto& e : it->second)
            if (e.value(QStringLiteral("id")).toString() == eventID)
                return e;
    return {};
}

bool FakeGoogleCalendarServer::hasEvent(const QString& email, const QString& calendarID, const QString& eventID) const
{
    // An empty object can only mean "not found", since addEvent gives each stored event a tag.
    // event takes the lock itself, so it must not be held here.
    return !event(email, calendarID, eventID).isEmpty();
}

// Must be at least 1: with 0, a list that has items would give empty pages whose token points back
// to the same place.
void FakeGoogleCalendarServer::setPageSize(int size)
{
    std::lock_guard lock(m_state->mutex);
    m_state->pageSize = size;
}

void FakeGoogleCalendarServer::setEndlessPages(bool endless)
{
    std::lock_guard lock(m_state->mutex);
    m_state->endlessPages = endless;
}

void FakeGoogleCalendarServer::setPagePadding(qint64 bytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->pagePadding = bytes;
}

void FakeGoogleCalendarServer::failNext(const std::string& method, const std::string& pathPart, int status, const std::string& reason,
                                        int skip)
{
    std::lock_guard lock(m_state->mutex);
    // Failures are tried in the order they were added, and each one fails a single request.
    m_state->failures.append({method, pathPart, status, reason, skip});
}

QList<FakeGoogleCalendarServer::Request> FakeGoogleCalendarServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

// Counts requests answered with an injected failure too, because guarded records them first. The
// path matches by substring, so "/events" covers both the list and the single events.
int FakeGoogleCalendarServer::count(const std::string& method, const std::string& pathPart) const
{
    std::lock_guard lock(m_state->mutex);
    int n = 0;
    for (const auto& r : m_state->requests)
        if (r.method == method && r.path.find(pathPart) != std::string::npos)
            ++n;
    return n;
}
