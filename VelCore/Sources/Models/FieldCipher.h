#pragma once

#include "VelCore/Crypto/CryptoUtils.h"

#include <QString>

#include <array>
#include <cstddef>

namespace VelCoreModels {

enum class CipherDirection { encrypt, decrypt };

// Passes the fields through the cipher in order and writes them back only
// when every one succeeded, then sets the flag: a failure changes nothing.
// The flag guards the pass, so an encrypted value is never encrypted again.
template <std::size_t N>
void transformFields(bool& isEncrypted, CipherDirection direction, const QString& recoveryCode,
                     const std::array<QString*, N>& fields)
{
    const bool toEncrypted = direction == CipherDirection::encrypt;
    if (isEncrypted == toEncrypted)
        return;
    std::array<QString, N> results;
    for (std::size_t i = 0; i < N; ++i)
        results[i] = toEncrypted ? CryptoUtils::encryptData(*fields[i], recoveryCode)
                                 : CryptoUtils::decryptData(*fields[i], recoveryCode);
    for (std::size_t i = 0; i < N; ++i)
        *fields[i] = std::move(results[i]);
    isEncrypted = toEncrypted;
}

} // namespace VelCoreModels
