#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The account service's provider id of Sign in with Apple.
inline const QString appleProviderID = QStringLiteral("apple.com");
// Its provider id of e-mail and password accounts.
inline const QString passwordProviderID = QStringLiteral("password");

struct AuthUserInfo {
    QString providerID;
    QString uid;
    std::optional<QString> email;

    bool operator==(const AuthUserInfo&) const = default;
};

struct AuthUserMetadata {
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> lastSignInDate;

    bool operator==(const AuthUserMetadata&) const = default;
};

// The signed-in account as the service describes it.
struct AuthUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    AuthUserMetadata metadata;
    std::vector<AuthUserInfo> providerData;

    bool operator==(const AuthUser&) const = default;
};

// What a sign-in or account creation gives.
struct AuthDataResult {
    AuthUser user;
    bool isNewUser = false;
};
