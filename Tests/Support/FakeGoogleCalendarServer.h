#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <string>

// A loopback stand-in for the calendar service and its token endpoint, on its
// own thread: calendar list, colours, events list/get/patch/delete (with ETags
// and If-Match), the code exchange and the refresh. Pages hold `pageSize`
// items. Each call is recorded.
class FakeGoogleCalendarServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> params;
        std::string authorization;
        std::string ifMatch;
        std::string body;
    };

    FakeGoogleCalendarServer();
    ~FakeGoogleCalendarServer();
    FakeGoogleCalendarServer(const FakeGoogleCalendarServer&) = delete;
    FakeGoogleCalendarServer& operator=(const FakeGoogleCalendarServer&) = delete;

    QUrl calendarAPI() const;
    QUrl tokenEndpoint() const;
    QUrl authorizationEndpoint() const;

    // An account the service knows, with a valid access token and a refresh token.
    void addAccount(const QString& email, const QString& accessToken, const QString& refreshToken);
    // From now on the access token is refused with 401.
    void revokeAccessToken(const QString& accessToken);
    // The refresh token is refused with 400 invalid_grant.
    void revokeRefreshToken(const QString& refreshToken);
    // A code the exchange takes for this account; `refreshToken` empty: none handed out.
    void addAuthorizationCode(const QString& code, const QString& email, const QString& refreshToken);

    void setColors(const QJsonObject& colors);
    void addCalendar(const QString& email, const QJsonObject& entry);
    void removeCalendar(const QString& email, const QString& calendarID);
    // The event gets an ETag ("etag") unless it has one.
    void addEvent(const QString& email, const QString& calendarID, const QJsonObject& event);
    QJsonObject event(const QString& email, const QString& calendarID, const QString& eventID) const;
    bool hasEvent(const QString& email, const QString& calendarID, const QString& eventID) const;
    void setPageSize(int size);
    // Every page names a next one, also past the last item.
    void setEndlessPages(bool endless);
    // Pages carry this many bytes more, in a field of their own.
    void setPagePadding(qint64 bytes);

    // The next request whose method matches and whose path contains the text
    // (after `skip` such requests went through) is answered with this status
    // (and reason, in the service's error form).
    void failNext(const std::string& method, const std::string& pathPart, int status, const std::string& reason = {},
                  int skip = 0);

    QList<Request> requests() const;
    int count(const std::string& method, const std::string& pathPart) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
