// Sealing and opening of library files (AES-256-GCM, combined form) through the storage's
// sealed-file steps, against a plain OpenSSL EVP loop over the same bytes in the same run; and
// the time of one unlock (PBKDF2-HMAC-SHA256 with 100,000 rounds plus the password test).
#include "Database/Storage/library-encryption.h"
#include "Database/Storage/sealed-file.h"
#include "Database/Storage/storage-system.h"
#include "Libs/Extensions/crypto.h"
#include "support/ratio.h"

#include <QDir>
#include <QTemporaryDir>
#include <openssl/evp.h>

namespace {

using platform::crypto::SymmetricKey;

constexpr qsizetype fileSize = 4 * 1024 * 1024; // a scanned document of a few pages
// The ratios compare jobs of a few milliseconds on a shared machine; a second of each evens out
// the moments when other work takes the processor.

const QByteArray &keyBytes()
{
    static const QByteArray bytes = vqSecureRandomBytes(32);
    return bytes;
}

const QByteArray &content()
{
    static const QByteArray bytes = vqSecureRandomBytes(fileSize);
    return bytes;
}

void sealOurs(benchmark::State &state)
{
    const SymmetricKey key(keyBytes());
    for (auto _ : state) {
        QByteArray sealed = sealData(content(), key);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(sealOurs)->MinTime(1.0);

// The least a caller of OpenSSL does per file: a context, the key and a nonce, one update into
// a buffer made beforehand, the tag.
void sealEvp(benchmark::State &state)
{
    const auto *key = reinterpret_cast<const unsigned char *>(keyBytes().constData());
    const unsigned char nonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<unsigned char> out(size_t(fileSize) + 16);
    const auto *in = reinterpret_cast<const unsigned char *>(content().constData());
    for (auto _ : state) {
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        int length = 0;
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce);
        EVP_EncryptUpdate(context, out.data(), &length, in, int(fileSize));
        EVP_EncryptFinal_ex(context, out.data() + length, &length);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + fileSize);
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(sealEvp)->MinTime(1.0);

void openOurs(benchmark::State &state)
{
    const SymmetricKey key(keyBytes());
    const QByteArray sealed = sealData(content(), key);
    for (auto _ : state) {
        QByteArray opened = decryptData(sealed, key);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(openOurs)->MinTime(1.0);

void openEvp(benchmark::State &state)
{
    const SymmetricKey key(keyBytes());
    const QByteArray sealed = sealData(content(), key);
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    std::vector<unsigned char> out(size_t(fileSize) + 16);
    bool authentic = true;
    for (auto _ : state) {
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        int length = 0;
        EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char *>(keyBytes().constData()), in);
        EVP_DecryptUpdate(context, out.data(), &length, in + 12, int(fileSize));
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16,
                            const_cast<unsigned char *>(in + 12 + fileSize));
        authentic = authentic && EVP_DecryptFinal_ex(context, out.data() + length, &length) == 1;
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(out.data());
    }
    if (!authentic)
        state.SkipWithError("the reference did not authenticate");
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(openEvp)->MinTime(1.0);

void unlock(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString password = QStringLiteral("correct horse battery staple");
    VqStorageSystem creator(QUrl::fromLocalFile(folder.path()));
    const SyncEncryptionInfo record = creator.createEncryptionInfo(password);
    for (auto _ : state) {
        VqStorageSystem opener(QUrl::fromLocalFile(folder.path()));
        if (!opener.tryUnlock(password, record))
            state.SkipWithError("the password did not unlock");
    }
}
BENCHMARK(unlock)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithGoals(
        argc, argv,
        {
            {"seal", "sealOurs/min_time:1.000", "sealEvp/min_time:1.000", ">=", 0.8, true},
            {"open", "openOurs/min_time:1.000", "openEvp/min_time:1.000", ">=", 0.8, true},
        });
}
