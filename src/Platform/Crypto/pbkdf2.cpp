/*
 * Derives a key with OpenSSL's PBKDF2 after checking each argument against its range. The checks
 * come before the output is allocated and also make the narrowing to int in the library call
 * lossless.
 */
#include "Platform/Crypto/pbkdf2.h"

#include "Platform/Crypto/crypto-error.h"
#include "Platform/Crypto/openssl-error.h"

#include <climits>
#include <openssl/evp.h>

namespace platform::crypto {

QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, qint64 iterations,
                            qint64 keyLength)
{
    if (iterations < pbkdf2MinIterations || iterations > pbkdf2MaxIterations) {
        throw CryptoError(CryptoError::Code::invalidIterationCount,
                          QStringLiteral("Key derivation iteration count %1 is outside %2 to %3")
                              .arg(iterations)
                              .arg(pbkdf2MinIterations)
                              .arg(pbkdf2MaxIterations));
    }
    if (keyLength < 1 || keyLength > pbkdf2MaxKeyLength) {
        throw CryptoError(CryptoError::Code::invalidKeyLength,
                          QStringLiteral("Derived key length %1 is outside 1 to %2")
                              .arg(keyLength)
                              .arg(pbkdf2MaxKeyLength));
    }
    // OpenSSL takes both lengths as int, so a longer input would be cut or turned negative by the
    // casts below. Iterations and key length need no such check, since their maximums of
    // 10,000,000 and 1024 fit.
    if (password.size() > INT_MAX || salt.size() > INT_MAX) {
        throw CryptoError(CryptoError::Code::keyDerivationFailed,
                          QStringLiteral("Key derivation input is too long"));
    }
    QByteArray key(keyLength, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     int(salt.size()), int(iterations), EVP_sha256(),
                                     int(keyLength), reinterpret_cast<unsigned char *>(key.data()));
    if (ok != 1) {
        // Clears whatever the failed call may have written before the buffer is released.
        key.fill('\0');
        throw CryptoError(CryptoError::Code::keyDerivationFailed,
                          QStringLiteral("Key derivation failed: ") + takeOpenSslError());
    }
    return key;
}

} // namespace platform::crypto
