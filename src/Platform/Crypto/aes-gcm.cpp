/*
 * Seals content into one buffer laid out as nonce, ciphertext and tag, and opens such a buffer
 * again, through OpenSSL's EVP interface. Both directions get a context from newContext() that
 * already holds cipher, key and nonce, then push the data through updateInPieces(). They differ in
 * when the tag is handled: sealing reads it after the final step, while opening sets it before the
 * final step, which does the check. OpenSSL failures leave as CryptoError, and opening zeroes the
 * decrypted bytes before it throws.
 */
#include "Platform/Crypto/aes-gcm.h"

#include "Platform/Crypto/crypto-error.h"
#include "Platform/Crypto/openssl-error.h"
#include "Platform/Crypto/random-bytes.h"
#include "Platform/Crypto/secure-wipe.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace platform::crypto {

namespace {

// The cipher is fetched once: fetching it per call costs more than sealing a small file.
const EVP_CIPHER *aes256Gcm()
{
    // Initialised once even when several threads make the first call. A failed fetch leaves null
    // here, which newContext() checks for.
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

struct ContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

[[noreturn]] void throwCipherFailure(const char *step)
{
    throw CryptoError(
        CryptoError::Code::cipherFailed,
        QStringLiteral("AES-GCM %1 failed: %2").arg(QLatin1String(step), takeOpenSslError()));
}

// No nonce length is set, so OpenSSL's GCM default of 12 bytes applies. `nonce` must therefore
// point to at least gcmNonceSize readable bytes.
Context newContext(bool encrypt, const SymmetricKey &key, const unsigned char *nonce)
{
    Context context(EVP_CIPHER_CTX_new());
    const EVP_CIPHER *cipher = aes256Gcm();
    if (!context || !cipher)
        throwCipherFailure("set-up");
    const int ok = encrypt ? EVP_EncryptInit_ex2(context.get(), cipher, key.data(), nonce, nullptr)
                           : EVP_DecryptInit_ex2(context.get(), cipher, key.data(), nonce, nullptr);
    if (ok != 1)
        throwCipherFailure("set-up");
    return context;
}

// EVP lengths are ints; long inputs go through in pieces.
template<class Update>
bool updateInPieces(const unsigned char *in, qsizetype size, unsigned char *out, Update update)
{
    // 2^30 fits an int. An input of 2.5 GiB goes through as 1 GiB, 1 GiB and 0.5 GiB; an empty one
    // makes no call and succeeds.
    constexpr qsizetype piece = qsizetype(1) << 30;
    while (size > 0) {
        const int length = int(std::min(size, piece));
        int written = 0;
        // GCM gives out as many bytes as it takes in. Any other count would put the next piece at
        // the wrong place in `out`.
        if (update(out, &written, in, length) != 1 || written != length)
            return false;
        in += length;
        out += length;
        size -= length;
    }
    return true;
}

const unsigned char *bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

} // namespace

QByteArray aesGcmSeal(QByteArrayView content, const SymmetricKey &key)
{
    return aesGcmSeal(content, key, randomBytes(gcmNonceSize));
}

QByteArray aesGcmSeal(QByteArrayView content, const SymmetricKey &key, QByteArrayView nonce)
{
    if (nonce.size() != gcmNonceSize) {
        throw CryptoError(CryptoError::Code::invalidNonceSize,
                          QStringLiteral("An AES-GCM nonce needs %1 bytes, not %2")
                              .arg(gcmNonceSize)
                              .arg(nonce.size()));
    }
    QByteArray sealed(content.size() + gcmOverhead, Qt::Uninitialized);
    unsigned char *out = bytes(sealed);
    // The nonce goes into the box first, and the context then reads it from there, so the stored
    // nonce is the one used.
    std::copy_n(bytes(nonce), gcmNonceSize, out);
    Context context = newContext(true, key, out);
    int finalLength = 0;
    // For 5 bytes of content the box has 33: nonce at 0 to 11, ciphertext at 12 to 16, tag at 17
    // to 32. The tag exists only after the final step, so the order of these three calls matters.
    if (!updateInPieces(bytes(content), content.size(), out + gcmNonceSize,
                        [&](unsigned char *o, int *written, const unsigned char *i, int length) {
                            return EVP_EncryptUpdate(context.get(), o, written, i, length);
                        })
        || EVP_EncryptFinal_ex(context.get(), out + gcmNonceSize + content.size(), &finalLength)
            != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(gcmTagSize),
                               out + gcmNonceSize + content.size())
            != 1)
        throwCipherFailure("sealing");
    return sealed;
}

QByteArray aesGcmOpen(QByteArrayView sealed, const SymmetricKey &key)
{
    if (sealed.size() < gcmOverhead) {
        throw CryptoError(CryptoError::Code::incorrectParameterSize,
                          QStringLiteral("Sealed data of %1 bytes is shorter than the %2 bytes "
                                         "of nonce and tag")
                              .arg(sealed.size())
                              .arg(gcmOverhead));
    }
    // The size check above keeps this from going negative: 33 sealed bytes give 5, and 28 give an
    // empty content.
    const qsizetype contentSize = sealed.size() - gcmOverhead;
    const unsigned char *in = bytes(sealed);
    QByteArray content(contentSize, Qt::Uninitialized);
    Context context = newContext(false, key, in);
    const bool decrypted
        = updateInPieces(in + gcmNonceSize, contentSize, bytes(content),
                         [&](unsigned char *o, int *written, const unsigned char *i, int length) {
                             return EVP_DecryptUpdate(context.get(), o, written, i, length);
                         });
    // The expected tag must be set before the final step, which compares against it. The cast is
    // needed because the control call takes a non-const pointer; setting a tag only reads from it.
    if (!decrypted
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(gcmTagSize),
                               const_cast<unsigned char *>(in + gcmNonceSize + contentSize))
            != 1) {
        // The buffer may already hold decrypted bytes that no tag has vouched for.
        wipe(content);
        throwCipherFailure("opening");
    }
    // GCM writes nothing at the end; the buffer only satisfies the interface.
    unsigned char tail[16];
    int finalLength = 0;
    // The content must not leave here before the tag has been checked.
    if (EVP_DecryptFinal_ex(context.get(), tail, &finalLength) != 1) {
        wipe(content);
        // Called only to empty the error queue; the text is dropped because the message below
        // already names the cause.
        takeOpenSslError();
        throw CryptoError(CryptoError::Code::authenticationFailure,
                          QStringLiteral("The sealed data does not authenticate with this key"));
    }
    return content;
}

} // namespace platform::crypto
