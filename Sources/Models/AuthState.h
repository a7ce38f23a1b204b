#pragma once

#include "Models/UserInfo.h"

#include "Arch/Describe.h"

#include <QString>

#include <optional>

// `unavailable`: the kept account cannot be read now (the keychain failed);
// neither signed in nor signed out.
enum class AuthenticationState { authenticated, authenticating, unauthenticated, unavailable };

// A snapshot of the sign-in situation.
struct AuthState {
    AuthenticationState authenticationState = AuthenticationState::unauthenticated;
    QString displayName;
    QString email;
    QString errorMessage;
    std::optional<QString> recoveryCode;
    UserInfo user;

    bool operator==(const AuthState&) const = default;

    VEL_FIELDS(authenticationState, displayName, email, errorMessage, recoveryCode, user)
    VEL_SECRET_FIELDS(recoveryCode)
};
