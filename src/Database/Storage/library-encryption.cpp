/*
 * Makes and tests the library key. For a new library, createEncryptionInfo draws a salt, derives
 * the key, sets it on the storage and seals a test value with it for the record. For an existing
 * one, vqRestoreKey derives the key again from the stored record and proves it by opening that
 * value. tryUnlock wraps vqRestoreKey and sets the key on the storage only after that proof.
 */
#include "Database/Storage/library-encryption.h"

#include "Database/Storage/encrypted-workspaces.h"
#include "Database/Storage/sealed-file.h"
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage.h"
#include "Libs/Extensions/base64-text.h"
#include "Libs/Extensions/crypto.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Crypto/secure-wipe.h"

using platform::crypto::SymmetricKey;
using platform::crypto::wipe;

namespace {

// Derives the key; the password and every copy of it made here are wiped whatever happens.
SymmetricKey deriveLibraryKey(QString password, const QByteArray &salt, qint64 rounds)
{
    QByteArray passwordBytes = password.toUtf8();
    wipe(password);
    QByteArray derived;
    try {
        derived = vqPBKDF2SHA256(passwordBytes, salt, rounds, SymmetricKey::size);
    } catch (...) {
        wipe(passwordBytes);
        throw;
    }
    wipe(passwordBytes);
    SymmetricKey key(derived);
    wipe(derived);
    return key;
}

} // namespace

QByteArray libraryPasswordTestValue()
{
    return QByteArrayLiteral("FolvaraOK");
}

SyncEncryptionInfo VqStorage::createEncryptionInfo(QString password)
{
    // A new salt for each record makes the same password give a different key in another library.
    const QByteArray salt = vqSecureRandomBytes(librarySaltSize);
    const SymmetricKey key = deriveLibraryKey(std::move(password), salt, libraryKeyIterations);
    setEncryptionKey(key);
    const QByteArray verify = sealData(libraryPasswordTestValue(), key);
    // The texts are short: the 16 salt bytes become 22 base64 characters, and the 9 test bytes, 37
    // once sealed, become 50.
    return {.algorithm = QStringLiteral("aes-256-gcm"),
            .kdf = QStringLiteral("pbkdf2"),
            .kdfHash = QStringLiteral("sha256"),
            .kdfIterations = libraryKeyIterations,
            .salt = vqBase64TextWithoutPadding(salt),
            .verify = vqBase64TextWithoutPadding(verify)};
}

// Gives no key when the salt or the test value is absent or does not decode. A count out of range
// throws VqStorageError, and a wrong password shows as the CryptoError that decryptData throws.
std::optional<SymmetricKey> VqStorage::vqRestoreKey(QString password,
                                                    const SyncEncryptionInfo &info)
{
    const std::optional<QByteArray> salt
        = info.salt ? vqBase64DecodeTolerant(*info.salt) : std::nullopt;
    if (!salt) {
        wipe(password);
        vqLog().warning(QStringLiteral("Encryption info creation salt failed"));
        return std::nullopt;
    }
    const qint64 rounds = info.kdfIterations.value_or(libraryKeyIterations);
    // Both limits are accepted: 10000 passes, 9999 throws. The check has to precede the
    // derivation, whose running time grows with this count from the file.
    if (rounds < libraryKeyMinimumIterations || rounds > libraryKeyMaximumIterations) {
        wipe(password);
        throw VqStorageError(VqStorageError::Code::unsafeKeyDerivation,
                             QStringLiteral("The library asks for %1 key derivation rounds; "
                                            "only %2 to %3 are accepted")
                                 .arg(rounds)
                                 .arg(libraryKeyMinimumIterations)
                                 .arg(libraryKeyMaximumIterations));
    }
    const SymmetricKey key = deriveLibraryKey(std::move(password), *salt, rounds);
    const std::optional<QByteArray> verify
        = info.verify ? vqBase64DecodeTolerant(*info.verify) : std::nullopt;
    if (!verify) {
        vqLog().warning(QStringLiteral("Encryption info creation verify missing"));
        return std::nullopt;
    }
    // Authentication is the test: only the right key opens the box, whatever it holds.
    decryptData(*verify, key);
    return key;
}

bool VqStorage::tryUnlock(QString password, const SyncEncryptionInfo &encryption)
{
    // Kept apart from the storage's own key until the attempt has succeeded, so a failed unlock
    // leaves that key unchanged.
    std::optional<SymmetricKey> key;
    try {
        key = vqRestoreKey(std::move(password), encryption);
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Unlock error: ") + QString::fromUtf8(error.what()));
        return false;
    }
    if (!key) {
        vqLog().info(QStringLiteral("Unlock failed: wrong password"));
        return false;
    }
    setEncryptionKey(std::move(key));
    // Needs the workspace id set earlier by reading or writing the info file; with an empty id
    // nothing is remembered.
    vqRememberEncryptedWorkspace(m_workspaceId);
    vqLog().info(QStringLiteral("Unlock successful"));
    return true;
}
