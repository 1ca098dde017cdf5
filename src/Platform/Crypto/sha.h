#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace platform::crypto {

// SHA-2 digests (FIPS 180-4): 32 bytes for SHA-256, 64 for SHA-512. Throw
// CryptoError::digestFailed when the crypto library refuses. Safe on any thread.
QByteArray sha256(QByteArrayView data);
QByteArray sha512(QByteArrayView data);

// A SHA-256 computation fed in pieces, for data that is not held in memory as a whole.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void update(QByteArrayView data);
    // The digest of everything fed so far; the computation cannot be fed afterwards.
    QByteArray finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace platform::crypto
