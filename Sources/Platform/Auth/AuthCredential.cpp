/*
 * Names a credential's provider for logs; a credential that is not OAuth counts as the password
 * provider's.
 */
#include "Platform/Auth/AuthCredential.h"

#include "Platform/Auth/AuthUser.h"

QString credentialDescription(const AuthCredential& credential)
{
    if (const auto* oauth = std::get_if<OAuthCredential>(&credential))
        return QStringLiteral("credential(%1)").arg(oauth->providerID);
    return QStringLiteral("credential(%1)").arg(passwordProviderID);
}
