#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/Clock.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/LocalizedText.h"
#include "Models/Warning.h"
#include "Utilities/KeychainHelper.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>

// What the account effects of the flow use, taken from the reducer's scope
// when a button is pressed and held for the whole effect.
struct OnboardingServices {
    std::shared_ptr<FirebaseAuthClient> auth;
    std::shared_ptr<FirestoreClient> firestore;
    DataManager data;
    KeychainHelper keychain;
    std::shared_ptr<arch::Clock> mainQueue;
    std::function<Date()> now;

    static OnboardingServices current();

    void warn(const LocalizedText& title, const std::optional<LocalizedText>& description = std::nullopt,
              WarningType type = WarningType::error) const;
};

// The error's own text for the user.
QString errorText(const std::exception& error);
// The text shown under "Error signing in" for a failed sign-in: the account
// service's own words for its errors, else "Please try again later.".
LocalizedText signInFailureText(const std::exception& error);
// The text of the recovery-code item of the user; none when there is no item (or the keychain fails).
QCoro::Task<std::optional<QString>> recoveryCodeInKeychain(KeychainHelper keychain, QString userID);

// The code to go on with for an existing account: the keychain's text when it
// is a code, else the cloud record's; none when the user must enter it.
std::optional<QString> chooseRecoveryCode(const std::optional<QString>& keychainText,
                                          const std::optional<QString>& recordCode);
