/*
 * Creates new libraries on disk through vqCreateNewLibrary and checks the files, their contents,
 * the order of writing and what remains after a failure. The fixture puts a recording opener in
 * place of the real one, so a test can see whether a finished library was handed on. Failures and
 * write order are observed by passing a storage maker whose storage overrides writeRaw. Successful
 * libraries are read back through a SyncTestDevice, which must sync before its database holds the
 * records. Refusals are also tested one level lower, on vqWriteNewLibrary, which throws where
 * vqCreateNewLibrary returns false.
 */
#include "Database/Create/default-records.h"
#include "Database/Create/library-create-error.h"
#include "Database/Create/new-library.h"
#include "Database/Create/state-create.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Storage/storage-system.h"
#include "Database/Sync/sync-test-device.h"
#include "Database/Sync/transaction-file.h"
#include "Database/Verify/library-verify.h"
#include "Import/library-opener.h"
#include "Libs/Extensions/checksum-text.h"
#include "Platform/Files/file-error.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/log-capture.h"
#include "support/service-override.h"
#include "support/test-environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Keeps the addresses instead of opening anything, so the tests can count the calls and compare
// the address.
class RecordingOpener : public LibraryOpener
{
public:
    void openDocumentAtUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// A storage whose raw writes of one top-level item fail, as on a full disk.
class FailingStorage : public VqStorageSystem
{
public:
    FailingStorage(QUrl folder, QString failing)
        : VqStorageSystem(std::move(folder)), m_failing(std::move(failing))
    { }
    // The whole first path element is compared, so "info.json" does not also hit ".info.json",
    // while "transactions" hits every file below that folder. value(0) gives an empty string for
    // an empty path, where at(0) would be out of range.
    void writeRaw(const QStringList &path, const QByteArray &data, WriteMode mode) override
    {
        if (path.value(0) == m_failing)
            throw platform::FileError(platform::FileError::Code::writeFailed,
                                      QStringLiteral("No space left on device"));
        VqStorageSystem::writeRaw(path, data, mode);
    }

private:
    QString m_failing;
};

// The name is captured by value, so the maker stays valid after the argument is gone.
VqStorageMaker failingAt(const QString &item)
{
    return [item](const QUrl &folder) { return std::make_unique<FailingStorage>(folder, item); };
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Without the Hidden flag the walk would miss .info.json.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, so lists can only be compared after sorting.
    files.sort();
    return files;
}

// Path of an item in the home trash of a Linux desktop. It finds the item only under its original
// name, so each test run that trashes something uses a name of its own.
QString trashedItem(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Trash/files/") + name;
}

// A form filled in with euros and two tax rates. With a password it also switches encryption on
// and fills in the confirmation, since an encrypted state is valid only when both entries match
// and are not empty.
std::shared_ptr<StateCreate> euroState(std::optional<QString> password = {})
{
    auto state = std::make_shared<StateCreate>();
    state->setCurrency(QStringLiteral("EUR"));
    state->setTaxRates({{QStringLiteral("7"), {7}}, {QStringLiteral("19"), {19}}});
    if (password) {
        state->setUseEncryption(true);
        state->setPassword(*password);
        state->setPasswordConfirm(*password);
    }
    return state;
}

class NewLibrary : public ::testing::Test
{
protected:
    // Must stay above the override: members are initialized in the order of their declaration, and
    // the override takes this pointer.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    testsupport::ServiceOverride<LibraryOpener> installed {libraryOpener(), opener};
    QString parent = testenv::makeTempFolder(QStringLiteral("new"));
};

struct KindCase
{
    const char *name;
    bool encrypted;
};

// Goes through four rounds, with and without the package suffix, each plain and encrypted. The
// files are first checked as raw bytes and then through a reopened library, so an error in the
// layout shows apart from one in reading.
TEST_F(NewLibrary, PackagesAndFoldersPlainAndEncryptedReopenAndPassTheCheck)
{
    const KindCase cases[] = {{"Plain.folvara-space", false},
                              {"Plain Folder", false},
                              {"Sealed.folvara-space", true},
                              {"Sealed Folder", true}};
    const QString password = QStringLiteral("Tr0mbone-Saffron-\u00e9t\u00e9");
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = parent + QLatin1Char('/') + QString::fromUtf8(c.name);
        const QUrl url = QUrl::fromLocalFile(folder);
        const std::optional<QString> secret = c.encrypted ? std::optional(password) : std::nullopt;
        LogCapture log;
        ASSERT_TRUE(vqCreateNewLibrary(url, *euroState(secret)));
        ASSERT_EQ(opener->opened.size(), 1);
        // Taking the address out empties the list, so the next round can again expect exactly one.
        EXPECT_EQ(opener->opened.takeFirst(), url);

        // The files, and nothing else: no assets folder until the first stored file.
        const QStringList clients = QDir(folder + QStringLiteral("/transactions"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Guards first(), which must not be called on an empty list.
        ASSERT_EQ(clients.size(), 1);
        const QString client = clients.first();
        // The client id differs from library to library, so it is read from the folder name.
        // Transaction 0 lies in the numbered folder 1.
        const QString transactionPath = QStringLiteral("transactions/%1/1/0.dat").arg(client);
        QStringList expected {QStringLiteral(".info.json"), QStringLiteral("info.json"),
                              transactionPath, vqStorageReadmeFileName()};
        // Sorted because filesBelow sorts too, whatever place the readme name takes among the
        // others.
        expected.sort();
        EXPECT_EQ(filesBelow(folder), expected);
        // Needs its own check, since filesBelow lists files only and would not show an empty
        // folder.
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/assets")));

        const QByteArray infoBytes = fileBytes(folder + QStringLiteral("/info.json"));
        // The hidden file is a byte-for-byte copy, not a second serialization that might differ.
        EXPECT_EQ(fileBytes(folder + QStringLiteral("/.info.json")), infoBytes);
        const SyncInfoFile info = syncInfoFileFromJson(infoBytes);
        EXPECT_EQ(info.apiVersion, 5);
        EXPECT_EQ(info.workspaceType, QStringLiteral("folvara2"));
        EXPECT_EQ(info.createClientId, client);
        EXPECT_NE(info.workspaceId, client);
        EXPECT_EQ(info.createDeviceId, vqDeviceId());
        EXPECT_EQ(info.encryption.has_value(), c.encrypted);

        // Plain: readable JSON lines chained to the info file; encrypted: one sealed box.
        const QByteArray stored = fileBytes(folder + QLatin1Char('/') + transactionPath);
        if (c.encrypted) {
            EXPECT_THROW(transactionParse(stored), std::exception);
            EXPECT_FALSE(stored.contains("settings"));
        } else {
            const SyncTransactionDescription transaction = transactionParse(stored);
            // The first transaction has no predecessor and carries the checksum of info.json
            // instead. The bytes of the info file must therefore be settled before the transaction
            // is written, although the file itself reaches the disk later.
            EXPECT_EQ(transaction.header.p, dataChecksumText(infoBytes));
            // One line for the settings and one for this device's local record; both are looked up
            // after the sync below.
            EXPECT_EQ(transaction.lines.size(), 2);
        }

        // Reopened as a library: the records arrive, and the library check passes.
        {
            // The block ends the device's life before the log is examined, so messages from
            // closing it are covered too.
            SyncTestDevice device(folder, {}, secret);
            const auto transaction = device.library->transaction(client, 0);
            ASSERT_TRUE(transaction);
            // Repeats the chain check through the library, which also covers the encrypted rounds,
            // where the raw file could not be parsed.
            EXPECT_EQ(transaction->header.p, dataChecksumText(infoBytes));
            ASSERT_TRUE(device.sync());
            const auto settings = device.db.recordWithUid(QStringLiteral("SettingsSchema"),
                                                          SettingsSchema::singletonUid.toString());
            ASSERT_TRUE(settings);
            EXPECT_EQ(settings->value(u"sCurrency"), QStringLiteral("EUR"));
            EXPECT_EQ(settings->value(u"sShowReference").toBool(), false);
            EXPECT_EQ(settings->value(u"sShowBank").toBool(), true);
            // The cast is unchecked and relies on the record having been fetched as a
            // SettingsSchema just above.
            const auto rates
                = std::static_pointer_cast<SettingsSchema>(settings)->vqDecodeTaxRates();
            EXPECT_EQ(rates.size(), 2u);
            EXPECT_EQ(rates.at(QStringLiteral("19")).rate, 19);
            // The local record is stored under the device id, unlike the settings, which have one
            // fixed uid.
            const auto local = device.db.recordWithUid(QStringLiteral("LocalSchema"), vqDeviceId());
            ASSERT_TRUE(local);
            EXPECT_EQ(local->value(u"lExportXLS").toBool(), true);

            // Both checks add to the same result, so passed() speaks for transactions and assets
            // together.
            LibraryVerificationResult result;
            verifyTransactions(*device.library->storage(), result);
            enumerateAssetFiles(*device.library->storage(), result);
            EXPECT_EQ(result.transactionsChecked, 1);
            EXPECT_TRUE(result.passed());
        }

        // The password went into the key derivation only.
        for (const LogCapture::Line &line : log.lines())
            EXPECT_FALSE(line.message.contains(password)) << line.message.toStdString();
    }
    // Nor into any file of this test's home: libraries, settings, trash.
    const QByteArray utf8 = password.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
    // Runs after the loop, when all four libraries are on disk.
    QDirIterator it(testenv::homeFolder(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray bytes = fileBytes(it.next());
        EXPECT_FALSE(bytes.contains(utf8) || bytes.contains(utf16)) << it.filePath().toStdString();
    }
}

// Fails each of three writes in turn. Even the last one, the hidden copy, counts as a failed
// creation, although info.json is already in place by then.
TEST_F(NewLibrary, AFailedStepLeavesNoLibraryAndTrashesTheFolderItMade)
{
    // The transaction is written before the info file, the info file before its copy.
    for (const char *failing : {"transactions", "info.json", ".info.json"}) {
        SCOPED_TRACE(failing);
        const QString name = QStringLiteral("Broken %1").arg(QString::fromLatin1(failing));
        const QString folder = parent + QLatin1Char('/') + name;
        LogCapture log;
        EXPECT_FALSE(vqCreateNewLibrary(QUrl::fromLocalFile(folder), *euroState(),
                                        failingAt(QString::fromLatin1(failing))));
        EXPECT_FALSE(QFileInfo::exists(folder));
        // The folder did not exist before, so it goes to the trash whole. The names differ from
        // round to round, which keeps the trashed items apart.
        EXPECT_TRUE(QFileInfo(trashedItem(name)).isDir());
        EXPECT_TRUE(opener->opened.isEmpty());
        const QStringList errors = log.messages(VqLogLevel_error);
        // One failure gives one error line, and the count also guards first().
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Failed to create new library at ")
                                              + folder + QStringLiteral(": ")))
            << errors.first().toStdString();
    }
}

// Records the order of the raw writes.
class RecordingStorage : public VqStorageSystem
{
public:
    // The list belongs to the caller and has to outlive the storage.
    RecordingStorage(QUrl folder, QStringList *written)
        : VqStorageSystem(std::move(folder)), m_written(written)
    { }
    void writeRaw(const QStringList &path, const QByteArray &data, WriteMode mode) override
    {
        // Noted only after the real write has returned, so a write that throws leaves no entry.
        VqStorageSystem::writeRaw(path, data, mode);
        m_written->append(path.value(0));
    }

private:
    QStringList *m_written;
};

// With info.json written after the transaction, a creation cut short before it leaves a folder
// that is not taken for a library.
TEST_F(NewLibrary, TheInfoFileIsWrittenLastSoAnInterruptedCreationIsNoLibrary)
{
    QStringList written;
    ASSERT_TRUE(vqCreateNewLibrary(
        QUrl::fromLocalFile(parent + QStringLiteral("/Ordered")), *euroState(QStringLiteral("pw")),
        [&](const QUrl &folder) { return std::make_unique<RecordingStorage>(folder, &written); }));
    // Only the first path element is recorded, so the transaction file appears as "transactions".
    EXPECT_EQ(written,
              (QStringList {vqStorageReadmeFileName(), QStringLiteral("transactions"),
                            QStringLiteral("info.json"), QStringLiteral(".info.json")}));
}

// The folder existed before, so it may not be trashed whole as in the test above; the readme and
// the transaction are removed one by one.
TEST_F(NewLibrary, AFailureInAFolderOfOtherFilesTakesAwayOnlyWhatItWrote)
{
    const QString folder = parent + QStringLiteral("/Papers");
    QDir().mkpath(folder);
    QFile notes(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("keep me");
    // Closing flushes the buffered text, so the note is complete on disk before the library is
    // created beside it.
    notes.close();

    EXPECT_FALSE(vqCreateNewLibrary(QUrl::fromLocalFile(folder), *euroState(),
                                    failingAt(QStringLiteral("info.json"))));
    EXPECT_EQ(filesBelow(folder), QStringList {QStringLiteral("notes.txt")});
    // filesBelow does not see empty folders, so a transactions folder left behind would show up
    // only here.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Without a failure the same folder becomes a library beside the note.
    EXPECT_TRUE(vqCreateNewLibrary(QUrl::fromLocalFile(folder), *euroState()));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/info.json")));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/notes.txt")), QByteArray("keep me"));
}

TEST_F(NewLibrary, RefusedLocationsAreLeftAsTheyWere)
{
    const QString library = parent + QStringLiteral("/Existing.folvara-space");
    ASSERT_TRUE(vqCreateNewLibrary(QUrl::fromLocalFile(library), *euroState()));
    // Creating the existing library called the opener once. That entry is cleared so that the
    // check at the end sees only calls made by refused attempts.
    opener->opened.clear();
    const QStringList libraryFiles = filesBelow(library);
    const QByteArray libraryInfo = fileBytes(library + QStringLiteral("/info.json"));

    const QString file = parent + QStringLiteral("/a-file");
    // Opening for writing creates an empty file, and the temporary closes it at once.
    QFile(file).open(QIODevice::WriteOnly);
    // Root writes anywhere but not into a read-only file system.
    QString unwritable = QStringLiteral("/proc/new-library");
    if (geteuid() != 0) {
        const QString locked = testenv::makeTempFolder(QStringLiteral("locked"));
        // The owner may list and enter the folder but not write to it, so creating Library inside
        // it fails.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        unwritable = locked + QStringLiteral("/Library");
    }

    const std::pair<QUrl, VqLibraryCreateError::Code> refused[] = {
        {QUrl::fromLocalFile(library), VqLibraryCreateError::Code::holdsLibrary},
        {QUrl::fromLocalFile(file), VqLibraryCreateError::Code::notAFolder},
        {QUrl::fromLocalFile(unwritable), VqLibraryCreateError::Code::unwritableFolder},
        {QUrl(QStringLiteral("https://example.com/library")),
         VqLibraryCreateError::Code::notAFileUrl},
    };
    for (const auto &[url, code] : refused) {
        SCOPED_TRACE(url.toString().toStdString());
        LogCapture log;
        try {
            // The lower function throws a code for each reason. It also logs the one error counted
            // below, before vqCreateNewLibrary adds its own attempt.
            vqWriteNewLibrary(url, newLibraryDefaultRecords(*euroState()), std::nullopt);
            // Does not end the test, so the remaining locations are still tried.
            ADD_FAILURE() << "not refused";
        } catch (const VqLibraryCreateError &error) {
            EXPECT_EQ(error.code(), code);
        }
        EXPECT_EQ(log.messages(VqLogLevel_error).size(), 1);
        EXPECT_FALSE(vqCreateNewLibrary(url, *euroState()));
    }
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_EQ(filesBelow(library), libraryFiles);
    EXPECT_EQ(fileBytes(library + QStringLiteral("/info.json")), libraryInfo);
    EXPECT_EQ(fileBytes(file), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}

// A new library takes what the recognition finds as a migrated one does: an invoice in euros
// stays in euros in a library kept in dollars, and duplicates are caught from the start.
TEST_F(NewLibrary, StartsWithTheRecognitionSwitchesOfAMigratedLibrary)
{
    const QString folder = parent + QStringLiteral("/Switches");
    auto state = euroState();
    // Replaces the euros set by euroState, so the switches are checked in a library kept in
    // dollars.
    state->setCurrency(QStringLiteral("USD"));
    ASSERT_TRUE(vqCreateNewLibrary(QUrl::fromLocalFile(folder), *state));
    SyncTestDevice device(folder, {});
    ASSERT_TRUE(device.sync());
    const auto record = device.db.recordWithUid(QStringLiteral("SettingsSchema"),
                                                SettingsSchema::singletonUid.toString());
    ASSERT_TRUE(record);
    const auto settings = std::static_pointer_cast<SettingsSchema>(record);
    // The identifier switch is the only one of these five that starts switched off.
    EXPECT_FALSE(settings->sFeatureIdentifier());
    EXPECT_TRUE(settings->sFeatureCurrency());
    EXPECT_TRUE(settings->sDuplicateDetection());
    EXPECT_TRUE(settings->sExchangeRate());
    EXPECT_TRUE(settings->sFeatureClassification());
}

TEST_F(NewLibrary, WithoutAnOpenerTheLibraryIsWrittenAndNothingIsReported)
{
    // Lies on top of the fixture's override and, being local, ends before it. A null opener must
    // not turn a written library into a failure or a warning.
    testsupport::ServiceOverride<LibraryOpener> none(libraryOpener(), nullptr);
    LogCapture log;
    EXPECT_TRUE(
        vqCreateNewLibrary(QUrl::fromLocalFile(parent + QStringLiteral("/Alone")), *euroState()));
    EXPECT_TRUE(log.messages(VqLogLevel_error).isEmpty());
    EXPECT_TRUE(log.messages(VqLogLevel_warning).isEmpty());
}

} // namespace
