#pragma once

#include "Platform/Cloud/CloudConfig.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

// What the cloud clients take from the account at each call: the signed-in
// user's id and ID token, and the recovery code that keys the encryption.
struct CloudAccount {
    cloud::CredentialsSource credentials;
    // The code from the keychain, or none.
    std::function<QCoro::Task<std::optional<QString>>()> recoveryCode;
    // Makes a recovery code restored from the user's document the sign-in
    // state's; none where the account does not take it.
    std::function<QCoro::Task<>(std::optional<QString> code)> setRecoveryCode;
};
