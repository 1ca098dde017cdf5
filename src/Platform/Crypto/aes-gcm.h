#pragma once

#include "Platform/Crypto/symmetric-key.h"

#include <QByteArray>
#include <QByteArrayView>

namespace platform::crypto {

// AES-256-GCM (NIST SP 800-38D) without additional authenticated data, in the combined form:
// the 12-byte nonce, the ciphertext (as long as the content) and the 16-byte tag. A sealed box
// is therefore 28 bytes longer than its content. Safe on any thread.
inline constexpr qsizetype gcmNonceSize = 12;
inline constexpr qsizetype gcmTagSize = 16;
inline constexpr qsizetype gcmOverhead = gcmNonceSize + gcmTagSize;

// Seals under a new random nonce, so two seals of the same content differ. Throws
// CryptoError (randomSourceUnavailable, cipherFailed).
QByteArray aesGcmSeal(QByteArrayView content, const SymmetricKey &key);

// Seals under the given nonce; for known-answer tests only: a nonce must never be used twice
// with one key. Throws CryptoError::invalidNonceSize unless it has 12 bytes.
QByteArray aesGcmSeal(QByteArrayView content, const SymmetricKey &key, QByteArrayView nonce);

// The content of a combined box. Throws CryptoError::incorrectParameterSize for fewer than 28
// bytes and CryptoError::authenticationFailure when the box was not sealed with this key or
// was changed since; no unauthenticated byte is ever returned.
QByteArray aesGcmOpen(QByteArrayView sealed, const SymmetricKey &key);

} // namespace platform::crypto
