#pragma once

#include "Data/Calendar/Google/CalendarFetchRange.h"
#include "Data/Calendar/Google/GoogleAccount.h"
#include "Data/Calendar/Google/GoogleCalendarEventField.h"
#include "Data/Calendar/Google/GoogleCalendarRequestQueue.h"
#include "Data/Calendar/Google/GoogleConfiguration.h"
#include "Data/Calendar/Google/GoogleHttp.h"

#include "Models/Event.h"
#include "Utilities/KeychainHelper.h"

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QTimeZone>
#include <QUrlQuery>

#include <functional>
#include <memory>

class GoogleSignIn;
class QNetworkAccessManager;

// The connected Google accounts, kept in one keychain item, and every call to
// the calendar service: each waits in the request queue for its quota unit,
// carries its own account's access token, and is retried once with a fresh
// token when the service answers 401. Ids passed here are the service's own
// (not the account-keyed ids of the shared files). Lives on the GUI thread.
class GoogleAccountManager {
public:
    struct Dependencies {
        KeychainStore keychain;
        std::shared_ptr<GoogleCalendarRequestQueue> queue;
        std::function<Date()> now;
        std::function<bool(const QUrl&)> openURL;
        std::function<GoogleConfiguration()> configuration;
        QTimeZone timeZone;
        QString accentColor;
        // Test mode: only loopback hosts are reached.
        bool loopbackOnly = false;

        // From the current dependency scope and the settings.
        static Dependencies current();
    };

    static inline const QString accountsKey = QStringLiteral("google_accounts");
    // Pages of one list read at most (250 items each at the service's default).
    static constexpr int maxPagesPerList = 100;

    explicit GoogleAccountManager(Dependencies dependencies);
    ~GoogleAccountManager();
    GoogleAccountManager(const GoogleAccountManager&) = delete;
    GoogleAccountManager& operator=(const GoogleAccountManager&) = delete;

    // A Google client is set: without one no account can be signed in or refreshed.
    bool isConfigured() const;

    // ---- accounts ----
    // Throws when the keychain refuses the write.
    QCoro::Task<void> saveAccount(GoogleAccount account);
    // Empty without an item; throws when the item does not decode or the keychain fails.
    QCoro::Task<QList<GoogleAccount>> loadAccounts();
    QCoro::Task<void> removeAccount(QString email);
    // The account with an unexpired access token, refreshed and stored first if needed.
    QCoro::Task<GoogleAccount> getValidAccount(QString email);

    // ---- sign-in ----
    // Opens the authorisation page and stores the account once the redirect
    // has come back through handleRedirect. A newer sign-in ends a waiting one
    // with authenticationFailed. Not configured: configurationError with
    // googleNotConfiguredText.
    QCoro::Task<GoogleAccount> authenticateNewAccount();
    // True when the URL is the redirect of the waiting sign-in (and taken).
    bool handleRedirect(const QUrl& url);
    bool isSigningIn() const;

    // ---- calendars ----
    QCoro::Task<void> fetchCalendarColors(QString email);
    // Every page of the calendar list; stores the account's calendars (keyed
    // by account and id) and drops those the service no longer lists.
    QCoro::Task<QList<QJsonObject>> fetchCalendarList(QString email);
    // Every page of every calendar's events in the window.
    QCoro::Task<QList<Event>> fetchCalendarEventsWithPriority(QString email, CalendarFetchRange range,
                                                              GoogleCalendarRequestPriority priority);

    // ---- one event ----
    QCoro::Task<QJsonObject> fetchCalendarEvent(QString email, QString calendarId, QString id);
    // Reads the event, sends the changes with its ETag (If-Match), and changes
    // the local copy only once the service has taken them. All-day events keep
    // their date form, timed ones their time zone; a "none" reply is never sent.
    QCoro::Task<QJsonObject> updateCalendarEvent(QString email, QString calendarId, QString id,
                                                 QList<GoogleCalendarEventField> updates);
    // Sends a patch as it is, with the ETag when given; the service's event.
    QCoro::Task<QJsonObject> patchCalendarEvent(QString email, QString calendarId, QString id, QJsonObject patch,
                                                QString etag);
    // Removes the local copy after the service confirmed (or had already deleted it: 410).
    QCoro::Task<void> deleteCalendarEvent(QString email, QString calendarId, QString eventId, QString sendUpdates);

    const QTimeZone& timeZone() const { return m_deps.timeZone; }

private:
    QNetworkAccessManager* network();
    QCoro::Task<GoogleAccount> refreshAccount(GoogleAccount account);
    QCoro::Task<GoogleHttpResponse> calendarCall(QString email, GoogleCalendarRequestPriority priority,
                                                 QString callingFunction, QByteArray verb, QString path, QUrlQuery query,
                                                 QByteArray body, QString ifMatch);
    QCoro::Task<QList<QJsonObject>> pagedItems(QString email, GoogleCalendarRequestPriority priority,
                                               QString callingFunction, QString path, QUrlQuery query);
    bool mayReach(const QUrl& url) const;

    Dependencies m_deps;
    AsyncMutex m_accountsMutex;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::shared_ptr<GoogleSignIn> m_signIn;
};

// `googleAccountManager`. Live: one manager for the process. Test: a manager
// per test over the in-memory keychain and the test's queue, reaching only
// loopback hosts.
struct GoogleAccountManagerProvider {
    using Value = std::shared_ptr<GoogleAccountManager>;
    static Value liveValue();
    static Value testValue();
};

// The path segment of a service id.
QString googlePathSegment(const QString& id);
