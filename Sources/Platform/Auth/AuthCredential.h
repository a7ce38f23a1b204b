#pragma once

#include <QString>

#include <optional>
#include <variant>

struct EmailAuthCredential {
    QString email;
    QString password;
};

// A credential of an identity provider: its identity token and the raw nonce
// whose SHA-256 the token carries.
struct OAuthCredential {
    QString providerID;
    QString idToken;
    QString rawNonce;
    std::optional<QString> accessToken;
};

// What a sign-in or re-authentication presents. Its text for logs names the
// provider only: never print a credential's fields.
using AuthCredential = std::variant<EmailAuthCredential, OAuthCredential>;

namespace EmailAuthProvider {
inline AuthCredential credential(QString email, QString password)
{
    return EmailAuthCredential{std::move(email), std::move(password)};
}
} // namespace EmailAuthProvider

namespace OAuthProvider {
inline AuthCredential credential(QString providerID, QString idToken, QString rawNonce,
                                 std::optional<QString> accessToken = std::nullopt)
{
    return OAuthCredential{std::move(providerID), std::move(idToken), std::move(rawNonce), std::move(accessToken)};
}
} // namespace OAuthProvider

// "credential(password)", "credential(apple.com)": safe for a log line.
QString credentialDescription(const AuthCredential& credential);
