/*
 * Zeroes a buffer through OPENSSL_cleanse when the variable alone holds it, and otherwise lets go
 * of it.
 */
#include "Platform/Crypto/secure-wipe.h"

#include <openssl/crypto.h>

namespace platform::crypto {

void wipe(QByteArray &secret)
{
    if (secret.isDetached())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    else
        secret.clear();
}

void wipe(QString &secret)
{
    // The length counts UTF-16 units, so 8 characters are 16 bytes.
    if (secret.isDetached())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()) * sizeof(QChar));
    else
        secret.clear();
}

} // namespace platform::crypto
