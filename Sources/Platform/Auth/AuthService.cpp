/*
 * Signs accounts in and out over a REST service, keeps the one current session in memory and in a
 * store, and hands out ID tokens. A sign-in builds a JSON body, sends it, and gives the reply to
 * startSession, which looks up the account, writes the store, then sets m_session and tells the
 * listeners. Calls that need the current session first await restoreOnce, which loads what an
 * earlier run kept. idToken renews a token through refresh, of which one runs at a time. Other
 * operations can run during each co_await, so state read before one is checked again after it.
 */
#include "Platform/Auth/AuthService.h"

#include "Platform/Log/Log.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <utility>
#include <VelCore/JsonDocument.h>

VELBIN_LOG_CATEGORY(lcAuth, "auth")

namespace {

// A token is refreshed when it has less than this left.
constexpr qint64 refreshMarginSeconds = 300;

// Deleter for the reply held by send. The coroutine may be resumed from within the reply's own
// finished signal, where a plain delete would destroy the sender while it is still emitting.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Returned rather than thrown, so that the throw stands at the place of the check.
AuthError malformed(const QString& detail)
{
    return AuthError(AuthError::internalError, QString(), detail);
}

QString requiredText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty())
        throw malformed(QStringLiteral("the reply lacks the text \"%1\"").arg(QLatin1String(key)));
    return value.toString();
}

// Absent, null and empty all give nullopt, but a value of another type throws. So "email": ""
// reads as no address, while "email": 5 fails the whole reply.
std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw malformed(QStringLiteral("\"%1\" of the reply is not a text").arg(QLatin1String(key)));
    if (value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// The service writes numbers as text ("3600", "1700000000000"); accept both forms.
std::optional<qint64> optionalInteger(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A fraction is cut off: 3600.9 gives 3600.
    if (value.isDouble())
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    // A boolean or an object gives an empty string from toString, which also fails to parse. An
    // empty text throws here too, unlike in optionalText.
    if (!value.isString() || !ok)
        throw malformed(QStringLiteral("\"%1\" of the reply is not a number").arg(QLatin1String(key)));
    return number;
}

// Passes an absent time through. The result is in UTC, so it does not depend on the machine's
// zone: 1700000000000 is 14 November 2023, 22:13:20.
std::optional<QDateTime> dateFromMilliseconds(std::optional<qint64> ms)
{
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

// Reads both the service's lookup reply and the profile that userToJson wrote to the store, so the
// key names in the two functions must stay the same.
AuthUser userFromLookup(const QJsonObject& info)
{
    AuthUser user;
    user.uid = requiredText(info, "localId");
    user.email = optionalText(info, "email");
    user.displayName = optionalText(info, "displayName");
    user.metadata.creationDate = dateFromMilliseconds(optionalInteger(info, "createdAt"));
    user.metadata.lastSignInDate = dateFromMilliseconds(optionalInteger(info, "lastLoginAt"));
    const QJsonValue providers = info.value(QStringLiteral("providerUserInfo"));
    // A missing list is accepted: toArray then gives an empty array and the loop does not run. An
    // explicit null is neither undefined nor an array, so it throws.
    if (!providers.isUndefined() && !providers.isArray())
        throw malformed(QStringLiteral("\"providerUserInfo\" of the reply is not a list"));
    for (const QJsonValue& entry : providers.toArray()) {
        if (!entry.isObject())
            throw malformed(QStringLiteral("an entry of \"providerUserInfo\" is not an object"));
        const QJsonObject provider = entry.toObject();
        AuthUserInfo item;
        item.providerID = requiredText(provider, "providerId");
        // Prefers rawId, then federatedId, then an empty string. value_or evaluates its argument
        // in advance, so a federatedId that is not a text throws even when rawId is present.
        item.uid = optionalText(provider, "rawId").value_or(optionalText(provider, "federatedId").value_or(QString()));
        item.email = optionalText(provider, "email");
        user.providerData.push_back(std::move(item));
    }
    return user;
}

// The inverse of userFromLookup. Absent optional values are left out, and dates are written as
// milliseconds in text, a form optionalInteger accepts. An id that came from federatedId is
// written as rawId, which is read first.
QJsonObject userToJson(const AuthUser& user)
{
    QJsonArray providers;
    for (const AuthUserInfo& info : user.providerData) {
        QJsonObject provider{{QStringLiteral("providerId"), info.providerID}, {QStringLiteral("rawId"), info.uid}};
        if (info.email)
            provider.insert(QStringLiteral("email"), *info.email);
        providers.append(provider);
    }
    QJsonObject object{{QStringLiteral("localId"), user.uid}, {QStringLiteral("providerUserInfo"), providers}};
    if (user.email)
        object.insert(QStringLiteral("email"), *user.email);
    if (user.displayName)
        object.insert(QStringLiteral("displayName"), *user.displayName);
    if (user.metadata.creationDate)
        object.insert(QStringLiteral("createdAt"), QString::number(user.metadata.creationDate->toMSecsSinceEpoch()));
    if (user.metadata.lastSignInDate)
        object.insert(QStringLiteral("lastLoginAt"), QString::number(user.metadata.lastSignInDate->toMSecsSinceEpoch()));
    return object;
}

// Words for a request that got no HTTP status. A cancelled operation is listed with the timeout
// because Qt aborts a request whose transfer timeout runs out.
QString networkFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("connection closed by the server");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: return QStringLiteral("timed out");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("TLS handshake failed");
    default: return QStringLiteral("network error %1").arg(int(error));
    }
}

// The refusals after which refresh drops the session. Other errors, such as a lost network, leave
// the user signed in, since a later try may succeed.
bool endsSession(const AuthError& error)
{
    switch (error.errorCode()) {
    case AuthError::userTokenExpired:
    case AuthError::invalidUserToken:
    case AuthError::userNotFound:
    case AuthError::userDisabled: return true;
    default: return false;
    }
}

} // namespace

AuthSessionStore AuthSessionStore::inMemory()
{
    // The three functions share this one text, so copies of the store see the same content and it
    // lives as long as the last of them.
    auto item = std::make_shared<std::optional<QString>>();
    AuthSessionStore store;
    // A copy: co_return of a non-const lvalue moves it (QCoro's forwarding return_value).
    store.read = [item]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*item); };
    store.write = [item](QString text) -> QCoro::Task<void> {
        *item = std::move(text);
        co_return;
    };
    store.remove = [item]() -> QCoro::Task<void> {
        item->reset();
        co_return;
    };
    return store;
}

// Nothing is read from the store here; the first call that awaits restoreOnce does that.
AuthService::AuthService(AuthConfiguration configuration, AuthSessionStore sessions, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_sessions(std::move(sessions)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// complete type to delete it.
AuthService::~AuthService() = default;

// Setting m_restored in advance lets currentUser answer that nobody is signed in without reading
// the store.
std::shared_ptr<AuthService> AuthService::unimplemented(std::function<void(QString)> onCall)
{
    auto service = std::make_shared<AuthService>(AuthConfiguration{}, AuthSessionStore::inMemory());
    service->m_onUnimplementedCall = std::move(onCall);
    service->m_restored = true;
    return service;
}

// Does nothing on a service made by the constructor, where the callback is unset. Otherwise the
// callback comes before the throw, so a test learns of the call even if its caller swallows the
// error.
void AuthService::requireImplemented(const char* operation) const
{
    if (!m_onUnimplementedCall)
        return;
    m_onUnimplementedCall(QString::fromLatin1(operation));
    throw AuthError(AuthError::internalError, QString(), QStringLiteral("the account service of this test is not set up"));
}

// The base must carry the version and no closing slash: a base ending in "/v1" and the method
// "lookup" give "/v1/accounts:lookup".
QString AuthService::identityToolkit(const QString& method) const
{
    return m_configuration.identityToolkitBaseURL + QStringLiteral("/accounts:") + method;
}

// Arguments are taken by value, as in the other coroutines that outlive their caller's
// temporaries: the coroutine's frame then owns them while the request is under way.
QCoro::Task<QJsonObject> AuthService::post(QString url, QJsonObject body)
{
    co_return co_await send(std::move(url), QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
}

// The form must already be percent-encoded; it is sent as it stands.
QCoro::Task<QJsonObject> AuthService::postForm(QString url, QByteArray form)
{
    co_return co_await send(std::move(url), std::move(form), "application/x-www-form-urlencoded");
}

// Both kinds of request end here. The result is a JSON object or a thrown AuthError: no HTTP
// status means a network error, 400 and above an error of the service, and the rest must parse as
// an object.
QCoro::Task<QJsonObject> AuthService::send(QString url, QByteArray body, QByteArray contentType)
{
    QUrl target(url);
    if (!m_configuration.apiKey.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("key"), m_configuration.apiKey);
        // setQuery replaces any query the URL already has, so callers must put their parameters in
        // the body.
        target.setQuery(query);
    }
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(m_configuration.requestTimeoutMs);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network->post(request, body));
    // A reply that has already finished does not emit the signal again, and awaiting it then would
    // hang.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    // Without an HTTP answer the attribute is invalid and toInt gives 0, which the check below
    // takes as a network failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->isOpen() ? reply->readAll() : QByteArray();
    if (status == 0)
        throw AuthError(AuthError::networkError, QString(), networkFailure(reply->error()));

    QJsonParseError parseError;
    const QJsonDocument document = Json::parseDocument(data, &parseError);
    if (status >= 400) {
        // The service's own message, under error.message, gives the most exact error, so it is
        // tried before the bare status. On a body that is not JSON this chain walks through empty
        // objects and ends in an undefined value.
        const QJsonValue message = document.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
        if (parseError.error == QJsonParseError::NoError && message.isString())
            throw AuthError::fromServiceMessage(message.toString(), status);
        if (status == 429)
            throw AuthError(AuthError::tooManyRequests, QString(), QStringLiteral("HTTP 429"));
        throw AuthError(AuthError::internalError, QString(),
                        QStringLiteral("the service refused the request with HTTP %1").arg(status));
    }
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw malformed(QStringLiteral("the reply is not a JSON object"));
    QJsonObject object = document.object();
    co_return object;
}

// Loads the kept session at most once with success; a failed read is tried again by the next call.
// It does not throw on failure but leaves the reason in m_readFailure, so that signing in or out
// can still go on.
QCoro::Task<void> AuthService::restoreOnce()
{
    // A loop, because a failed read wakes several waiters: the first starts a new read, and the
    // next must find m_restoring set again and go on waiting.
    while (m_restoring)
        co_await qCoro(this, &AuthService::restoreFinished);
    if (m_restored)
        co_return;
    // No co_await stands between the checks above and this line, so two calls cannot both start a
    // read.
    m_restoring = true;
    std::optional<QString> stored;
    QString failure;
    // An exception that escaped would leave m_restoring set and the waiters waiting for good, so
    // it is turned into a text first.
    try {
        stored = co_await m_sessions.read();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) {
        // Not "nobody signed in": the account is unknown until a later read succeeds.
        qCWarning(lcAuth).noquote() << "The kept session could not be read:" << failure;
        // m_restored stays false, which is what makes the next call read again.
        m_readFailure = failure;
        m_restoring = false;
        emit restoreFinished();
        co_return;
    }
    m_readFailure.clear();
    if (stored) {
        // Text that is not JSON gives an empty object, on which requiredText throws, so damaged
        // content ends in the handler below.
        const QJsonObject object = Json::parseDocument(stored->toUtf8()).object();
        try {
            Session session;
            // The store holds no ID token, so the restored session has an empty one and the first
            // idToken call refreshes it.
            session.refreshToken = requiredText(object, "refreshToken");
            session.user = userFromLookup(object.value(QStringLiteral("user")).toObject());
            // A sign-in may have finished while this read was suspended, for example after an
            // earlier read had failed. That newer session wins.
            if (!m_session)
                m_session = std::move(session);
        } catch (const AuthError&) {
            qCWarning(lcAuth) << "The kept session is unreadable; nobody is signed in.";
        }
    }
    // The flags are set before the signal, because waiters may resume inside the emit and test
    // them.
    m_restored = true;
    m_restoring = false;
    emit restoreFinished();
}

// A session in memory outweighs a failed read: the account is then known, whatever the store says.
void AuthService::throwIfUnread() const
{
    if (!m_session && !m_readFailure.isEmpty())
        throw AuthError(AuthError::keychainError, QString(), m_readFailure);
}

// Reads and clears the flag in one step, so one refusal is reported to one caller.
bool AuthService::takeSessionRefused()
{
    return std::exchange(m_sessionRefused, false);
}

QCoro::Task<std::optional<AuthUser>> AuthService::currentUser()
{
    co_await restoreOnce();
    throwIfUnread();
    if (!m_session)
        co_return std::nullopt;
    // A separate copy, since co_return from the session's own field would move the profile out of
    // it.
    std::optional<AuthUser> user = m_session->user;
    co_return user;
}

QCoro::Task<AuthUser> AuthService::lookup(QString idToken)
{
    const QJsonObject body{{QStringLiteral("idToken"), idToken}};
    const QJsonObject reply = co_await post(identityToolkit(QStringLiteral("lookup")), body);
    const QJsonValue users = reply.value(QStringLiteral("users"));
    if (!users.isArray() || users.toArray().isEmpty() || !users.toArray().first().isObject())
        throw malformed(QStringLiteral("the reply lists no user"));
    // The request names one token and so one account; further entries are not read.
    AuthUser user = userFromLookup(users.toArray().first().toObject());
    co_return user;
}

// Writes the refresh token and the profile, not the ID token or its expiry. The session is taken
// by reference, so the caller must keep it alive until the task ends; both callers await it on a
// local of their own.
QCoro::Task<void> AuthService::keep(const Session& session)
{
    const QJsonObject object{{QStringLiteral("refreshToken"), session.refreshToken},
                             {QStringLiteral("user"), userToJson(session.user)}};
    try {
        co_await m_sessions.write(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } catch (...) {
        throw AuthError(AuthError::keychainError, QString(), QStringLiteral("the session could not be kept"));
    }
}

// The common end of signing in, creating an account and proving a credential again. Memory changes
// last: if the lookup or the store fails, the earlier session stays in m_session and no listener
// is called.
QCoro::Task<AuthDataResult> AuthService::startSession(QJsonObject reply, bool isNewUser)
{
    Session session;
    session.idToken = requiredText(reply, "idToken");
    session.refreshToken = requiredText(reply, "refreshToken");
    // With "3600" received at 12:00 the token expires at 13:00, and idToken renews it from 12:55
    // on.
    const qint64 lifetime = optionalInteger(reply, "expiresIn").value_or(3600);
    session.idTokenExpiry = QDateTime::currentDateTimeUtc().addSecs(lifetime);
    const QString uid = requiredText(reply, "localId");
    session.user = co_await lookup(session.idToken);
    if (session.user.uid != uid)
        throw malformed(QStringLiteral("the account looked up is not the one signed in"));
    // The reply's own flag, when it is a boolean, overrides the caller's assumption.
    if (const auto isNew = reply.value(QStringLiteral("isNewUser")); isNew.isBool())
        isNewUser = isNew.toBool();
    // Lets a read of the store that is under way finish before the new session is written. A
    // failed read does not stop the sign-in.
    co_await restoreOnce();
    co_await keep(session);
    m_session = session;
    // After a failed read this also ends the unknown state: the account is now known and the store
    // has been written.
    m_restored = true;
    m_readFailure.clear();
    qCDebug(lcAuth).noquote() << "Signed in user" << uid;
    notify();
    AuthDataResult result;
    result.user = session.user;
    result.isNewUser = isNewUser;
    co_return result;
}

namespace {

// returnSecureToken asks for the tokens that startSession requires from the reply.
QJsonObject passwordBody(const QString& email, const QString& password)
{
    return QJsonObject{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("returnSecureToken"), true}};
}

// The provider's values travel as a form-encoded text inside the JSON. Each is percent-encoded
// first because QUrlQuery leaves a plus sign alone, which a form reader takes for a space: "a+b"
// has to go out as "a%2Bb".
QJsonObject idpBody(const OAuthCredential& credential)
{
    QUrlQuery postBody;
    postBody.addQueryItem(QStringLiteral("id_token"), QString::fromLatin1(QUrl::toPercentEncoding(credential.idToken)));
    postBody.addQueryItem(QStringLiteral("providerId"), QString::fromLatin1(QUrl::toPercentEncoding(credential.providerID)));
    if (!credential.rawNonce.isEmpty())
        postBody.addQueryItem(QStringLiteral("nonce"), QString::fromLatin1(QUrl::toPercentEncoding(credential.rawNonce)));
    if (credential.accessToken)
        postBody.addQueryItem(QStringLiteral("access_token"),
                              QString::fromLatin1(QUrl::toPercentEncoding(*credential.accessToken)));
    return QJsonObject{{QStringLiteral("postBody"), postBody.query(QUrl::FullyEncoded)},
                       {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                       {QStringLiteral("returnIdpCredential"), true},
                       {QStringLiteral("returnSecureToken"), true}};
}

} // namespace

QCoro::Task<AuthDataResult> AuthService::signIn(AuthCredential credential)
{
    requireImplemented("signIn(with:)");
    if (const auto* email = std::get_if<EmailAuthCredential>(&credential))
        co_return co_await signIn(email->email, email->password);
    // std::get throws if the variant holds neither of the two known kinds.
    const auto& oauth = std::get<OAuthCredential>(credential);
    const QJsonObject body = idpBody(oauth);
    const QJsonObject reply = co_await post(identityToolkit(QStringLiteral("signInWithIdp")), body);
    co_return co_await startSession(reply, false);
}

QCoro::Task<AuthDataResult> AuthService::signIn(QString email, QString password)
{
    requireImplemented("signIn(email:password:)");
    const QJsonObject body = passwordBody(email, password);
    const QJsonObject reply = co_await post(identityToolkit(QStringLiteral("signInWithPassword")), body);
    co_return co_await startSession(reply, false);
}

QCoro::Task<AuthDataResult> AuthService::createUser(QString email, QString password)
{
    requireImplemented("createUser(email:password:)");
    const QJsonObject body = passwordBody(email, password);
    const QJsonObject reply = co_await post(identityToolkit(QStringLiteral("signUp")), body);
    co_return co_await startSession(reply, true);
}

QCoro::Task<void> AuthService::reauthenticate(AuthCredential credential)
{
    requireImplemented("reauthenticate(with:)");
    co_await restoreOnce();
    if (!m_session)
        throw AuthError(AuthError::nullUser);
    // Copied before the request, because m_session may change while it is under way.
    const QString uid = m_session->user.uid;
    const auto* email = std::get_if<EmailAuthCredential>(&credential);
    const QJsonObject body = email ? passwordBody(email->email, email->password)
                                   : idpBody(std::get<OAuthCredential>(credential));
    const QString method = email ? QStringLiteral("signInWithPassword") : QStringLiteral("signInWithIdp");
    const QJsonObject reply = co_await post(identityToolkit(method), body);
    // Checked before startSession, so a credential of another account cannot replace the current
    // session.
    if (requiredText(reply, "localId") != uid)
        throw AuthError(AuthError::userMismatch);
    co_await startSession(reply, false);
}

QCoro::Task<void> AuthService::deleteCurrentUser()
{
    requireImplemented("delete()");
    const QString token = co_await idToken();
    // Taken now for the log, since endSession clears the session.
    const QString uid = m_session ? m_session->user.uid : QString();
    const QJsonObject body{{QStringLiteral("idToken"), token}};
    co_await post(identityToolkit(QStringLiteral("delete")), body);
    qCDebug(lcAuth).noquote() << "Deleted user" << uid;
    // The account is gone at the service, so the session in memory ends even if the store cannot
    // remove its copy; the store's error is still thrown.
    co_await endSession(true);
}

QCoro::Task<void> AuthService::revokeToken(QString authorizationCode, QString providerID)
{
    requireImplemented("revokeToken(withAuthorizationCode:)");
    const QString token = co_await idToken();
    QString base = m_configuration.identityToolkitBaseURL;
    // This call lives under version 2 of the API: a base ending in "/v1" loses those three
    // characters and gets "/v2". Any other base is used as it is.
    if (base.endsWith(QStringLiteral("/v1")))
        base = base.left(base.size() - 3) + QStringLiteral("/v2");
    const QJsonObject body{{QStringLiteral("providerId"), providerID},
                           {QStringLiteral("tokenType"), QStringLiteral("CODE")},
                           {QStringLiteral("token"), authorizationCode},
                           {QStringLiteral("idToken"), token}};
    co_await post(base + QStringLiteral("/accounts:revokeToken"), body);
}

// The store goes first and memory second, so a failed removal can still leave the user signed in.
// Listeners are called only when a session in memory was really dropped, and a failed removal
// throws in either mode.
QCoro::Task<void> AuthService::endSession(bool evenIfStillKept)
{
    bool removed = true;
    try {
        co_await m_sessions.remove();
    } catch (...) {
        removed = false;
    }
    if (!removed) {
        // A sign-out that cannot forget the kept session leaves the user signed in;
        // a session the service refused ends here anyway.
        if (evenIfStillKept && m_session) {
            m_session.reset();
            notify();
        }
        throw AuthError(AuthError::keychainError, QString(), QStringLiteral("the kept session could not be removed"));
    }
    if (!m_session)
        co_return;
    m_session.reset();
    notify();
}

QCoro::Task<void> AuthService::signOut()
{
    // Waits for a read under way, which could otherwise bring the session back after its removal.
    co_await restoreOnce();
    const QString uid = m_session ? m_session->user.uid : QString();
    co_await endSession(false);
    if (!uid.isEmpty())
        qCDebug(lcAuth).noquote() << "Signed out user" << uid;
}

QCoro::Task<void> AuthService::sendPasswordReset(QString email)
{
    requireImplemented("sendPasswordReset(withEmail:)");
    const QJsonObject body{{QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")},
                           {QStringLiteral("email"), email}};
    co_await post(identityToolkit(QStringLiteral("sendOobCode")), body);
}

QCoro::Task<QString> AuthService::idToken(bool forceRefresh)
{
    co_await restoreOnce();
    throwIfUnread();
    // Each round returns a token, throws, or waits for another caller's refresh and looks again.
    for (;;) {
        if (!m_session)
            throw AuthError(AuthError::nullUser);
        // With 400 seconds left the token is handed out; with exactly 300 or fewer it is
        // refreshed.
        const bool fresh = !m_session->idToken.isEmpty()
                           && QDateTime::currentDateTimeUtc().secsTo(m_session->idTokenExpiry) > refreshMarginSeconds;
        if (fresh && !forceRefresh) {
            QString token = m_session->idToken;
            co_return token;
        }
        if (!m_refreshing) {
            co_await refresh();
            // refresh returns without an error when the session was ended or replaced meanwhile,
            // so its presence is checked again.
            if (!m_session)
                throw AuthError(AuthError::nullUser);
            QString token = m_session->idToken;
            co_return token;
        }
        // Another caller is refreshing: take its result while it is still valid.
        co_await qCoro(this, &AuthService::refreshFinished);
        // Here any time left is enough, not the full margin; otherwise waiters would start one
        // refresh after another for tokens that live only a few minutes.
        if (m_session && !m_session->idToken.isEmpty()
            && QDateTime::currentDateTimeUtc().secsTo(m_session->idTokenExpiry) > 0) {
            QString token = m_session->idToken;
            co_return token;
        }
        // The finished refresh counts as the forced one. The next round throws if the session is
        // gone and refreshes only a token that is not fresh.
        forceRefresh = false;
    }
}

// The caller must have checked that m_session exists and m_refreshing is false. Listeners are not
// told of a success, since the account stays the same.
QCoro::Task<void> AuthService::refresh()
{
    requireImplemented("getIDToken()");
    m_refreshing = true;
    // The copy also identifies the session: if m_session holds another refresh token later, this
    // refresh no longer concerns it.
    const QString refreshToken = m_session->refreshToken;
    const QString uid = m_session->user.uid;
    // Runs on each way out, exceptions included; without it the waiters in idToken would hang. The
    // flag is cleared before the signal because they may resume inside the emit.
    struct Finish {
        AuthService* service;
        ~Finish()
        {
            service->m_refreshing = false;
            emit service->refreshFinished();
        }
    } finish{this};

    QJsonObject reply;
    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and ending the session needs one.
    std::optional<AuthError> failure;
    try {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        form.addQueryItem(QStringLiteral("refresh_token"), QString::fromLatin1(QUrl::toPercentEncoding(refreshToken)));
        const QByteArray formBody = form.query(QUrl::FullyEncoded).toUtf8();
        const QString url = m_configuration.secureTokenBaseURL + QStringLiteral("/token");
        reply = co_await postForm(url, formBody);
        if (requiredText(reply, "user_id") != uid)
            throw malformed(QStringLiteral("the refreshed token names another account"));
    } catch (const AuthError& error) {
        failure = error;
    }
    if (failure) {
        if (endsSession(*failure) && m_session && m_session->refreshToken == refreshToken) {
            qCWarning(lcAuth).noquote() << "The service no longer accepts the session of user" << uid << "; signed out.";
            // Set before endSession, whose listeners may already ask whether the session was
            // refused.
            m_sessionRefused = true;
            try {
                co_await endSession(true);
            } catch (const AuthError&) {
                // Signed out here already; the store's failure is logged by nobody else.
                qCWarning(lcAuth) << "The kept session could not be removed.";
            }
        }
        throw *failure;
    }
    // Signed out or in again meanwhile: this refresh is stale.
    if (!m_session || m_session->refreshToken != refreshToken)
        co_return;
    // Changes go to a copy, so a missing field or a failed write leaves m_session as it was.
    Session session = *m_session;
    session.idToken = requiredText(reply, "id_token");
    session.refreshToken = requiredText(reply, "refresh_token");
    session.idTokenExpiry = QDateTime::currentDateTimeUtc().addSecs(optionalInteger(reply, "expires_in").value_or(3600));
    // The store holds no ID token, so it needs a write only when the service has issued a new
    // refresh token.
    if (session.refreshToken != refreshToken)
        co_await keep(session);
    // The write may have suspended, and the user may have signed out or in again during it.
    if (m_session && m_session->refreshToken == refreshToken)
        m_session = std::move(session);
}

// Handles count up and are not reused, so an old handle cannot remove a later listener. The map's
// order makes listeners run in the order they were added.
AuthService::ListenerHandle AuthService::addStateListener(StateListener listener)
{
    const ListenerHandle handle = m_nextHandle++;
    m_listeners.emplace(handle, std::move(listener));
    return handle;
}

void AuthService::removeStateListener(ListenerHandle handle)
{
    m_listeners.erase(handle);
}

void AuthService::notify()
{
    const std::optional<AuthUser> user = m_session ? std::optional<AuthUser>(m_session->user) : std::nullopt;
    // A listener may add or remove listeners, which would disturb a loop over the map itself. The
    // check below skips one removed earlier in this round; one added now waits for the next
    // change.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners) {
        if (m_listeners.count(handle))
            listener(user);
    }
}
