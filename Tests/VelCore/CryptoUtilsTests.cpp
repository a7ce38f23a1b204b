/*
 * Checks the encryption, hashing and nonce strings of CryptoUtils, partly against results made
 * without it: fixed vectors, the openssl command and direct EVP calls. Encrypted text is base64
 * over a 12-byte nonce, the ciphertext and a 16-byte tag, and several tests cut or alter it at
 * those borders. Two error types must stay apart: CryptoError for malformed input, unusable codes
 * and plaintext that is not UTF-8, and CipherError when authentication fails.
 */
#include "VelCore/Crypto/CryptoUtils.h"

#include "ModelTestSupport.h"

#include <QProcess>

#include <openssl/evp.h>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Must stay above the vectors, which copy it: globals in one source file are initialised in the
// order they are declared.
const QString code = QStringLiteral("correct horse battery staple");

// Computed with a separate AES-GCM implementation (Python's cryptography
// package): nonce 000102...0b and, for the empty code, cafebabefacedbaddecaf888.
struct Vector {
    QString recoveryCode;
    QString plaintext;
    QString encrypted;
};
// The first vector has 20 bytes of UTF-8 text, so 48 bytes in all and 64 base64 characters without
// padding. The second has no ciphertext, only nonce and tag: 28 bytes, or 40 characters ending in
// "==". Tests below depend on these lengths.
const Vector vectors[] = {
    {code, QStringLiteral("Grüße, 世界 🌍"), QStringLiteral("AAECAwQFBgcICQoLUL8f768yh8brcABOoj8YnZbtbD+Ukw2I+R57uD44w0l6Hc0I")},
    {QString(), QString(), QStringLiteral("yv66vvrO263eyviI05a6DU2wsL2dyektZPynZw==")},
};

// Passes only if fn throws a CryptoError of the expected case. Another standard exception is
// reported with its text, so a CipherError in its place shows up as a failure.
template <typename Fn>
void expectCryptoError(CryptoError::Case expected, Fn&& fn)
{
    try {
        fn();
        ADD_FAILURE() << "no error";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.errorCase(), expected);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
    }
}

// The counterpart for CipherError: the kind is compared too, since a cipher error can have other
// causes than a tag that does not match.
template <typename Fn>
void expectAuthenticationFailure(Fn&& fn)
{
    try {
        fn();
        ADD_FAILURE() << "no error";
    } catch (const CipherError& error) {
        EXPECT_EQ(error.kind(), CipherError::Kind::authenticationFailure);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
    }
}

// Qt's default decoding skips characters outside the alphabet, so use this only on text known to
// be well formed. Strictness is tested through decryptData instead.
QByteArray decoded(const QString& encrypted)
{
    return QByteArray::fromBase64(encrypted.toLatin1());
}

} // namespace

TEST(CryptoUtils, DecryptsVectorsSealedElsewhere)
{
    for (const auto& v : vectors) {
        EXPECT_EQ(CryptoUtils::decryptData(v.encrypted, v.recoveryCode), v.plaintext);
    }
}

// The key is the raw 32-byte digest whose hex form sha256() returns for the same code. Changing
// this derivation would make text encrypted earlier impossible to open with its code.
TEST(CryptoUtils, KeyIsUnsaltedSha256OfTheCode)
{
    const auto key = CryptoUtils::getRecoveryKey(code);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), 32).toHex(),
              "c4bbcb1fbec99d65bf59d85c8cb62ee2db963f0fe106f483d9afa73bd4e39a8a");
    EXPECT_EQ(CryptoUtils::sha256(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(CryptoUtils::sha256(code), QStringLiteral("c4bbcb1fbec99d65bf59d85c8cb62ee2db963f0fe106f483d9afa73bd4e39a8a"));
}

// The ciphertext part of GCM is AES-CTR from counter 2 of the nonce, which the
// openssl command line can undo on its own: nonce first, then ciphertext, under SHA-256 of the code.
TEST(CryptoUtils, CiphertextOpensWithTheOpensslCommandLine)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl command not installed";
    const QString text = QStringLiteral("Plan the trip — déjà vu ✈️ and more than one AES block of text");
    const QByteArray sealed = decoded(CryptoUtils::encryptData(text, code));
    // 28 is the 12-byte nonce plus the 16-byte tag; GCM adds no padding, so the ciphertext is as
    // long as the UTF-8 text.
    ASSERT_EQ(sealed.size(), 28 + text.toUtf8().size());
    const QByteArray nonce = sealed.left(12);
    const QByteArray ciphertext = sealed.mid(12, sealed.size() - 28);

    QProcess digest;
    digest.start(openssl, {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r")});
    digest.write(code.toUtf8());
    // Closing the channel signals the end of input; without it openssl would keep reading until
    // the wait times out.
    digest.closeWriteChannel();
    ASSERT_TRUE(digest.waitForFinished(10000));
    // With -r the output is the digest, a space and a file name, so the part before the first
    // space is the key.
    const QString keyHex = QString::fromLatin1(digest.readAllStandardOutput()).section(u' ', 0, 0);
    ASSERT_EQ(keyHex.size(), 64);

    // The nonce's 24 hex digits and the 8 of the counter fill the 16-byte starting block. GCM
    // spends counter 1 on the tag, so the text starts at 2. Plain CTR knows no tag, which is why
    // the last 16 bytes were cut off above.
    QProcess ctr;
    ctr.start(openssl, {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-ctr"), QStringLiteral("-K"), keyHex,
                        QStringLiteral("-iv"), QString::fromLatin1(nonce.toHex() + "00000002"), QStringLiteral("-nopad")});
    ctr.write(ciphertext);
    ctr.closeWriteChannel();
    ASSERT_TRUE(ctr.waitForFinished(10000));
    EXPECT_EQ(ctr.exitCode(), 0) << ctr.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(ctr.readAllStandardOutput()), text);
}

TEST(CryptoUtils, RoundTripsAndLayout)
{
    // The text starting with U+FEFF must come back whole; a decoder that drops a leading byte
    // order mark would lose its first character.
    const QString texts[] = {QString(), QStringLiteral("a"), QStringLiteral("Crème brûlée 🍮"), QString(QChar(0xFEFF)) + "bom",
                             QString(5000, u'x')};
    const QString codes[] = {code, QString(), QStringLiteral("🔑 ключ")};
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    for (const auto& c : codes) {
        for (const auto& t : texts) {
            const QString encrypted = CryptoUtils::encryptData(t, c);
            EXPECT_TRUE(base64.match(encrypted).hasMatch());
            EXPECT_EQ(decoded(encrypted).size(), 28 + t.toUtf8().size());
            EXPECT_EQ(CryptoUtils::decryptData(encrypted, c), t);
        }
    }
    // An empty text still yields nonce and tag: 28 bytes make ten base64 groups of four
    // characters.
    EXPECT_EQ(CryptoUtils::encryptData(QString(), code).size(), 40);
}

TEST(CryptoUtils, FreshNonceEveryCall)
{
    const QString a = CryptoUtils::encryptData(QStringLiteral("same"), code);
    const QString b = CryptoUtils::encryptData(QStringLiteral("same"), code);
    // Sixteen base64 characters hold exactly the 12 nonce bytes, so this compares the nonces
    // alone.
    EXPECT_NE(a.left(16), b.left(16));
    EXPECT_EQ(CryptoUtils::decryptData(a, code), CryptoUtils::decryptData(b, code));
}

TEST(CryptoUtils, RejectsMalformedInputBeforeLookingAtTheCode)
{
    const QString good = vectors[0].encrypted;
    struct Case {
        const char* name;
        QString input;
    };
    // Without its "==" the second vector has 38 characters, no longer a multiple of four.
    QString unpadded = vectors[1].encrypted;
    unpadded.chop(2);
    QString badChar = good;
    badChar[5] = u'*';
    // The cases cover length and spelling separately. 27 bytes is one short of nonce plus tag
    // although its base64 is valid, while the padding inserted in the middle keeps the length a
    // multiple of four. A lenient decoder would accept several of the others, such as those with
    // spaces or line breaks.
    const Case cases[] = {
        {"empty", QString()},
        {"short valid base64", QStringLiteral("aGVsbG8=")},
        {"27 bytes", QString::fromLatin1(QByteArray(27, 'a').toBase64())},
        {"unpadded", unpadded},
        {"truncated by one character", good.left(good.size() - 1)},
        {"space inside", good.left(8) + u' ' + good.mid(8)},
        {"leading space", u' ' + good},
        {"line break", good.left(20) + u'\n' + good.mid(20)},
        {"trailing line break", good + u'\n'},
        {"url-safe alphabet", QString(good).replace(u'+', u'-').replace(u'/', u'_')},
        {"character outside the alphabet", badChar},
        {"padding in the middle", good.left(4) + QStringLiteral("AA==") + good.mid(4)},
        {"too much padding", QStringLiteral("yv66vvrO263eyviI05a6DU2wsL2dyektZPynZ===")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A code without a UTF-8 form would fail too: bad input must be reported first.
        expectCryptoError(CryptoError::invalidDecryption, [&] { CryptoUtils::decryptData(c.input, QString(QChar(0xD800))); });
        expectCryptoError(CryptoError::invalidDecryption, [&] { CryptoUtils::decryptData(c.input, code); });
    }
}

TEST(CryptoUtils, AuthenticationFailsOnWrongCodeOrAnyChangedByte)
{
    const Vector& v = vectors[0];
    expectAuthenticationFailure([&] { CryptoUtils::decryptData(v.encrypted, code + u'!'); });
    expectAuthenticationFailure([&] { CryptoUtils::decryptData(v.encrypted, QString()); });

    // Flipping the lowest bit at each of the 48 positions covers the nonce (0 to 11), the
    // ciphertext (12 to 31) and the tag (32 to 47). Encoding the bytes again keeps the base64
    // valid, so the failure has to come from authentication.
    const QByteArray sealed = decoded(v.encrypted);
    for (int i = 0; i < sealed.size(); ++i) {
        SCOPED_TRACE(i);
        QByteArray changed = sealed;
        changed[i] = char(changed[i] ^ 0x01);
        expectAuthenticationFailure([&] { CryptoUtils::decryptData(QString::fromLatin1(changed.toBase64()), code); });
    }
    // Cut off the last byte of the tag but keep valid padded base64.
    expectAuthenticationFailure([&] { CryptoUtils::decryptData(QString::fromLatin1(sealed.left(sealed.size() - 1).toBase64()), code); });
}

TEST(CryptoUtils, CodeWithoutUtf8FormIsInvalid)
{
    // A lone low surrogate cannot be written as UTF-8, so no key can be derived. The last check
    // shows that a proper surrogate pair, as the key emoji needs, is accepted.
    const QString broken = QStringLiteral("abc") + QChar(0xDC00);
    expectCryptoError(CryptoError::invalidRecoveryCode, [&] { CryptoUtils::getRecoveryKey(broken); });
    expectCryptoError(CryptoError::invalidRecoveryCode, [&] { CryptoUtils::encryptData(QStringLiteral("x"), broken); });
    expectCryptoError(CryptoError::invalidRecoveryCode, [&] { CryptoUtils::decryptData(vectors[0].encrypted, broken); });
    EXPECT_NO_THROW(CryptoUtils::getRecoveryKey(QStringLiteral("pair ") + QString::fromUcs4(U"🔑")));
}

// A second code path straight on OpenSSL's EVP interface, written apart from the library's.
namespace {

// Seals or opens with AES-256-GCM. The nonce must be 12 bytes, the default IV length for GCM in
// OpenSSL. Sealing fills tag; opening reads 16 bytes from it and needs a non-null authentic. The
// plaintext is returned even when authentication fails, so the caller has to check that flag.
QByteArray evpGcm(bool seal, const CryptoUtils::Key& key, const QByteArray& nonce, const QByteArray& input,
                  QByteArray* tag, bool* authentic = nullptr)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(input.size() + 16, '\0');
    int n = 0, m = 0;
    const auto* k = key.data();
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
    if (seal) {
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv);
        EVP_EncryptUpdate(ctx, o, &n, in, int(input.size()));
        EVP_EncryptFinal_ex(ctx, o + n, &m);
        tag->resize(16);
        // The tag exists only once the final step has run, so it is fetched last.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag->data());
    } else {
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv);
        EVP_DecryptUpdate(ctx, o, &n, in, int(input.size()));
        // The expected tag has to be set before the final step, which compares it and returns 1
        // only on a match.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag->data());
        *authentic = EVP_DecryptFinal_ex(ctx, o + n, &m) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    // n counts the bytes from the update and m those from the final step; the spare 16 bytes of
    // the buffer are cut off here.
    out.resize(n + m);
    return out;
}

} // namespace

TEST(CryptoUtils, CiphertextOpensWithASecondGcmCodePath)
{
    const QString text = QStringLiteral("Quarterly review — notes 📝");
    const QByteArray sealed = decoded(CryptoUtils::encryptData(text, code));
    QByteArray tag = sealed.right(16);
    bool authentic = false;
    const QByteArray plain = evpGcm(false, CryptoUtils::getRecoveryKey(code), sealed.left(12),
                                    sealed.mid(12, sealed.size() - 28), &tag, &authentic);
    EXPECT_TRUE(authentic);
    EXPECT_EQ(QString::fromUtf8(plain), text);
}

TEST(CryptoUtils, AuthenticPlaintextThatIsNotUtf8IsAnErrorNotAText)
{
    // Sealed with the right key and a matching tag, these 33 bytes (12 + 5 + 16) pass
    // authentication. The bytes ff and fe never occur in UTF-8, so the error must come from
    // turning the result into text.
    const QByteArray nonce(12, '\x07');
    QByteArray tag;
    const QByteArray ciphertext = evpGcm(true, CryptoUtils::getRecoveryKey(code), nonce, QByteArray("ok \xff\xfe", 5), &tag);
    const QString encrypted = QString::fromLatin1((nonce + ciphertext + tag).toBase64());
    expectCryptoError(CryptoError::invalidDecryption, [&] { CryptoUtils::decryptData(encrypted, code); });
}

TEST(CryptoUtils, NonceStrings)
{
    const QString alphabet = QString::fromLatin1(CryptoUtils::nonceAlphabet);
    EXPECT_EQ(alphabet.size(), 64);
    EXPECT_FALSE(alphabet.contains(u'W'));
    // A set drops duplicates, so 64 entries prove that the characters are all different.
    EXPECT_EQ(QSet<QChar>(alphabet.begin(), alphabet.end()).size(), 64);

    QSet<QChar> seen;
    for (int round = 0; round < 200; ++round) {
        const QString text = CryptoUtils::randomNonceString(32);
        ASSERT_EQ(text.size(), 32);
        for (const QChar c : text) {
            ASSERT_TRUE(alphabet.contains(c)) << int(c.unicode());
            seen.insert(c);
        }
    }
    // A given character stays unseen with probability (63/64)^6400, about e^-101, so a failure
    // points to the generator and not to bad luck.
    EXPECT_EQ(seen.size(), 64); // 6400 draws reach every character
    EXPECT_EQ(CryptoUtils::randomNonceString(1).size(), 1);
    EXPECT_NE(CryptoUtils::randomNonceString(32), CryptoUtils::randomNonceString(32));
}

TEST(CryptoUtils, DigestTexts)
{
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // Digests keep their 64 lower-case digits whatever the input length, from empty to 20,000
    // bytes of UTF-8.
    for (const QString& text : {QString(), QStringLiteral("abc"), QString(10000, u'é')})
        EXPECT_TRUE(hex.match(CryptoUtils::sha256(text)).hasMatch());
    EXPECT_EQ(CryptoUtils::sha256(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// Two separately built errors are equal when their case is, and equal errors must hash alike to
// work as keys in a QSet or QHash.
TEST(CryptoUtils, ErrorsCompareByCase)
{
    EXPECT_EQ(CryptoError(CryptoError::invalidDecryption), CryptoError(CryptoError::invalidDecryption));
    EXPECT_FALSE(CryptoError(CryptoError::invalidDecryption) == CryptoError(CryptoError::invalidRecoveryCode));
    EXPECT_EQ(qHash(CryptoError(CryptoError::invalidDecryption)), qHash(CryptoError(CryptoError::invalidDecryption)));
}
