#pragma once

#include <QByteArray>
#include <cstddef>
#include <span>

namespace platform::crypto {

// `count` bytes from a cryptographic random source: OpenSSL's generator first, the kernel's
// getrandom(2) when that fails. There is no fallback to a non-cryptographic generator: when
// both fail, CryptoError::randomSourceUnavailable is thrown. A negative count throws
// CryptoError::invalidByteCount; 0 gives an empty array. Safe on any thread.
QByteArray randomBytes(qsizetype count);

// A random source fills the whole buffer and answers true, or answers false.
using RandomSource = bool (*)(unsigned char *buffer, std::size_t size);

bool openSslRandomSource(unsigned char *buffer, std::size_t size);
bool kernelRandomSource(unsigned char *buffer, std::size_t size);

// randomBytes() over the given sources, tried in order; a source that fails leaves nothing of
// its partial output behind. Exposed so that the fallback can be tested.
QByteArray randomBytesFromSources(qsizetype count, std::span<const RandomSource> sources);

} // namespace platform::crypto
