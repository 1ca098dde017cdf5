/*
 * Fills a buffer from the first random source that succeeds. randomBytes() supplies the fixed
 * order of sources, and randomBytesFromSources() tries them one by one on the same buffer,
 * throwing when none is left.
 */
#include "Platform/Crypto/random-bytes.h"

#include "Platform/Crypto/crypto-error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <openssl/rand.h>
#include <sys/random.h>

namespace platform::crypto {

bool openSslRandomSource(unsigned char *buffer, std::size_t size)
{
    // RAND_bytes takes an int length.
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(size, INT_MAX);
        if (RAND_bytes(buffer, int(chunk)) != 1)
            return false;
        buffer += chunk;
        size -= chunk;
    }
    return true;
}

bool kernelRandomSource(unsigned char *buffer, std::size_t size)
{
    while (size > 0) {
        // getrandom() may deliver fewer bytes than asked, so the loop continues after the part
        // already filled. With flags 0 it waits until the kernel's generator is initialised.
        const ssize_t got = getrandom(buffer, size, 0);
        if (got < 0) {
            // A signal interrupted the call before it delivered anything; this is no failure of
            // the source.
            if (errno == EINTR)
                continue;
            return false;
        }
        buffer += got;
        size -= std::size_t(got);
    }
    return true;
}

QByteArray randomBytesFromSources(qsizetype count, std::span<const RandomSource> sources)
{
    if (count < 0) {
        throw CryptoError(
            CryptoError::Code::invalidByteCount,
            QStringLiteral("Cannot make a negative number of random bytes (%1)").arg(count));
    }
    QByteArray bytes(count, '\0');
    if (count == 0)
        return bytes;
    auto *data = reinterpret_cast<unsigned char *>(bytes.data());
    for (const RandomSource source : sources) {
        if (source(data, std::size_t(count)))
            return bytes;
        // A source may fail after filling part of the buffer, so the next one starts again from
        // zeros.
        bytes.fill('\0');
    }
    throw CryptoError(CryptoError::Code::randomSourceUnavailable,
                      QStringLiteral("No cryptographic random source is available"));
}

QByteArray randomBytes(qsizetype count)
{
    static constexpr std::array<RandomSource, 2> sources {openSslRandomSource, kernelRandomSource};
    return randomBytesFromSources(count, sources);
}

} // namespace platform::crypto
