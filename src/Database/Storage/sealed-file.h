#pragma once

#include "Platform/Crypto/symmetric-key.h"

#include <QByteArray>
#include <QByteArrayView>

// The sealed form of transaction and asset files in an encrypted library: AES-256-GCM in the
// combined form (12-byte nonce, ciphertext, 16-byte tag; no additional data), 28 bytes longer
// than the content. Both steps work on whole files in memory, keep no state and run on the
// caller's thread.

// How much longer the sealed form is than its content.
inline constexpr qint64 sealedOverhead = 28;

// Seals under a new random nonce. Throws platform::CryptoError.
QByteArray sealData(QByteArrayView content, const platform::crypto::SymmetricKey &key);

// Opens stored bytes. Throws platform::CryptoError: incorrectParameterSize for fewer than 28
// bytes, authenticationFailure for a wrong key or a changed byte.
QByteArray decryptData(QByteArrayView sealed, const platform::crypto::SymmetricKey &key);
