#pragma once

#include <QByteArray>

namespace platform::crypto {

// Iteration counts come from library files, so they are checked rather than trusted: a
// count beyond the maximum would stall the caller for hours.
inline constexpr qint64 pbkdf2MinIterations = 1;
inline constexpr qint64 pbkdf2MaxIterations = 10'000'000;
inline constexpr qint64 pbkdf2MaxKeyLength = 1024;

// PBKDF2 (RFC 8018) with HMAC-SHA256. Empty password or salt are allowed. Throws
// CryptoError::invalidIterationCount for a count outside [pbkdf2MinIterations,
// pbkdf2MaxIterations], CryptoError::invalidKeyLength for a key length outside
// [1, pbkdf2MaxKeyLength] and CryptoError::keyDerivationFailed when the library refuses.
// Safe on any thread.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, qint64 iterations,
                            qint64 keyLength);

} // namespace platform::crypto
