/*
 * Keeps the signed-in Google accounts as one list in the keychain and makes the calendar calls on
 * their behalf. A call such as fetchCalendarEventsWithPriority builds a path and a query and hands
 * them to calendarCall, directly or page by page through pagedItems; calendarCall gets a usable
 * token from getValidAccount, waits for its turn in the request queue and sends. Tokens enter the
 * list through authenticateNewAccount and are renewed by refreshAccount, both storing through
 * saveAccount under m_accountsMutex. Calendars, colours and changes to single events end up in the
 * SharedKey stores, while fetched event lists are only returned to the caller. Failures travel as
 * exceptions, and local copies change only after the service has answered.
 */
#include "Data/Calendar/Google/GoogleAccountManager.h"

#include "Data/Calendar/Google/GoogleCalendarError.h"
#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleKeys.h"
#include "Data/Calendar/Google/GoogleSignIn.h"

#include "Arch/BuiltinDependencies.h"
#include "Models/SharedKeys.h"
#include "Platform/Log/Log.h"
#include "VelCore/DesignSystem/ColorManager.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSet>

#include <cstdio>

VELBIN_LOG_CATEGORY(lcAccounts, "GoogleAccountManager")

namespace {

// Sent as one eventTypes parameter per entry, so the query reads
// eventTypes=default&eventTypes=birthday and so on. A type that is not in this list is not asked
// for.
const QStringList eventTypes = {QStringLiteral("default"), QStringLiteral("birthday"), QStringLiteral("fromGmail"),
                                QStringLiteral("outOfOffice"), QStringLiteral("focusTime")};

// Progress lines of the calendar clients go to standard output; they name ids
// and counts, never tokens or the user's texts.
void progress(const QString& line)
{
    // The text goes out through fputs and not as a printf format, so a percent sign in an id is
    // printed as it is.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

// Only the value is encoded, so keys must be plain names that need no escaping. The time offset
// "+02:00" goes out as "%2B02%3A00".
void addQueryItem(QUrlQuery& query, const QString& key, const QString& value)
{
    // Encoded here: QUrlQuery would leave "+" as is, which servers read as a space.
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

// Logs the failed call and returns the error for the caller to throw. Status 0 means that no HTTP
// answer arrived, and the network error text then takes the place of the status.
GoogleCalendarError callError(const QString& callingFunction, const GoogleHttpResponse& response)
{
    // The reason may be empty, which would give "(HTTP 503 )"; the replacement turns that into
    // "(HTTP 503)". It belongs to the HTTP branch alone, so a network error text is left
    // untouched.
    const QString detail = response.status == 0
        ? QStringLiteral("(no answer: %1)").arg(response.networkError)
        : QStringLiteral("(HTTP %1 %2)").arg(response.status).arg(response.reason()).replace(QStringLiteral(" )"), QStringLiteral(")"));
    qCCritical(lcAccounts).noquote() << callingFunction << "Error executing query:" << detail;
    return GoogleCalendarError::failedToFetchEvents(response.status, detail);
}

// Builds the new start or end of an event in the form the service used for the old one. The
// current object decides between "date" and "dateTime"; an empty one gives a "dateTime" without a
// zone.
QJsonObject serviceDateObject(const QJsonObject& current, Date date, const QTimeZone& fallbackZone)
{
    const QString zoneName = current.value(QStringLiteral("timeZone")).toString();
    // With no zone named by the event, the caller's zone decides which day an instant falls on:
    // 22:00 UTC on 1 May is 2 May in a zone two hours ahead. A named zone that Qt does not know
    // falls back in the same way for all-day events.
    const QTimeZone zone = zoneName.isEmpty() ? fallbackZone : QTimeZone(zoneName.toUtf8());
    QJsonObject object;
    if (current.contains(QStringLiteral("date"))) {
        // An all-day event stays one: the day of the instant in the event's zone.
        object.insert(QStringLiteral("date"), date.toQDateTime(zone.isValid() ? zone : fallbackZone).date().toString(Qt::ISODate));
        return object;
    }
    // The zone is not needed to work out the instant here. Its name is handed back as received,
    // even if Qt does not know it, so that the patch does not drop the event's own zone.
    object.insert(QStringLiteral("dateTime"), EventUtils::rfc3339(date));
    if (!zoneName.isEmpty())
        object.insert(QStringLiteral("timeZone"), zoneName);
    return object;
}

} // namespace

// Ids can hold characters that mean something in a URL: "a#b@c" becomes "a%23b%40c", where a bare
// "#" would begin the fragment and cut the path short. A "/" is encoded too, so one id stays one
// segment.
QString googlePathSegment(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Time zone and accent colour are read once and stay fixed for the life of the manager. The
// configuration is kept as a function instead, so each use reads it anew.
GoogleAccountManager::Dependencies GoogleAccountManager::Dependencies::current()
{
    Dependencies deps;
    deps.keychain = arch::dependency<KeychainStoreProvider>();
    deps.queue = arch::dependency<GoogleCalendarRequestQueueProvider>();
    deps.now = arch::dependency<arch::DateProvider>();
    deps.openURL = arch::dependency<arch::OpenURLProvider>();
    deps.configuration = &GoogleConfiguration::fromSettings;
    deps.timeZone = arch::dependency<arch::CalendarProvider>().timeZone;
    deps.accentColor = ColorManager().customAccent;
    // Every mode other than live is held to loopback hosts, which mayReach enforces before a
    // request is built.
    deps.loopbackOnly = arch::dependencyMode() != arch::DependencyMode::live;
    return deps;
}

// Builds the manager just as testValue does. What differs between the two comes from the
// dependencies and the mode that current() finds at the time of the call.
GoogleAccountManagerProvider::Value GoogleAccountManagerProvider::liveValue()
{
    return std::make_shared<GoogleAccountManager>(GoogleAccountManager::Dependencies::current());
}

GoogleAccountManagerProvider::Value GoogleAccountManagerProvider::testValue()
{
    return std::make_shared<GoogleAccountManager>(GoogleAccountManager::Dependencies::current());
}

GoogleAccountManager::GoogleAccountManager(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

// Defined here and not in the header because the header only forward-declares
// QNetworkAccessManager, and the unique_ptr needs the complete type to delete it.
GoogleAccountManager::~GoogleAccountManager() = default;

// Created on first use and then shared by token requests, calendar calls and sign-ins. The manager
// keeps ownership, so callers must not delete the pointer or use it after the manager is gone.
QNetworkAccessManager* GoogleAccountManager::network()
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return m_network.get();
}

// Callers must ask before they send, and throw on false. A refusal is also reported through
// arch::unimplemented, naming only the host and not the path or query.
bool GoogleAccountManager::mayReach(const QUrl& url) const
{
    if (!m_deps.loopbackOnly)
        return true;
    if (QHostAddress(url.host()).isLoopback() || url.host() == QStringLiteral("localhost"))
        return true;
    arch::unimplemented(QStringLiteral("googleAccountManager: a request to %1 outside loopback").arg(url.host()));
    return false;
}

bool GoogleAccountManager::isConfigured() const
{
    // The first test guards against an empty std::function, which would throw when called.
    return m_deps.configuration && m_deps.configuration().isConfigured();
}

// ---- accounts ----

QCoro::Task<QList<GoogleAccount>> GoogleAccountManager::loadAccounts()
{
    // Takes no lock itself, because saveAccount and removeAccount call it while they hold
    // m_accountsMutex. A missing keychain item is an ordinary empty list, not an error.
    const std::optional<QString> stored = co_await m_deps.keychain.read(accountsKey);
    if (!stored)
        co_return QList<GoogleAccount>();
    co_return GoogleAccount::decodeList(stored->toUtf8());
}

// Inserts or replaces by email, which is the identity of an account in the list. A known account
// keeps its position, a new one goes to the end.
QCoro::Task<void> GoogleAccountManager::saveAccount(GoogleAccount account)
{
    // Held until the coroutine ends, because the whole list is read, changed and written back with
    // suspension points in between. Without it, two saves could both read [x] and write [x, a] and
    // [x, b], and the later write would lose the other's account.
    auto guard = co_await m_accountsMutex.lock();
    QList<GoogleAccount> accounts = co_await loadAccounts();
    const auto existing = std::find_if(accounts.begin(), accounts.end(),
                                       [&](const GoogleAccount& a) { return a.email == account.email; });
    if (existing != accounts.end())
        *existing = account;
    else
        accounts.append(account);
    const QString text = QString::fromUtf8(GoogleAccount::encodeList(accounts));
    co_await m_deps.keychain.write(accountsKey, text);
}

// Drops the stored entry only: no call goes to the service, and calendars and events already in
// the shared stores stay. An unknown email is no error; the same list is written back.
QCoro::Task<void> GoogleAccountManager::removeAccount(QString email)
{
    auto guard = co_await m_accountsMutex.lock();
    QList<GoogleAccount> accounts = co_await loadAccounts();
    accounts.removeIf([&](const GoogleAccount& a) { return a.email == email; });
    const QString text = QString::fromUtf8(GoogleAccount::encodeList(accounts));
    co_await m_deps.keychain.write(accountsKey, text);
}

// Reads the keychain on each call, so it sees tokens that another call has stored in the meantime.
// An unknown email throws accountNotFound.
QCoro::Task<GoogleAccount> GoogleAccountManager::getValidAccount(QString email)
{
    const QList<GoogleAccount> accounts = co_await loadAccounts();
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const GoogleAccount& a) { return a.email == email; });
    if (found == accounts.end())
        throw GoogleAccountError(GoogleAccountError::Case::accountNotFound);
    // There is no safety margin: with an expiry of 1000, a time of 999.5 still returns the stored
    // token and 1000 refreshes it. A token that runs out while its call waits in the queue is
    // caught by the 401 retry in calendarCall.
    if (m_deps.now().timeIntervalSinceReferenceDate() < found->expiresAt.timeIntervalSinceReferenceDate())
        co_return *found;
    qCCritical(lcAccounts, "🔄 Token expired for account: %s", qPrintable(email));
    co_return co_await refreshAccount(*found);
}

// Exchanges the refresh token for a new access token and stores the result before returning it. It
// does not look at the expiry, so calendarCall can also use it for a token that the service
// refused early.
QCoro::Task<GoogleAccount> GoogleAccountManager::refreshAccount(GoogleAccount account)
{
    // Only the presence of the state counts here; its content is not read, and the endpoint comes
    // from the current configuration.
    if (!account.authState) {
        qCCritical(lcAccounts, "❌ No auth state found for account: %s", qPrintable(account.email));
        throw GoogleAccountError(GoogleAccountError::Case::authenticationFailed);
    }
    if (account.refreshToken.isEmpty()) {
        qCCritical(lcAccounts, "❌ No refresh token available for account: %s", qPrintable(account.email));
        throw GoogleAccountError(GoogleAccountError::Case::refreshTokenMissing);
    }
    qCInfo(lcAccounts, "🔄 Refreshing token for account: %s", qPrintable(account.email));
    const GoogleConfiguration configuration = m_deps.configuration();
    if (!mayReach(configuration.tokenEndpoint))
        throw GoogleAccountError(GoogleAccountError::Case::authenticationFailed);

    QUrlQuery form;
    addQueryItem(form, QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    addQueryItem(form, QStringLiteral("refresh_token"), account.refreshToken);
    addQueryItem(form, QStringLiteral("client_id"), configuration.clientID);
    // A client without a secret sends no such field at all, rather than an empty one.
    if (!configuration.clientSecret.isEmpty())
        addQueryItem(form, QStringLiteral("client_secret"), configuration.clientSecret);
    QNetworkRequest request(configuration.tokenEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // In a form body a bare "+" stands for a space, so the escapes made by addQueryItem have to
    // survive. FullyEncoded keeps them as they are.
    const QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8();
    const GoogleHttpResponse response = co_await googleHttpSend(network(), request, QByteArrayLiteral("POST"), body);
    // A missing network and a refusal by the service both end as authenticationFailed; the detail
    // in the message tells them apart. The stored account is left unchanged in either case.
    if (!response.isSuccess()) {
        const QString detail = response.status == 0 ? response.networkError
                                                    : QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason());
        qCCritical(lcAccounts, "❌ Token refresh failed for account: %s (%s)", qPrintable(account.email), qPrintable(detail));
        throw GoogleAccountError(GoogleAccountError::Case::authenticationFailed,
                                 QStringLiteral("The Google sign-in of %1 has to be renewed (%2).").arg(account.email, detail));
    }
    const QJsonObject tokens = response.json();
    const QString accessToken = tokens.value(QStringLiteral("access_token")).toString();
    // The lifetime must be a JSON number: 3600 is accepted, the string "3600" is not. Without a
    // token and a lifetime nothing is stored.
    const QJsonValue expiresIn = tokens.value(QStringLiteral("expires_in"));
    if (accessToken.isEmpty() || !expiresIn.isDouble())
        throw GoogleAccountError(GoogleAccountError::Case::tokenExpired);

    GoogleAccount refreshed = account;
    refreshed.accessToken = accessToken;
    // The answer may leave out the refresh token, which means that the old one stays valid.
    // Overwriting it with the empty string would make the next refresh fail with
    // refreshTokenMissing.
    const QString newRefreshToken = tokens.value(QStringLiteral("refresh_token")).toString();
    if (!newRefreshToken.isEmpty())
        refreshed.refreshToken = newRefreshToken;
    // Counted from the moment the answer is handled: a lifetime of 3599 seconds received at
    // 12:00:00 gives an expiry of 12:59:59.
    refreshed.expiresAt = m_deps.now().addingTimeInterval(expiresIn.toDouble());
    refreshed.label = QString();
    // A failed keychain write fails the whole refresh, so the caller gets the exception and not a
    // token that was never stored.
    try {
        co_await saveAccount(refreshed);
    } catch (const std::exception& error) {
        qCCritical(lcAccounts, "❌ Failed to save refreshed account: %s, error: %s", qPrintable(account.email), error.what());
        throw;
    }
    qCInfo(lcAccounts, "✅ Successfully refreshed token for account: %s", qPrintable(account.email));
    co_return refreshed;
}

// ---- sign-in ----

bool GoogleAccountManager::isSigningIn() const
{
    return m_signIn != nullptr;
}

bool GoogleAccountManager::handleRedirect(const QUrl& url)
{
    // False when no sign-in is waiting, so a late or foreign URL can be offered here and is left
    // to the caller.
    return m_signIn && m_signIn->handleRedirect(url);
}

// Runs the browser sign-in, takes the account's email from the ID token and stores the account.
// Signing in again with a known email replaces that account's entry instead of adding a second
// one.
QCoro::Task<GoogleAccount> GoogleAccountManager::authenticateNewAccount()
{
    const GoogleConfiguration configuration = m_deps.configuration();
    if (!configuration.isConfigured())
        throw GoogleAccountError(GoogleAccountError::Case::configurationError, googleNotConfiguredText);
    if (!mayReach(configuration.tokenEndpoint))
        throw GoogleAccountError(GoogleAccountError::Case::authenticationFailed);
    if (m_signIn) {
        // Its caller is still waiting: tell it, rather than leave it hanging.
        m_signIn->cancel(std::make_exception_ptr(GoogleAccountError(
            GoogleAccountError::Case::authenticationFailed, QStringLiteral("A newer Google sign-in replaced this one."))));
    }
    // The local pointer keeps this sign-in alive while run() is suspended, even after a newer one
    // has taken its place in m_signIn.
    auto signIn = std::make_shared<GoogleSignIn>(configuration, network(), m_deps.openURL);
    m_signIn = signIn;
    GoogleSignIn::Result result;
    try {
        result = co_await signIn->run();
    } catch (...) {
        // Clears the slot only if it is still this sign-in's own. If A is cancelled because B
        // started and A resumes once B holds the slot, an unconditional reset would drop B and its
        // redirect would find nobody waiting.
        if (m_signIn == signIn)
            m_signIn.reset();
        throw;
    }
    if (m_signIn == signIn)
        m_signIn.reset();

    const auto email = emailFromIDToken(result.idToken);
    // All three are needed: the token for calls, the lifetime for the expiry and the email as the
    // key in the list.
    if (result.accessToken.isEmpty() || !result.expiresIn || !email)
        throw GoogleAccountError(GoogleAccountError::Case::authenticationFailed);

    // The service may send no refresh token when the user has already granted access. The one
    // stored for the same email is then carried over, since saveAccount replaces the whole entry
    // and would otherwise lose it.
    QString refreshToken = result.refreshToken;
    if (!refreshToken.isEmpty()) {
        qCInfo(lcAccounts, "✅ Received new refresh token for account: %s", qPrintable(*email));
    } else {
        qCCritical(lcAccounts, "⚠️ No refresh token received for account: %s", qPrintable(*email));
        QList<GoogleAccount> stored;
        // A keychain that cannot be read counts as holding no earlier token, so the sign-in goes
        // on.
        try {
            stored = co_await loadAccounts();
        } catch (const std::exception&) {
        }
        const auto previous = std::find_if(stored.begin(), stored.end(), [&](const GoogleAccount& a) { return a.email == *email; });
        if (previous != stored.end() && !previous->refreshToken.isEmpty()) {
            qCInfo(lcAccounts, "✅ Using existing refresh token for account: %s", qPrintable(*email));
            refreshToken = previous->refreshToken;
        } else {
            // The account is still stored, with an empty refresh token. It works until the access
            // token expires; then refreshAccount throws refreshTokenMissing and the user has to
            // sign in again.
            qCCritical(lcAccounts, "❌ No existing refresh token found for account: %s", qPrintable(*email));
        }
    }

    // Must be set for the account to be usable: calendarCall and refreshAccount reject an account
    // without an authState.
    QJsonObject state;
    state.insert(QStringLiteral("tokenEndpoint"), configuration.tokenEndpoint.toString());
    state.insert(QStringLiteral("scope"), GoogleConfiguration::calendarScope + QLatin1Char(' ') + GoogleConfiguration::emailScope);

    GoogleAccount account;
    account.email = *email;
    account.accessToken = result.accessToken;
    account.refreshToken = refreshToken;
    account.expiresAt = m_deps.now().addingTimeInterval(*result.expiresIn);
    account.authState = QJsonDocument(state).toJson(QJsonDocument::Compact);
    co_await saveAccount(account);
    co_return account;
}

// ---- calls ----

QCoro::Task<GoogleHttpResponse> GoogleAccountManager::calendarCall(QString email, GoogleCalendarRequestPriority priority,
                                                                   QString callingFunction, QByteArray verb, QString path,
                                                                   QUrlQuery query, QByteArray body, QString ifMatch)
{
    // The single way to the calendar service: it returns only successful answers and throws for
    // everything else. The path must already be percent-encoded and start with "/"; an empty body
    // or ifMatch leaves out its header.
    GoogleAccount account = co_await getValidAccount(email);
    if (!account.authState)
        throw GoogleAccountError(GoogleAccountError::Case::authenticationFailed);
    const GoogleConfiguration configuration = m_deps.configuration();
    QUrl url = configuration.calendarAPI;
    // The path arrives with escapes such as "%40" from googlePathSegment. TolerantMode reads them
    // as escapes, where the default DecodedMode would encode the percent sign again and send
    // "%2540".
    url.setPath(configuration.calendarAPI.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    url.setQuery(query);
    if (!mayReach(url))
        throw GoogleCalendarError::failedToFetchEvents();

    // Runs at most twice: only a 401 on attempt 0 continues, and on attempt 1 each outcome returns
    // or throws. Other errors, such as 403 or 429, are not retried here.
    for (int attempt = 0;; ++attempt) {
        // Inside the loop, so a retried call waits for a second turn and counts as two requests.
        // The request is rebuilt after it as well, to pick up the refreshed token.
        co_await m_deps.queue->waitForTurn(priority, 1);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + account.accessToken.toUtf8());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Makes the write conditional: if the event has changed since this ETag was read, the
        // service answers 412, which is thrown below like other failures.
        if (!ifMatch.isEmpty())
            request.setRawHeader("If-Match", ifMatch.toUtf8());
        const GoogleHttpResponse response = co_await googleHttpSend(network(), request, verb, body);
        if (response.status == 401 && attempt == 0) {
            // The token was refused before its time (revoked, clock skew): once more with a fresh one.
            qCInfo(lcAccounts, "%s The service refused the token of %s; refreshing", qPrintable(callingFunction),
                   qPrintable(email));
            account = co_await refreshAccount(account);
            continue;
        }
        if (!response.isSuccess())
            throw callError(callingFunction, response);
        co_return response;
    }
}

// Follows nextPageToken until a page comes without one and joins the items in the order received.
// It is all or nothing: a failure on a later page throws and discards the pages already read.
QCoro::Task<QList<QJsonObject>> GoogleAccountManager::pagedItems(QString email, GoogleCalendarRequestPriority priority,
                                                                 QString callingFunction, QString path, QUrlQuery query)
{
    QList<QJsonObject> items;
    QString pageToken;
    // Holds all tokens so far and not just the last, so a longer cycle such as a, b, a is noticed
    // too.
    QSet<QString> seenTokens;
    // Raised before each request: with a limit of 100, page 100 is still read, and if it names
    // another page the next pass throws without sending anything.
    int pages = 0;
    do {
        // A service that hands out ever new tokens would keep us here for ever.
        if (++pages > maxPagesPerList)
            throw GoogleCalendarError::failedToFetchEvents(0, QStringLiteral("(more than %1 pages)").arg(maxPagesPerList));
        // A fresh copy of the caller's query for each page, so that it carries one pageToken and
        // not those of the earlier pages as well.
        QUrlQuery pageQuery = query;
        if (!pageToken.isEmpty())
            addQueryItem(pageQuery, QStringLiteral("pageToken"), pageToken);
        const GoogleHttpResponse response
            = co_await calendarCall(email, priority, callingFunction, QByteArrayLiteral("GET"), path, pageQuery, {}, {});
        const QJsonObject page = response.json();
        for (const auto& item : page.value(QStringLiteral("items")).toArray())
            items.append(item.toObject());
        // A missing token reads as the empty string, which ends the loop.
        pageToken = page.value(QStringLiteral("nextPageToken")).toString();
        // A service that hands out the same token again would keep us here for ever.
        if (!pageToken.isEmpty() && seenTokens.contains(pageToken))
            throw GoogleCalendarError::failedToFetchEvents(0, QStringLiteral("(the service repeated a page)"));
        seenTokens.insert(pageToken);
    } while (!pageToken.isEmpty());
    co_return items;
}

// ---- calendars ----

QCoro::Task<void> GoogleAccountManager::fetchCalendarColors(QString email)
{
    // Reads the table that maps colour ids to background and foreground. The result goes into one
    // value shared by all accounts, so each fetch replaces what an earlier one stored, whichever
    // account it was for.
    const QString function = QStringLiteral("fetchCalendarColors(for:)");
    const GoogleHttpResponse response = co_await calendarCall(email, GoogleCalendarRequestPriority::normal, function,
                                                              QByteArrayLiteral("GET"), QStringLiteral("/colors"), {}, {}, {});
    const QJsonObject reply = response.json();
    // Turns one JSON object of id to colours into a map. A missing or malformed table becomes an
    // empty map, and a missing colour an empty string.
    auto definitions = [](const QJsonValue& value) {
        QMap<QString, GoogleCalendarColorDefinition> table;
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            table.insert(it.key(), {entry.value(QStringLiteral("background")).toString(),
                                    entry.value(QStringLiteral("foreground")).toString()});
        }
        return table;
    };
    GoogleCalendarColors colors;
    colors.kind = QStringLiteral("calendar#colors");
    colors.updated = reply.value(QStringLiteral("updated")).toString();
    colors.calendar = definitions(reply.value(QStringLiteral("calendar")));
    colors.event = definitions(reply.value(QStringLiteral("event")));
    SharedKey::googleCalendarColors().set(colors);
}

QCoro::Task<QList<QJsonObject>> GoogleAccountManager::fetchCalendarList(QString email)
{
    // Has to come first, because the entries name their colour only by id and are resolved against
    // the stored palette below. If it fails, the calendar list is not fetched at all.
    co_await fetchCalendarColors(email);
    const QString function = QStringLiteral("fetchCalendarList(for:)");
    const QList<QJsonObject> entries = co_await pagedItems(email, GoogleCalendarRequestPriority::normal, function,
                                                           QStringLiteral("/users/me/calendarList"), {});
    const auto palette = SharedKey::googleCalendarColors().value();
    const CalendarSource source = CalendarSource::googleCalendar(email);
    QSet<QString> listed;
    QList<UserCalendar> calendars;
    for (const auto& entry : entries) {
        const QString serviceID = entry.value(QStringLiteral("id")).toString(QStringLiteral("unknown"));
        std::optional<GoogleCalendarColorDefinition> color;
        if (palette)
            color = palette->calendarColor(entry.value(QStringLiteral("colorId")).toString());
        // Stays empty when the service sends no text for the role, so accessRoleFromGoogle can
        // tell a missing role from a given one.
        std::optional<QString> role;
        if (entry.value(QStringLiteral("accessRole")).isString())
            role = entry.value(QStringLiteral("accessRole")).toString();
        // A colour id that the palette does not know falls back to the accent colour. The id is
        // qualified with the email because two accounts can list the same shared calendar, and
        // each needs its own entry.
        UserCalendar calendar(accessRoleFromGoogle(role),
                              color ? color->background : m_deps.accentColor, GoogleKeys::qualified(email, serviceID),
                              entry.value(QStringLiteral("summary")).toString(QStringLiteral("Unknown Calendar")), source);
        listed.insert(calendar.id);
        calendars.append(calendar);
        progress(QStringLiteral("Calendar: %1").arg(serviceID));
    }
    // All network work is done by now, so nothing suspends while the store is locked. With a
    // (hidden) and b stored and the service listing a and c, a is updated and stays hidden, c is
    // added and b is removed; the source test leaves other accounts' calendars alone.
    SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& stored) {
        for (UserCalendar calendar : calendars) {
            // Visibility is local and not part of the service's entry, so it is carried over; the
            // other fields take the values just read.
            if (const UserCalendar* existing = stored.byId(calendar.id))
                calendar.isVisible = existing->isVisible;
            stored.set(calendar);
        }
        // The list was read whole: what it no longer names was deleted at the service.
        stored.removeIf([&](const UserCalendar& c) { return c.calendarSource == source && !listed.contains(c.id); });
    });
    // Returns the service's own entries, not the UserCalendar objects, because the event fetch
    // needs the unqualified ids and the original fields.
    co_return entries;
}

// Refreshes colours and calendars, then reads the events of one calendar after another. The given
// priority applies to the event pages only; the calls before them run at normal. One failing
// calendar fails the whole fetch, and the events are returned, not stored.
QCoro::Task<QList<Event>> GoogleAccountManager::fetchCalendarEventsWithPriority(QString email, CalendarFetchRange range,
                                                                                GoogleCalendarRequestPriority priority)
{
    const Date start = range.startDate(m_deps.timeZone);
    const Date end = range.endDate(m_deps.timeZone);
    const QList<QJsonObject> calendars = co_await fetchCalendarList(email);
    const auto palette = SharedKey::googleCalendarColors().value();
    const QString function = QStringLiteral("fetchCalendarEventsWithPriority(for:range:priority:)");
    QList<Event> events;
    for (const auto& calendar : calendars) {
        const QString calendarID = calendar.value(QStringLiteral("id")).toString(QStringLiteral("primary"));
        progress(QStringLiteral("Fetching events for calendar: (ID: %1)").arg(calendarID));
        QUrlQuery query;
        addQueryItem(query, QStringLiteral("timeMin"), EventUtils::rfc3339(start));
        addQueryItem(query, QStringLiteral("timeMax"), EventUtils::rfc3339(end));
        // Has the service expand a recurring series into its single occurrences, so no recurrence
        // rule has to be evaluated here.
        addQueryItem(query, QStringLiteral("singleEvents"), QStringLiteral("true"));
        for (const auto& type : eventTypes)
            addQueryItem(query, QStringLiteral("eventTypes"), type);
        const QString path = QStringLiteral("/calendars/%1/events").arg(googlePathSegment(calendarID));
        const QList<QJsonObject> items = co_await pagedItems(email, priority, function, path, query);
        for (const auto& item : items) {
            // Items that cannot be turned into an event are skipped, so the count reported at the
            // end can be lower than the number of items received.
            if (auto event = EventUtils::event(item, calendar, email, palette, m_deps.timeZone))
                events.append(*event);
        }
    }
    progress(QStringLiteral("Successfully fetched %1 events for account: %2").arg(events.size()).arg(email));
    co_return events;
}

// ---- one event ----

QCoro::Task<QJsonObject> GoogleAccountManager::fetchCalendarEvent(QString email, QString calendarId, QString id)
{
    const QString path = QStringLiteral("/calendars/%1/events/%2").arg(googlePathSegment(calendarId), googlePathSegment(id));
    const GoogleHttpResponse response = co_await calendarCall(email, GoogleCalendarRequestPriority::high,
                                                              QStringLiteral("fetchCalendarEvent(for:calendarId:id:)"),
                                                              QByteArrayLiteral("GET"), path, {}, {}, {});
    QJsonObject event = response.json();
    // updateCalendarEvent takes the ETag from the event object. If the body has none, the one from
    // the response header is filled in; one in the body wins.
    if (!event.contains(QStringLiteral("etag")) && !response.etag.isEmpty())
        event.insert(QStringLiteral("etag"), QString::fromUtf8(response.etag));
    co_return event;
}

// Works on the service alone and leaves the local copy to the caller. With an empty etag the write
// is unconditional and overwrites whatever version the service holds.
QCoro::Task<QJsonObject> GoogleAccountManager::patchCalendarEvent(QString email, QString calendarId, QString id,
                                                                  QJsonObject patch, QString etag)
{
    const QString path = QStringLiteral("/calendars/%1/events/%2").arg(googlePathSegment(calendarId), googlePathSegment(id));
    const QByteArray body = QJsonDocument(patch).toJson(QJsonDocument::Compact);
    const GoogleHttpResponse response = co_await calendarCall(email, GoogleCalendarRequestPriority::high,
                                                              QStringLiteral("updateCalendarEvent(for:calendarId:id:updates:)"),
                                                              QByteArrayLiteral("PATCH"), path, {}, body, etag);
    co_return response.json();
}

// Translates the list of changes twice: into a JSON patch for the service, then into the fields of
// the local event. If one kind occurs twice in the list, the later entry wins in both.
QCoro::Task<QJsonObject> GoogleAccountManager::updateCalendarEvent(QString email, QString calendarId, QString id,
                                                                   QList<GoogleCalendarEventField> updates)
{
    // The current event is needed for three things: the form of its dates, its full attendee list
    // and the ETag that ties the patch to this version.
    const QJsonObject current = co_await fetchCalendarEvent(email, calendarId, id);
    QJsonObject patch;
    // A patch replaces an array as a whole, so the complete list is kept and sent back with just
    // the user's own reply changed. Sending one attendee alone would remove the others.
    QJsonArray attendees = current.value(QStringLiteral("attendees")).toArray();
    bool attendeesChanged = false;
    for (const auto& change : updates) {
        switch (change.kind) {
        case GoogleCalendarEventField::Kind::summary: patch.insert(QStringLiteral("summary"), change.text); break;
        case GoogleCalendarEventField::Kind::description: patch.insert(QStringLiteral("description"), change.text); break;
        case GoogleCalendarEventField::Kind::location: patch.insert(QStringLiteral("location"), change.text); break;
        case GoogleCalendarEventField::Kind::status: patch.insert(QStringLiteral("status"), change.text); break;
        case GoogleCalendarEventField::Kind::startDate:
            patch.insert(QStringLiteral("start"),
                         serviceDateObject(current.value(QStringLiteral("start")).toObject(), change.date, m_deps.timeZone));
            break;
        case GoogleCalendarEventField::Kind::endDate:
            patch.insert(QStringLiteral("end"),
                         serviceDateObject(current.value(QStringLiteral("end")).toObject(), change.date, m_deps.timeZone));
            break;
        case GoogleCalendarEventField::Kind::attendeeResponseStatus:
            // "none" is no answer the service takes.
            if (change.response == ResponseStatus::none)
                break;
            for (qsizetype i = 0; i < attendees.size(); ++i) {
                QJsonObject attendee = attendees.at(i).toObject();
                if (attendee.value(QStringLiteral("self")).toBool()) {
                    attendee.insert(QStringLiteral("responseStatus"), rawValue(change.response));
                    attendees.replace(i, attendee);
                    attendeesChanged = true;
                    // Leaves only the inner loop, after the first entry marked as the user. If
                    // none is marked, attendeesChanged stays false and the reply is not sent.
                    break;
                }
            }
            break;
        }
    }
    // Left out when no reply changed, so that the patch does not touch the attendees.
    if (attendeesChanged)
        patch.insert(QStringLiteral("attendees"), attendees);

    // If someone else changes the event between the read above and this patch, the ETag no longer
    // matches. The exception then skips the local update below.
    const QString etag = current.value(QStringLiteral("etag")).toString();
    const QJsonObject updated = co_await patchCalendarEvent(email, calendarId, id, patch, etag);

    // Only now that the service took the change does the local copy follow.
    const QString key = GoogleKeys::qualified(email, id);
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) {
        events.update(key, [&](Event& event) {
            for (const auto& change : updates) {
                switch (change.kind) {
                case GoogleCalendarEventField::Kind::summary: event.title = change.text; break;
                case GoogleCalendarEventField::Kind::description: event.notes = change.text; break;
                case GoogleCalendarEventField::Kind::location: event.location = change.text; break;
                // The status is sent to the service but not mirrored in the local event.
                case GoogleCalendarEventField::Kind::status: break;
                case GoogleCalendarEventField::Kind::startDate: event.startDate = change.date; break;
                case GoogleCalendarEventField::Kind::endDate: event.endDate = change.date; break;
                case GoogleCalendarEventField::Kind::attendeeResponseStatus:
                    if (change.response == ResponseStatus::none)
                        break;
                    for (auto& participant : event.attendees)
                        if (participant.isSelf)
                            participant.status = change.response;
                    break;
                }
            }
        });
    });
    co_return updated;
}

// Asks the service to delete the event and then removes the local copy. No ETag is sent, so the
// deletion applies to whichever version the service holds.
QCoro::Task<void> GoogleAccountManager::deleteCalendarEvent(QString email, QString calendarId, QString eventId,
                                                            QString sendUpdates)
{
    // The account is checked before a call is made, so an unknown email is reported without using
    // a turn in the request queue.
    const QList<GoogleAccount> accounts = co_await loadAccounts();
    if (accounts.isEmpty())
        throw GoogleAccountError(GoogleAccountError::Case::accountNotFound);
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const GoogleAccount& a) { return a.email == email; });
    if (found == accounts.end()) {
        progress(QStringLiteral("No account found for email ") + email);
        throw GoogleAccountError(GoogleAccountError::Case::accountNotFound);
    }
    const QString path = QStringLiteral("/calendars/%1/events/%2").arg(googlePathSegment(calendarId), googlePathSegment(eventId));
    QUrlQuery query;
    // When empty, the parameter is left out and the service's default decides who is notified.
    if (!sendUpdates.isEmpty())
        addQueryItem(query, QStringLiteral("sendUpdates"), sendUpdates);
    // A 410 leaves this block normally and goes on to the local removal, so deleting twice
    // succeeds. Other failures, a 404 among them, are rethrown and the local copy stays.
    try {
        co_await calendarCall(email, GoogleCalendarRequestPriority::high,
                              QStringLiteral("deleteCalendarEvent(for:calendarId:eventId:sendUpdates:)"),
                              QByteArrayLiteral("DELETE"), path, query, {}, {});
    } catch (const GoogleCalendarError& error) {
        // 410: deleted at the service already, which is what was asked.
        if (error.httpStatus() != 410) {
            progress(QStringLiteral("Failed to delete event %1 for account %2: %3").arg(eventId, email, error.localizedDescription()));
            throw;
        }
    } catch (const std::exception& error) {
        progress(QStringLiteral("Failed to delete event %1 for account %2: %3").arg(eventId, email, QString::fromUtf8(error.what())));
        throw;
    }
    const QString key = GoogleKeys::qualified(email, eventId);
    // Uses the same account-qualified key as updateCalendarEvent; the service's bare event id
    // would not match an entry.
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) { events.remove(key); });
    progress(QStringLiteral("Successfully deleted event %1 for account %2").arg(eventId, email));
}
