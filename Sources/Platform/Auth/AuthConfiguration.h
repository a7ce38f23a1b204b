#pragma once

#include <QString>

// Where the account service is and who we are to it. Read from the settings
// ("authApiKey", "cloudProjectID", "authBaseURL", "secureTokenBaseURL",
// "authRequestTimeoutSeconds"); FIREBASE_AUTH_EMULATOR_HOST ("host:port")
// sends both endpoints to an emulator as the official SDKs do. No key is
// compiled in.
struct AuthConfiguration {
    // ".../v1" of the Identity Toolkit; requests go to <base>/accounts:signUp.
    QString identityToolkitBaseURL = QStringLiteral("https://identitytoolkit.googleapis.com/v1");
    // ".../v1" of the secure-token service; refreshes go to <base>/token.
    QString secureTokenBaseURL = QStringLiteral("https://securetoken.googleapis.com/v1");
    QString apiKey;
    QString projectID;
    int requestTimeoutMs = 15000;

    // The configuration for an emulator at "host:port".
    static AuthConfiguration emulator(const QString& hostAndPort, const QString& apiKey = QStringLiteral("local-key"));
    // The settings, then the environment.
    static AuthConfiguration fromSettings();
};
