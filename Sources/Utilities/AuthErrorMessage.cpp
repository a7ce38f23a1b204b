/*
 * Narrows an exception step by step, from its type to its domain to its code, and each miss falls
 * through to a more general text.
 */
#include "Utilities/AuthErrorMessage.h"

#include "Platform/Error/CodedError.h"

LocalizedText authErrorMessage(const std::exception& error)
{
    // The pointer cast gives null for a plain exception instead of throwing; its `what()` bytes
    // are then read as UTF-8.
    const auto* coded = dynamic_cast<const CodedError*>(&error);
    if (!coded)
        return LocalizedText(QString::fromUtf8(error.what()));
    if (coded->errorDomain() == authErrorDomain) {
        switch (coded->errorCode()) {
        case 17007: return LocalizedText("The email address is already in use by another account.");
        case 17008: return LocalizedText("Invalid email address. Make sure to use a valid email.");
        case 17009: return LocalizedText("The email and password do not match. Please try again.");
        case 17011: return LocalizedText("No account found with this email. Please sign up first.");
        case 17026: return LocalizedText("Your password is too weak. Please use a stronger password.");
        default: break;
        }
    }
    return LocalizedText(coded->localizedDescription());
}
