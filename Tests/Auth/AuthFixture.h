/*
 * Starts a cloud emulator for each test and builds clients that talk to it instead of the live
 * service. `SetUp` brings the emulator up, `configuration()` turns its address into settings,
 * `makeService` builds a service on those, and `makeClient` wraps that service with a keychain, a
 * warning sink and a clock. Callbacks given to a client point back into the fixture, so a client
 * must not outlive it. Tests steer time through `clockOffsetSeconds` and read shown warnings from
 * `warnings`.
 */
#pragma once

#include "Utilities/AwaitTask.h"

#include "cloud-emulator/CloudEmulator.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Platform/Auth/AuthService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// A test identity token of Sign in with Apple (unsigned: the emulator takes test tokens).
inline QString appleIdentityToken(const QString& subject, const QString& email, const QString& nonceHash)
{
    // JWT segments are base64url without `=` padding; plain base64 could put `+`, `/` or `=` into
    // the token.
    const auto part = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding
                                                                            | QByteArray::OmitTrailingEquals);
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject claims{{"iss", "https://appleid.apple.com"}, {"aud", "com.velbin.app"}, {"sub", subject},
                       {"iat", now}, {"exp", now + 600}};
    // An empty email or nonce hash leaves its claim out altogether instead of sending an empty
    // string.
    if (!email.isEmpty())
        claims.insert("email", email);
    if (!nonceHash.isEmpty())
        claims.insert("nonce", nonceHash);
    // The trailing dot is needed: a JWT has three parts, and here the signature part is empty.
    return QString::fromLatin1(part(QJsonObject{{"alg", "none"}, {"typ", "JWT"}}) + '.' + part(claims) + '.');
}

inline QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The error an awaited operation throws, or nullopt.
template <typename T>
std::optional<AuthError> authErrorOf(QCoro::Task<T> task)
{
    // Other exception types pass through and fail the calling test.
    try {
        awaitTask(std::move(task));
        return std::nullopt;
    } catch (const AuthError& error) {
        return error;
    }
}

// The emulator on a free loopback port, and clients of the app over it.
class AuthEmulatorTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so `configuration()` is usable only after this
    // start.
    void SetUp() override { ASSERT_TRUE(emulator.start(0)); }

    AuthConfiguration configuration() const { return AuthConfiguration::emulator(emulator.hostAndPort()); }

    std::shared_ptr<AuthService> makeService(AuthSessionStore sessions = AuthSessionStore::inMemory())
    {
        return std::make_shared<AuthService>(configuration(), std::move(sessions));
    }

    struct Client {
        std::shared_ptr<FirebaseAuthClient> client;
        std::shared_ptr<AuthService> service;
        KeychainHelper keychain;
    };

    // A client as the app makes it: its session kept in `keychain`.
    Client makeClient(KeychainStore keychain = KeychainStore::inMemory(),
                      std::function<std::shared_ptr<SignInWithApple>()> apple = {})
    {
        const KeychainHelper helper(keychain);
        AuthSessionStore sessions;
        sessions.read = [helper]() -> QCoro::Task<std::optional<QString>> {
            // A keychain error while reading counts as having no stored session, so a fresh
            // keychain starts signed out.
            try {
                co_return co_await helper.get(QStringLiteral("AuthSession"), KeychainHelper::KeychainError::noPassword());
            } catch (const KeychainHelper::KeychainError&) {
                co_return std::nullopt;
            }
        };
        sessions.write = [helper](QString text) -> QCoro::Task<void> { co_await helper.save(text, "AuthSession"); };
        sessions.remove = [helper]() -> QCoro::Task<void> { co_await helper.deletePassword("AuthSession"); };
        AuthStateManager::Services services;
        services.service = makeService(sessions);
        services.keychain = helper;
        services.showWarning = [this](const LocalizedText& title, const std::optional<LocalizedText>& description,
                                      WarningType) {
            warnings.push_back(title.key + (description ? QStringLiteral(": ") + description->key : QString()));
        };
        services.signInWithApple = std::move(apple);
        // The offset is read at each call, so a test can move the time of a client it has already
        // made.
        services.now = [this] { return QDateTime::currentDateTimeUtc().addSecs(clockOffsetSeconds); };
        // Copied before `services` is moved from in the next line, where its members can no longer
        // be relied on.
        auto service = services.service;
        return Client{makeFirebaseAuthClient(std::move(services)), service, helper};
    }

    // An emulator-only call, as a test would make it over HTTP.
    EmulatorResponse emulatorCall(const QString& method, const QString& path)
    {
        EmulatorRequest request;
        request.method = method;
        request.path = path;
        request.authorization = QStringLiteral("Bearer ") + emulator.adminToken();
        return emulator.handle(request);
    }

    CloudEmulator emulator;
    QStringList warnings;
    qint64 clockOffsetSeconds = 0;
};
