#pragma once

#include "Models/AuthState.h"

// The one test of "signed in" for the whole shell: the cloud account is signed
// in (a user with an id, authenticated) and the recovery code is in the
// keychain. The reducer, its effects and the root view all ask this.
inline bool isSignedIn(const AuthState& state)
{
    return state.authenticationState == AuthenticationState::authenticated && !state.user.id.isEmpty()
        && state.recoveryCode.has_value() && !state.recoveryCode->isEmpty();
}

// The kept account cannot be read now (the keychain failed): neither signed
// in nor signed out, so nothing of the user's is deleted.
inline bool isAccountUnavailable(const AuthState& state)
{
    return state.authenticationState == AuthenticationState::unavailable;
}
