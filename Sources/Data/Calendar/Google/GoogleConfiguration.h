#pragma once

#include <QString>
#include <QUrl>

// The OAuth client and the service addresses, read from the user defaults so
// that a build carries no client secret and tests can point every address at
// a loopback server.
struct GoogleConfiguration {
    QString clientID;
    QString clientSecret;
    QUrl calendarAPI;
    QUrl tokenEndpoint;
    QUrl authorizationEndpoint;

    static inline const QString clientIDKey = QStringLiteral("googleClientID");
    static inline const QString clientSecretKey = QStringLiteral("googleClientSecret");
    static inline const QString calendarAPIKey = QStringLiteral("googleCalendarAPIURL");
    static inline const QString tokenEndpointKey = QStringLiteral("googleTokenURL");
    static inline const QString authorizationEndpointKey = QStringLiteral("googleAuthorizationURL");

    static inline const QString redirectURI = QStringLiteral("com.velbin:/oauth2redirect");
    static inline const QString calendarScope = QStringLiteral("https://www.googleapis.com/auth/calendar");
    static inline const QString emailScope = QStringLiteral("https://www.googleapis.com/auth/userinfo.email");

    bool isConfigured() const { return !clientID.isEmpty(); }

    // From the current settings file; unset addresses are Google's own.
    static GoogleConfiguration fromSettings();
};
