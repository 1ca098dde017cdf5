/*
 * Hands both requests straight to the platform's crypto layer; nothing is checked or caught here,
 * so its exceptions reach the caller unchanged.
 */
#include "Libs/Extensions/crypto.h"

#include "Platform/Crypto/pbkdf2.h"
#include "Platform/Crypto/random-bytes.h"

QByteArray vqSecureRandomBytes(qint64 count)
{
    return platform::crypto::randomBytes(count);
}

QByteArray vqPBKDF2SHA256(const QByteArray &password, const QByteArray &salt, qint64 rounds,
                          qint64 keyLength)
{
    return platform::crypto::pbkdf2HmacSha256(password, salt, rounds, keyLength);
}
