/*
 * Hands content and key straight to the platform's AES-GCM functions, whose exceptions reach the
 * caller unchanged.
 */
#include "Database/Storage/sealed-file.h"

#include "Platform/Crypto/aes-gcm.h"

QByteArray sealData(QByteArrayView content, const platform::crypto::SymmetricKey &key)
{
    return platform::crypto::aesGcmSeal(content, key);
}

QByteArray decryptData(QByteArrayView sealed, const platform::crypto::SymmetricKey &key)
{
    return platform::crypto::aesGcmOpen(sealed, key);
}
