#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

// The two errors of recovery-code encryption; they compare by case alone.
class CryptoError : public std::exception {
public:
    enum class Case { invalidRecoveryCode, invalidDecryption };

    static constexpr Case invalidRecoveryCode = Case::invalidRecoveryCode;
    static constexpr Case invalidDecryption = Case::invalidDecryption;

    explicit CryptoError(Case which) : m_case(which) {}

    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;

    bool operator==(const CryptoError& other) const { return m_case == other.m_case; }
    bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
};

inline size_t qHash(const CryptoError& error, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(error.errorCase()), seed);
}

template <>
struct std::hash<CryptoError> {
    size_t operator()(const CryptoError& error) const noexcept { return qHash(error, 0); }
};

// An error of the cipher itself, passed on unchanged by every caller.
class CipherError : public std::runtime_error {
public:
    enum class Kind {
        authenticationFailure, // the tag does not verify: wrong code, or the text was changed
        failure,               // the cipher library failed
    };

    CipherError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Field encryption with a key derived from the user's recovery code.
//
// An encrypted text is standard padded base64 of: 12-byte nonce, AES-256-GCM
// ciphertext of the UTF-8 bytes, 16-byte tag; the key is SHA-256 of the
// code's UTF-8 bytes. Other installations read this form, so it is fixed.
// Every operation is stateless and safe on any thread. Callers treat any
// std::exception of these operations as one failure.
namespace CryptoUtils {

using Key = std::array<std::uint8_t, 32>;

inline constexpr int nonceSize = 12;
inline constexpr int tagSize = 16;

// The 64 characters of one-time texts (no capital W).
inline constexpr char nonceAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";

// Throws CryptoError(invalidRecoveryCode) or CipherError.
QString encryptData(const QString& text, const QString& recoveryCode);
// Throws CryptoError(invalidDecryption / invalidRecoveryCode) or CipherError.
QString decryptData(const QString& encrypted, const QString& recoveryCode);
// Throws CryptoError(invalidRecoveryCode).
Key getRecoveryKey(const QString& recoveryCode);

// A random text of `length` characters of nonceAlphabet; a failing random
// source stops the program. A length below 1 gives the empty text.
QString randomNonceString(qint64 length);
// SHA-256 of the UTF-8 bytes as 64 lowercase hex digits.
QString sha256(const QString& text);

// Base64 as decryption reads it: the standard alphabet, padding required,
// nothing else allowed. Returns false for anything else.
bool decodeStrictBase64(QStringView text, QByteArray& out);

} // namespace CryptoUtils
