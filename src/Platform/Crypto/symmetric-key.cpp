/*
 * Copies exactly 32 key bytes into a shared buffer whose destructor zeroes them.
 */
#include "Platform/Crypto/symmetric-key.h"

#include "Platform/Crypto/crypto-error.h"

#include <cstring>
#include <openssl/crypto.h>

namespace platform::crypto {

SymmetricKey::Bytes::~Bytes()
{
    OPENSSL_cleanse(data(), SymmetricKey::size);
}

SymmetricKey::SymmetricKey(QByteArrayView bytes)
{
    if (bytes.size() != size) {
        throw CryptoError(
            CryptoError::Code::invalidKeySize,
            QStringLiteral("A symmetric key needs %1 bytes, not %2").arg(size).arg(bytes.size()));
    }
    // Filled while still writable, then kept as a pointer to const, so no copy of the key can
    // change the bytes the others share.
    auto key = std::make_shared<Bytes>();
    std::memcpy(key->data(), bytes.data(), size);
    m_bytes = std::move(key);
}

} // namespace platform::crypto
