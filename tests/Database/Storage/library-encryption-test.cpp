/*
 * Follows a library password from the making of the encryption record to the unlocking of the
 * library. The record holds a salt, a round count and a small test value sealed with the derived
 * key; unlocking derives the key again and accepts it if the test value opens. The tests build
 * records through a storage or by hand with foreignRecord, then try them with tryUnlock, which
 * reports failure as false and a warning, or with vqRestoreKey, which throws the cause. The last
 * test covers a library whose record has disappeared.
 */
#include "Database/Storage/library-encryption.h"
#include "Database/Storage/sealed-file.h"
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage-system.h"
#include "Libs/Extensions/crypto.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Crypto/crypto-error.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using platform::crypto::SymmetricKey;

// The dash is not ASCII, so the derived key depends on the text being encoded as UTF-8.
const QString password = QStringLiteral("Sommer 2024 – geheim");
const QStringList transactionPath {QStringLiteral("transactions"), QStringLiteral("c"),
                                   QStringLiteral("1"), QStringLiteral("0.dat")};

QString newLibraryFolder()
{
    return testenv::makeTempFolder(QStringLiteral("encrypted"));
}

// A library made with a password, holding one sealed transaction.
QString makeEncryptedLibrary(const QString &withPassword = password)
{
    const QString root = newLibraryFolder();
    VqStorageSystem creator(QUrl::fromLocalFile(root));
    // Given a password, this call also leaves the new key in the storage, which is why the write
    // after it is sealed. The key goes away with creator; callers have to unlock again from the
    // record on disk.
    creator.writeNewInfoFile(vqUUID(), QStringLiteral("c"), withPassword);
    creator.write("first transaction", transactionPath);
    return root;
}

// An encryption record as another program may write it: the key from the given rounds, the
// given test value sealed with it.
SyncEncryptionInfo foreignRecord(const QString &secret, qint64 rounds, const QByteArray &testValue)
{
    // Salt and test value are written in standard Base64 with padding, unlike the records a
    // storage makes itself, which have none.
    const QByteArray salt = vqSecureRandomBytes(16);
    const SymmetricKey key(vqPBKDF2SHA256(secret.toUtf8(), salt, rounds, 32));
    // The three names stay empty, so a record built here also shows that unlocking does not need
    // them.
    return {.algorithm = std::nullopt,
            .kdf = std::nullopt,
            .kdfHash = std::nullopt,
            .kdfIterations = rounds,
            .salt = QString::fromLatin1(salt.toBase64()),
            .verify = QString::fromLatin1(sealData(testValue, key).toBase64())};
}

TEST(LibraryEncryption, ANewEncryptedLibraryRecordsHowToTestItsKey)
{
    const QString root = newLibraryFolder();
    VqStorageSystem storage(QUrl::fromLocalFile(root));
    storage.writeNewInfoFile(vqUUID(), QStringLiteral("c"), password);
    ASSERT_TRUE(storage.encryptionKey());
    const SyncInfoFile info = storage.readStorageInfoFile();
    ASSERT_TRUE(info.encryption);
    const SyncEncryptionInfo &record = *info.encryption;
    EXPECT_EQ(record.algorithm, QStringLiteral("aes-256-gcm"));
    EXPECT_EQ(record.kdf, QStringLiteral("pbkdf2"));
    EXPECT_EQ(record.kdfHash, QStringLiteral("sha256"));
    EXPECT_EQ(record.kdfIterations, 100000);
    ASSERT_TRUE(record.salt && record.verify);
    // 16 bytes of salt are 22 Base64 characters without padding.
    EXPECT_EQ(record.salt->size(), 22);
    // The 9 bytes of the test value grow by 28 when sealed. These 37 bytes are 296 bits, which
    // take 50 characters of 6 bits each.
    EXPECT_EQ(record.verify->size(), 50);
    EXPECT_FALSE(record.salt->contains(QLatin1Char('='))
                 || record.verify->contains(QLatin1Char('=')));
    EXPECT_EQ(libraryPasswordTestValue().size(), 9);

    const QByteArray stored = storage.write("sealed", transactionPath);
    // The result of write is the stored form: 6 bytes of content, a 12-byte nonce and a 16-byte
    // tag.
    EXPECT_EQ(stored.size(), 6 + 28);
}

TEST(LibraryEncryption, TheSamePasswordGivesEachLibraryItsOwnSaltAndKey)
{
    VqStorageSystem first(QUrl::fromLocalFile(newLibraryFolder()));
    VqStorageSystem second(QUrl::fromLocalFile(newLibraryFolder()));
    // Making the record also sets the derived key on its storage, which the dereference of
    // second's key below relies on.
    const SyncEncryptionInfo a = first.createEncryptionInfo(password);
    const SyncEncryptionInfo b = second.createEncryptionInfo(password);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.verify, b.verify);
    const QByteArray sealed = first.write("x", transactionPath);
    // The password is the same, but the salts differ and so do the keys, so one library's files do
    // not open with the other's key.
    EXPECT_THROW(decryptData(sealed, *second.encryptionKey()), platform::CryptoError);
}

TEST(LibraryEncryption, OnlyTheRightPasswordUnlocks)
{
    const QString root = makeEncryptedLibrary();
    // Captures from before the first attempt, so the search for the password at the end covers the
    // failed and the successful unlock.
    LogCapture log;
    VqStorageSystem opener(QUrl::fromLocalFile(root));
    const SyncInfoFile info = opener.readStorageInfoFile();
    ASSERT_TRUE(info.encryption);

    // Only the capital G differs from the right password.
    EXPECT_FALSE(opener.tryUnlock(QStringLiteral("Sommer 2024 – Geheim"), *info.encryption));
    EXPECT_FALSE(opener.encryptionKey());
    const QStringList warnings = log.messages(VqLogLevel_warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Unlock error: ")));

    EXPECT_TRUE(opener.tryUnlock(password, *info.encryption));
    EXPECT_EQ(log.messages(VqLogLevel_info).last(), QStringLiteral("Unlock successful"));
    // Opening a file sealed by another storage object shows that the same key was derived again,
    // not merely that the test value was accepted.
    EXPECT_EQ(opener.read(transactionPath), QByteArray("first transaction"));

    // The search ignores case because the wrong password was spelled with a capital letter.
    for (const auto &line : log.lines())
        EXPECT_FALSE(line.message.contains(QStringLiteral("geheim"), Qt::CaseInsensitive))
            << "a log line holds the password: " << line.message.toStdString();
}

TEST(LibraryEncryption, RecordsOfOtherWritersUnlockAlike)
{
    VqStorageSystem storage(QUrl::fromLocalFile(newLibraryFolder()));
    // Without a count, 100000 rounds; URL-safe texts with or without padding; other names of
    // the algorithm; another program's test value.
    SyncEncryptionInfo noCount = foreignRecord(password, 100000, libraryPasswordTestValue());
    // The key was derived with 100000 rounds, so the record opens only if that is the count
    // assumed when none is given.
    noCount.kdfIterations = std::nullopt;
    SyncEncryptionInfo urlSafe = foreignRecord(password, 100000, libraryPasswordTestValue());
    // The pointers let the loop change both fields of urlSafe in place.
    for (std::optional<QString> *text : {&urlSafe.salt, &urlSafe.verify})
        *text = text->value()
                    .replace(QLatin1Char('+'), QLatin1Char('-'))
                    .replace(QLatin1Char('/'), QLatin1Char('_'))
                    .remove(QLatin1Char('='));
    SyncEncryptionInfo renamed = foreignRecord(password, 100000, libraryPasswordTestValue());
    // The key is still made by PBKDF2 with SHA-256 and the value sealed as usual. That the record
    // opens shows that these names do not choose the method.
    renamed.algorithm = QStringLiteral("chacha");
    renamed.kdf = QStringLiteral("scrypt");
    renamed.kdfHash = QStringLiteral("md5");
    // The opened test value is not compared with a fixed text: that it opens at all proves the
    // key. With 20000 rounds the record also needs its own count to be used, not the default.
    const SyncEncryptionInfo otherTest
        = foreignRecord(password, 20000, QByteArrayLiteral("a test value of another program"));
    for (const SyncEncryptionInfo &record : {noCount, urlSafe, renamed, otherTest}) {
        // Clears the key of the round before, so that the check below speaks for this record
        // alone.
        storage.setEncryptionKey(std::nullopt);
        EXPECT_TRUE(storage.tryUnlock(password, record)) << record.salt->toStdString();
        EXPECT_TRUE(storage.encryptionKey());
    }
}

TEST(LibraryEncryption, IterationCountsOutsideTheSafeRangeAreRefused)
{
    VqStorageSystem storage(QUrl::fromLocalFile(newLibraryFolder()));
    // 10000 is the smallest count accepted; 9999 in the list below is the first one refused
    // beneath it.
    const SyncEncryptionInfo lowest = foreignRecord(password, 10000, libraryPasswordTestValue());
    EXPECT_TRUE(storage.tryUnlock(password, lowest));
    storage.setEncryptionKey(std::nullopt);
    // The last value, 2 to the power of 40, does not fit into 32 bits and would become 0 if it
    // were cut down to them.
    for (const qint64 rounds :
         {qint64(9999), qint64(1), qint64(0), qint64(-1), qint64(10'000'001), qint64(1) << 40}) {
        // Salt and test value stay those of the working record, so only the count can cause the
        // refusal.
        SyncEncryptionInfo record = lowest;
        record.kdfIterations = rounds;
        try {
            // Called directly because tryUnlock hides the error code behind its false.
            storage.vqRestoreKey(password, record);
            ADD_FAILURE() << "derived with " << rounds;
        } catch (const VqStorageError &error) {
            EXPECT_EQ(error.code(), VqStorageError::Code::unsafeKeyDerivation);
        }
        LogCapture log;
        EXPECT_FALSE(storage.tryUnlock(password, record));
        EXPECT_EQ(log.messages(VqLogLevel_warning).size(), 1);
    }
    // None of the refused attempts may leave a key behind.
    EXPECT_FALSE(storage.encryptionKey());
}

TEST(LibraryEncryption, ARecordWithoutSaltOrTestValueDoesNotUnlock)
{
    VqStorageSystem storage(QUrl::fromLocalFile(newLibraryFolder()));
    const SyncEncryptionInfo good = foreignRecord(password, 10000, libraryPasswordTestValue());
    // An unreadable text counts as a missing one: both salt cases share a warning, and so do both
    // test value cases.
    const struct
    {
        SyncEncryptionInfo record;
        QString warning;
    } cases[] = {
        {{.salt = std::nullopt, .verify = good.verify},
         QStringLiteral("Encryption info creation salt failed")},
        {{.salt = QStringLiteral("not base64!"), .verify = good.verify},
         QStringLiteral("Encryption info creation salt failed")},
        {{.kdfIterations = 10000, .salt = good.salt, .verify = std::nullopt},
         QStringLiteral("Encryption info creation verify missing")},
        {{.kdfIterations = 10000, .salt = good.salt, .verify = QStringLiteral("@@@@")},
         QStringLiteral("Encryption info creation verify missing")},
    };
    for (const auto &c : cases) {
        LogCapture log;
        EXPECT_FALSE(storage.tryUnlock(password, c.record));
        // Comparing whole lists also shows that nothing else was logged at either level.
        EXPECT_EQ(log.messages(VqLogLevel_warning), QStringList {c.warning});
        EXPECT_EQ(log.messages(VqLogLevel_info),
                  QStringList {QStringLiteral("Unlock failed: wrong password")});
    }
    // Valid Base64, but the 27 bytes inside are one short of the 28 that sealing adds to empty
    // content. It therefore passes the decoding and fails only when it is opened.
    const SyncEncryptionInfo damaged {.kdfIterations = 10000,
                                      .salt = good.salt,
                                      .verify
                                      = QString::fromLatin1(QByteArray(27, 'x').toBase64())};
    try {
        storage.vqRestoreKey(password, damaged);
        ADD_FAILURE() << "opened 27 bytes";
    } catch (const platform::CryptoError &error) {
        EXPECT_EQ(error.code(), platform::CryptoError::Code::incorrectParameterSize);
    }
}

TEST(LibraryEncryption, ALibraryThatLostItsEncryptionRecordIsRefused)
{
    const QString root = makeEncryptedLibrary();
    VqStorageSystem opener(QUrl::fromLocalFile(root));
    const SyncInfoFile info = opener.readStorageInfoFile();
    // The key must be set here, since the first refusal below depends on the storage holding one.
    ASSERT_TRUE(opener.tryUnlock(password, *info.encryption));
    SyncInfoFile stripped = info;
    stripped.encryption = std::nullopt;
    // Answers true only for the missing record. Any other VqStorageError or no error gives false,
    // and an exception of another type passes through and fails the test.
    const auto refusal = [](const std::function<void()> &work) {
        try {
            work();
        } catch (const VqStorageError &error) {
            return error.code() == VqStorageError::Code::encryptionRecordMissing;
        }
        return false;
    };

    // The storage that holds the key does not write the record away.
    EXPECT_TRUE(refusal([&] { opener.writeInfoFile(stripped); }));

    // The record lost behind its back: this machine knows the library as encrypted, so it is
    // not opened as an unencrypted one (whose new files would be written in the clear).
    VqStorageSystem(QUrl::fromLocalFile(root)).writeInfoFile(stripped);
    // The write above went through because that storage object held no key. This one has none
    // either, so its refusal has to come from something remembered outside the storage objects.
    VqStorageSystem reopened(QUrl::fromLocalFile(root));
    EXPECT_TRUE(refusal([&] { reopened.readStorageInfoFile(); }));

    // A library never met encrypted opens as it is.
    const QString plainRoot = newLibraryFolder();
    VqStorageSystem(QUrl::fromLocalFile(plainRoot))
        .writeNewInfoFile(vqUUID(), QStringLiteral("c"), std::nullopt);
    EXPECT_FALSE(VqStorageSystem(QUrl::fromLocalFile(plainRoot)).readStorageInfoFile().encryption);
}

} // namespace
