/*
 * Computes SHA-2 digests through OpenSSL, either in one call over data in memory or piece by piece
 * through Sha256. Both ways report a refusal through throwDigestFailure().
 */
#include "Platform/Crypto/sha.h"

#include "Platform/Crypto/crypto-error.h"
#include "Platform/Crypto/openssl-error.h"

#include <openssl/evp.h>

namespace platform::crypto {

namespace {

[[noreturn]] void throwDigestFailure()
{
    throw CryptoError(CryptoError::Code::digestFailed,
                      QStringLiteral("Digest failed: ") + takeOpenSslError());
}

QByteArray digest(QByteArrayView data, const EVP_MD *type)
{
    // The algorithm itself gives the length: 32 bytes for SHA-256, 64 for SHA-512.
    QByteArray result(EVP_MD_get_size(type), Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), size_t(data.size()),
                   reinterpret_cast<unsigned char *>(result.data()), &length, type, nullptr)
        != 1)
        throwDigestFailure();
    return result;
}

} // namespace

QByteArray sha256(QByteArrayView data)
{
    return digest(data, EVP_sha256());
}

QByteArray sha512(QByteArrayView data)
{
    return digest(data, EVP_sha512());
}

// Defined here so that the header needs no OpenSSL types. It owns the OpenSSL context, and freeing
// a null one does nothing.
struct Sha256::Context
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    // If this throws, ~Sha256() does not run, but m_context is already built and still frees the
    // OpenSSL context.
    if (!m_context->context || EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr) != 1)
        throwDigestFailure();
}

// Defaulted here because the unique_ptr needs the complete Context to delete it.
Sha256::~Sha256() = default;

void Sha256::update(QByteArrayView data)
{
    if (EVP_DigestUpdate(m_context->context, data.data(), size_t(data.size())) != 1)
        throwDigestFailure();
}

QByteArray Sha256::finish()
{
    QByteArray result(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context->context, reinterpret_cast<unsigned char *>(result.data()),
                           &length)
        != 1)
        throwDigestFailure();
    return result;
}

} // namespace platform::crypto
