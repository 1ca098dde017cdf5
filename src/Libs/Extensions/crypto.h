#pragma once

#include <QByteArray>

// Random bytes and key derivation for identifiers and the library encryption. Both throw
// platform::CryptoError ("Platform/Crypto/crypto-error.h") instead of answering a status, so
// a failure can never be mistaken for a result. Safe on any thread.

// `count` bytes from a cryptographic random source; 0 gives an empty array. A negative count
// throws CryptoError::invalidByteCount; when no cryptographic source answers,
// CryptoError::randomSourceUnavailable (there is no weaker fallback).
QByteArray vqSecureRandomBytes(qint64 count);

// PBKDF2-HMAC-SHA256 of the password and salt bytes (either may be empty). An iteration count
// outside 1 to 10,000,000 throws CryptoError::invalidIterationCount, a key length outside 1 to
// 1024 CryptoError::invalidKeyLength, a refusal of the crypto library
// CryptoError::keyDerivationFailed.
QByteArray vqPBKDF2SHA256(const QByteArray &password, const QByteArray &salt, qint64 rounds,
                          qint64 keyLength);
