/*
 * Gathers the services the account effects need and settles which error text or recovery code the
 * flow goes on with. Errors are sorted by their dynamic type, and a keychain failure is turned
 * into a missing value before a code is chosen.
 */
#include "Onboarding/OnboardingServices.h"

#include "Onboarding/OnboardingWarning.h"

#include "Platform/Auth/AuthError.h"
#include "Utilities/AuthErrorMessage.h"

OnboardingServices OnboardingServices::current()
{
    // The values must follow the order of the struct's fields. The keychain helper is built
    // directly, not taken from the dependencies.
    return OnboardingServices{arch::dependency<FirebaseAuthClientProvider>(),
                              arch::dependency<FirestoreClientProvider>(),
                              arch::dependency<SwiftDataProvider>(),
                              KeychainHelper(),
                              arch::dependency<arch::MainQueueProvider>(),
                              arch::dependency<arch::DateProvider>()};
}

void OnboardingServices::warn(const LocalizedText& title, const std::optional<LocalizedText>& description,
                              WarningType type) const
{
    showOnboardingWarning(title, description, type, mainQueue);
}

QString errorText(const std::exception& error)
{
    // The pointer form of the cast gives null on a mismatch, so the first matching type wins and
    // what() is the last resort.
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->localizedDescription();
    if (const auto* keychain = dynamic_cast<const KeychainHelper::KeychainError*>(&error))
        return keychain->localizedDescription();
    if (const auto* apple = dynamic_cast<const AppleAuthorizationError*>(&error))
        return apple->localizedDescription();
    return QString::fromUtf8(error.what());
}

LocalizedText signInFailureText(const std::exception& error)
{
    if (dynamic_cast<const AuthError*>(&error))
        return authErrorMessage(error);
    return LocalizedText("Please try again later.");
}

// The parameters are taken by value because the coroutine can outlive its caller's arguments while
// suspended.
QCoro::Task<std::optional<QString>> recoveryCodeInKeychain(KeychainHelper keychain, QString userID)
{
    std::optional<QString> text;
    try {
        text = co_await keychain.getRecoveryCode(userID);
    } catch (const std::exception&) {
        text = std::nullopt;
    }
    co_return text;
}

std::optional<QString> chooseRecoveryCode(const std::optional<QString>& keychainText,
                                          const std::optional<QString>& recordCode)
{
    // "Error" marks a code that could not be had: the cloud's copy is not trusted either.
    if (keychainText && *keychainText == QLatin1String("Error"))
        return std::nullopt;
    // Has to come after the "Error" test, since that marker is not empty and would pass as a code.
    // An empty keychain text with a record code "abc" gives "abc"; "Error" with "abc" gives none.
    if (keychainText && !keychainText->isEmpty())
        return keychainText;
    if (recordCode && !recordCode->isEmpty())
        return recordCode;
    return std::nullopt;
}
