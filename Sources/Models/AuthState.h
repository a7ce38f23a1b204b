#pragma once

#include "Models/UserInfo.h"

#include "Arch/Describe.h"

#include <QString>

#include <optional>

enum class AuthenticationState { authenticated, authenticating, unauthenticated };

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
