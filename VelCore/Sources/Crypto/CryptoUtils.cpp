/*
 * Seals and opens text with AES-256-GCM under a key hashed from a recovery code, and also makes
 * random strings and SHA-256 digests. encryptData() packs nonce, cipher text and tag into one
 * buffer and returns it as Base64; decryptData() decodes that strictly and takes it apart in the
 * same order, so the two must change together. Malformed recovery codes and undecodable input
 * throw CryptoError, while cipher failures and a tag that does not match throw CipherError.
 */
#include "VelCore/Crypto/CryptoUtils.h"

#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

const char* CryptoError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidRecoveryCode:
        return "CryptoError.invalidRecoveryCode";
    case Case::invalidDecryption:
        return "CryptoError.invalidDecryption";
    }
    return "CryptoError";
}

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Text that holds an unpaired surrogate has no UTF-8 form.
bool isWellFormed(const QString& text)
{
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        // A high surrogate must be followed by a low one, and the pair is then stepped over as a
        // unit: D83D DE00 passes, D83D alone fails. Without this check toUtf8() would put a
        // replacement in the text, and different recovery codes could hash to the same key.
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !data[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void throwCipherFailure(const char* step)
{
    // OpenSSL queues errors per thread. The oldest entry supplies the reason, and the rest are
    // cleared so that a later failure does not report them as its own. With an empty queue the
    // message ends after "failed".
    const unsigned long code = ERR_get_error();
    char reason[256] = {};
    if (code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw CipherError(CipherError::Kind::failure,
                      std::string("AES-GCM ") + step + " failed" + (code ? ": " : "") + reason);
}

const EVP_CIPHER* aes256gcm()
{
    // Fetched once: an implicit fetch on every call costs about as much as sealing a short field.
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    // If the fetch yields null, the built-in getter takes its place. The fetched object is kept
    // for the life of the process and shared by later calls.
    return cipher ? cipher : EVP_aes_256_gcm();
}

const EVP_MD* sha256Digest()
{
    static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return digest ? digest : EVP_sha256();
}

// The key is wiped from memory once the call is over.
struct KeyGuard {
    CryptoUtils::Key key;
    // OPENSSL_cleanse is used because a compiler may drop an ordinary memset on memory that is
    // about to go away. It also runs when the call leaves by an exception.
    ~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

int base64Value(char16_t c)
{
    // '=' and every other character outside the alphabet give -1.
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    // The ranges follow on from each other: 'Z' is 25, 'a' 26, 'z' 51, '0' 52 and '9' 61.
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

namespace CryptoUtils {

Key getRecoveryKey(const QString& recoveryCode)
{
    if (!isWellFormed(recoveryCode))
        throw CryptoError(CryptoError::invalidRecoveryCode);
    const QByteArray bytes = recoveryCode.toUtf8();
    Key key{};
    unsigned int length = 0;
    // The digest is written straight into the key, so Key must be as long as a SHA-256 digest, 32
    // bytes. Changing the hash or the text encoding would make data sealed earlier impossible to
    // open.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), key.data(), &length, sha256Digest(), nullptr) != 1
        || length != key.size())
        throwCipherFailure("key derivation");
    return key;
}

// Refuses what a lenient decoder would skip, such as spaces, line breaks or missing padding. Empty
// text decodes to no bytes. When it returns false, out may already have been resized and partly
// filled.
bool decodeStrictBase64(QStringView text, QByteArray& out)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return false;
    qsizetype padding = 0;
    // n is a positive multiple of four here, so index n - 2 exists.
    if (n > 0 && text[n - 1] == u'=')
        padding = (text[n - 2] == u'=') ? 2 : 1;
    // Four characters carry three bytes, less one for each '=': "QQ==" gives 4 / 4 * 3 - 2 = 1
    // byte.
    out.resize(n / 4 * 3 - padding);
    char* o = out.data();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.data());
    for (qsizetype i = 0; i < n; i += 4) {
        const bool last = i + 4 == n;
        const int a = base64Value(in[i]);
        const int b = base64Value(in[i + 1]);
        // Padding may only close the last group; anything else outside the alphabet fails.
        const int c = (last && padding == 2) ? 0 : base64Value(in[i + 2]);
        const int d = (last && padding >= 1) ? 0 : base64Value(in[i + 3]);
        // A single -1 sets the sign bit of the combined value, so one test covers all four
        // characters.
        if ((a | b | c | d) < 0)
            return false;
        // Four 6-bit values form 24 bits: "TWFu" is 19, 22, 5 and 46, which joins to 0x4D616E, the
        // bytes of "Man".
        const quint32 group = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        *o++ = char((group >> 16) & 0xFF);
        // A padded last group writes fewer bytes, matching the size reserved above. "QQ==" joins
        // to 0x410000 and writes only 0x41.
        if (!last || padding < 2)
            *o++ = char((group >> 8) & 0xFF);
        if (!last || padding < 1)
            *o++ = char(group & 0xFF);
    }
    return true;
}

QString encryptData(const QString& text, const QString& recoveryCode)
{
    const KeyGuard guard{getRecoveryKey(recoveryCode)};
    if (!isWellFormed(text))
        throw CipherError(CipherError::Kind::failure, "the text has no UTF-8 form");
    const QByteArray plain = text.toUtf8();

    // GCM output is as long as its input, so the final size is known beforehand and the parts are
    // written in place.
    QByteArray sealed(nonceSize + plain.size() + tagSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh nonce for each call is essential: GCM loses its protection when one repeats under
    // the same key. It is stored in front, where decryptData() reads it back.
    if (RAND_bytes(out, nonceSize) != 1)
        throwCipherFailure("nonce generation");

    const CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    // The order is fixed: the tag exists only after EncryptFinal. No nonce length is set on the
    // context, so nonceSize has to be GCM's default of 12 bytes.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), aes256gcm(), nullptr, guard.key.data(), out) != 1
        || EVP_EncryptUpdate(ctx.get(), out + nonceSize, &written,
                             reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), out + nonceSize + written, &finalWritten) != 1
        || written + finalWritten != plain.size()
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, out + nonceSize + plain.size()) != 1)
        throwCipherFailure("sealing");

    return QString::fromLatin1(sealed.toBase64());
}

QString decryptData(const QString& encrypted, const QString& recoveryCode)
{
    // Bad input is reported as such whatever the recovery code.
    QByteArray sealed;
    // The size check keeps cipherLength below from going negative. Input of exactly nonceSize +
    // tagSize bytes is valid and holds an empty text.
    if (!decodeStrictBase64(encrypted, sealed) || sealed.size() < nonceSize + tagSize)
        throw CryptoError(CryptoError::invalidDecryption);
    const KeyGuard guard{getRecoveryKey(recoveryCode)};

    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int cipherLength = int(sealed.size()) - nonceSize - tagSize;
    QByteArray plain(cipherLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    unsigned char tag[tagSize];
    std::memcpy(tag, in + nonceSize + cipherLength, tagSize);

    const CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    // The expected tag has to be set before DecryptFinal, which does the comparison.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), aes256gcm(), nullptr, guard.key.data(), in) != 1
        || EVP_DecryptUpdate(ctx.get(), out, &written, in + nonceSize, cipherLength) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag) != 1)
        throwCipherFailure("opening");
    int finalWritten = 0;
    // Until this step succeeds the decrypted bytes are unverified, so on a mismatch they are wiped
    // and not returned. A wrong recovery code and altered data both end here and cannot be told
    // apart.
    if (EVP_DecryptFinal_ex(ctx.get(), out + written, &finalWritten) != 1) {
        ERR_clear_error();
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throw CipherError(CipherError::Kind::authenticationFailure, "AES-GCM authentication failed");
    }

    // A leading byte-order mark is a character of the text, not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(plain);
    if (decoder.hasError())
        throw CryptoError(CryptoError::invalidDecryption);
    return text;
}

QString randomNonceString(qint64 length)
{
    if (length < 1)
        return QString();
    QByteArray bytes(length, Qt::Uninitialized);
    const int status = RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(length));
    // qFatal() ends the process, so no string is ever built from bytes that were not filled.
    if (status != 1)
        qFatal("Unable to generate nonce. SecRandomCopyBytes failed with OSStatus %d", status);
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    // 256 is a multiple of 64, so each position in the alphabet is hit by exactly four byte values
    // and none is favoured; byte 200 picks position 8. The cast matters because a negative char
    // would give a negative index.
    for (qint64 i = 0; i < length; ++i)
        out[i] = QLatin1Char(nonceAlphabet[static_cast<unsigned char>(bytes[i]) % 64]);
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return text;
}

QString sha256(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, sha256Digest(), nullptr) != 1)
        throwCipherFailure("digest");
    // The 32 digest bytes become 64 lowercase hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace CryptoUtils
