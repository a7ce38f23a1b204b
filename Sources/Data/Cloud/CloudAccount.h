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
};
