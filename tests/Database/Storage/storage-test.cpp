/*
 * Checks the two storages that read and write a library folder: VqStorageSystem, which works on
 * the folder directly, and VqStorageFileCoordinator, which reaches it through a library document
 * and its presenter. Many tests run the same steps on both by way of BothKinds, and others pin
 * down where they differ, above all in threads and in a missing library. Paths are lists of
 * components that are checked before use. With a key set, write seals and read opens, while
 * readRaw and checksum deal with the stored bytes.
 */
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage-file-coordinator.h"
#include "Database/Storage/storage-system.h"
#include "Libs/Extensions/checksum-text.h"
#include "Platform/Crypto/crypto-error.h"
#include "Platform/Crypto/random-bytes.h"
#include "Platform/Files/file-error.h"
#include "Platform/QebKit/main-loop-runner.h"
#include "fake-library.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

using platform::crypto::SymmetricKey;
using StorageCode = VqStorageError::Code;

QString folder(const QString &prefix = QStringLiteral("storage"))
{
    return testenv::makeTempFolder(prefix);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders first, so tests can place a file deep in an empty library.
void putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Catches VqStorageError only; any other exception leaves the helper and fails the test. If
// nothing is thrown, the failure is recorded here and the returned code has no meaning.
template<class Work>
StorageCode storageError(Work &&work)
{
    try {
        work();
    } catch (const VqStorageError &error) {
        return error.code();
    }
    ADD_FAILURE() << "no VqStorageError";
    return {};
}

// Both kinds over one folder; the coordinated one writes only off the main thread.
struct BothKinds
{
    explicit BothKinds(const QString &root)
        : library(std::make_shared<FakeLibrary>(root)), plain(QUrl::fromLocalFile(root)),
          coordinated(library)
    { }
    // Must be declared before coordinated, which is built from it. The struct has to hold on to
    // the library because the coordinator does not keep it alive.
    std::shared_ptr<FakeLibrary> library;
    VqStorageSystem plain;
    VqStorageFileCoordinator coordinated;

    // The pointers refer to members of this struct and are valid only as long as it lives.
    std::vector<VqStorage *> all() { return {&plain, &coordinated}; }
};

TEST(Storage, FileUrlsJoinSafeComponentsBelowTheFolder)
{
    const QString root = folder();
    // The slash at the end of the folder must not show up twice in the joined URL.
    VqStorageSystem storage(QUrl::fromLocalFile(root + QLatin1Char('/')));
    EXPECT_EQ(storage.fileUrl({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c.dat")}),
              QUrl::fromLocalFile(root + QStringLiteral("/a/b/c.dat")));
    EXPECT_EQ(storageError([&] { storage.fileUrl({}); }), StorageCode::pathEmpty);
    // These are refused because they would name no file, stay in or leave the folder, add a level
    // to the path, or cut the name at a null character.
    for (const QString &component :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
          QStringLiteral("/"), QStringLiteral("x") + QChar(0) + QStringLiteral("y")}) {
        EXPECT_EQ(storageError([&] {
                      storage.fileUrl({QStringLiteral("assets"), component, QStringLiteral("1")});
                  }),
                  StorageCode::invalidPathComponent)
            << component.toStdString();
        // Writing goes through the same check, here with the bad component standing alone.
        EXPECT_EQ(storageError([&] { storage.writeRaw({component}, "x"); }),
                  StorageCode::invalidPathComponent);
    }
    // Hidden entries are listed too, so a temporary file left by a refused write would be found.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());

    auto library = std::make_shared<FakeLibrary>(root);
    VqStorageFileCoordinator coordinated(library);
    // Drops the last owner, so the coordinator is left without a document and therefore without a
    // folder.
    library.reset();
    EXPECT_FALSE(coordinated.url());
    EXPECT_EQ(storageError([&] { coordinated.fileUrl({QStringLiteral("info.json")}); }),
              StorageCode::storageNotAvailable);
}

TEST(Storage, RelaxedReadsGiveNothingWhereNoFileIs)
{
    const QString root = folder();
    QDir().mkpath(root + QStringLiteral("/a-folder"));
    BothKinds kinds(root);
    for (VqStorage *storage : kinds.all()) {
        // The second argument makes the read relaxed: a missing file gives an empty result instead
        // of an exception.
        EXPECT_FALSE(storage->readRaw({QStringLiteral("missing")}, true));
        // A folder where a file is expected counts as no file as well.
        EXPECT_FALSE(storage->readRaw({QStringLiteral("a-folder")}, true, true));
        EXPECT_FALSE(storage->read({QStringLiteral("missing")}, true));
        // Without the relaxed flag both cases throw, with the same code.
        for (const QString &name : {QStringLiteral("missing"), QStringLiteral("a-folder")}) {
            try {
                storage->readRaw({name});
                ADD_FAILURE() << "read " << name.toStdString();
            } catch (const platform::FileError &error) {
                EXPECT_EQ(error.code(), platform::FileError::Code::readFailed);
            }
        }
    }
}

TEST(Storage, TransactionsAreReadFromTheirDistributedPaths)
{
    const QString root = folder();
    const QString client = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0");
    // Transaction 5 lies at 1/5.dat and 1234 at 2/1/234.dat. In both, the first folder equals the
    // number of parts that follow it.
    putFile(root + QStringLiteral("/transactions/") + client + QStringLiteral("/1/5.dat"), "five");
    putFile(root + QStringLiteral("/transactions/") + client + QStringLiteral("/2/1/234.dat"),
            "1234");
    // Same number without an extension, so the content that comes back shows which of the two
    // files was read.
    putFile(root + QStringLiteral("/transactions/") + client + QStringLiteral("/1/5"), "old five");
    BothKinds kinds(root);
    for (VqStorage *storage : kinds.all()) {
        const auto five = storage->readTransaction(client, 5);
        ASSERT_TRUE(five);
        EXPECT_EQ(five->content, QByteArray("five"));
        EXPECT_EQ(five->checksum, dataChecksumText("five"));
        EXPECT_EQ(storage->readTransaction(client, 1234)->content, QByteArray("1234"));
        // A number without a file and a negative one both give an empty result, not an exception.
        EXPECT_FALSE(storage->readTransaction(client, 6));
        EXPECT_FALSE(storage->readTransaction(client, -1));
        // With an empty extension the same number leads to the older file beside the first.
        storage->setFileExtension(QString());
        EXPECT_EQ(storage->readTransaction(client, 5)->content, QByteArray("old five"));
        storage->setFileExtension(VqStorage::defaultFileExtension.toString());
        // The client id becomes a path component and has to pass the same check as the others.
        EXPECT_EQ(storageError([&] { storage->readTransaction(QStringLiteral(".."), 5); }),
                  StorageCode::invalidPathComponent);
    }
}

TEST(Storage, WithAKeyWritesSealAndReadsOpen)
{
    const QString root = folder();
    VqStorageSystem storage(QUrl::fromLocalFile(root));
    const QStringList path {QStringLiteral("transactions"), QStringLiteral("c"),
                            QStringLiteral("1"), QStringLiteral("0.dat")};
    const QByteArray content("{\"_type\":\"doc\"}\n");

    // Without a key bytes pass unchanged, even when they look sealed.
    const QByteArray lookalike = platform::crypto::randomBytes(40);
    // 40 bytes would be long enough for sealed content, so the length must not lead the storage to
    // treat them as such. The result of write is what went into the file.
    EXPECT_EQ(storage.write(lookalike, path), lookalike);
    EXPECT_EQ(storage.read(path), lookalike);

    // From here on this storage expects sealed files. The plain one from above is replaced by the
    // next write before anything reads it.
    storage.setEncryptionKey(SymmetricKey(platform::crypto::randomBytes(32)));
    const QByteArray stored = storage.write(content, path);
    EXPECT_EQ(stored.size(), content.size() + 28);
    // readRaw does not open the content even though a key is set.
    EXPECT_EQ(storage.readRaw(path), stored);
    EXPECT_EQ(storage.read(path), content);
    EXPECT_NE(storage.write(content, path), stored) << "a new nonce each time";

    const auto transaction = storage.readTransaction(QStringLiteral("c"), 0);
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->content, content);
    // The checksum covers the sealed bytes, not the content. They are read again because the write
    // before this replaced the file, so stored no longer matches it.
    EXPECT_EQ(transaction->checksum, dataChecksumText(*storage.readRaw(path)));

    // One byte short of the smallest sealed file. The error of opening it must come through
    // readTransaction and not turn into an empty result.
    putFile(root + QStringLiteral("/transactions/c/1/1.dat"), QByteArray(27, 'x'));
    try {
        storage.readTransaction(QStringLiteral("c"), 1);
        ADD_FAILURE() << "opened 27 bytes";
    } catch (const platform::CryptoError &error) {
        EXPECT_EQ(error.code(), platform::CryptoError::Code::incorrectParameterSize);
    }
}

TEST(Storage, ReadsStopAtTheStatedSizeOfTheContent)
{
    const QStringList path {QStringLiteral("assets"), QStringLiteral("c"), QStringLiteral("1"),
                            QStringLiteral("0.dat")};
    const QByteArray content(100, 'a');
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "sealed" : "plain");
        VqStorageSystem storage(QUrl::fromLocalFile(folder()));
        if (sealed)
            storage.setEncryptionKey(SymmetricKey(platform::crypto::randomBytes(32)));
        // With a key the file holds 128 bytes for 100 of content. The limit counts content, so 100
        // must be enough in both rounds and 99 too little.
        storage.write(content, path);
        // The sealed form is longer than the content it holds, and still within the size.
        EXPECT_EQ(storage.read(path, false, false, 100), content);
        EXPECT_EQ(storage.read(path, false, false, 1000), content);
        try {
            storage.read(path, false, false, 99);
            ADD_FAILURE() << "read more than stated";
        } catch (const platform::FileError &error) {
            // The refusal carries the system's code for a file that is too large.
            EXPECT_EQ(error.systemError(), EFBIG);
        }
    }
}

// Anyone with access to a shared library folder can put a link where this device's folders
// belong: writes must not follow it out of the library, nor reads bring in what it names.
TEST(Storage, AClientFolderReplacedByALinkIsRefusedWithNothingWritten)
{
    const QString root = folder();
    const QString outside = folder(QStringLiteral("outside"));
    // Lies exactly where transaction 0 would be if the link were followed, so a read that followed
    // it would find a file.
    putFile(outside + QStringLiteral("/1/0.dat"), "outside");
    QDir().mkpath(root + QStringLiteral("/transactions"));
    QDir().mkpath(root + QStringLiteral("/assets"));
    const QString client = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0");
    // The link replaces the client folder itself, while the folders above it are real.
    for (const char *top : {"transactions", "assets"})
        ASSERT_TRUE(QFile::link(
            outside, root + QLatin1Char('/') + QLatin1String(top) + QLatin1Char('/') + client));
    BothKinds kinds(root);
    for (VqStorage *storage : kinds.all()) {
        for (const char *top : {"transactions", "assets"}) {
            const QString linkPath
                = root + QLatin1Char('/') + QLatin1String(top) + QLatin1Char('/') + client;
            // Behind the link 0.dat exists and 1.dat does not. Followed, the first write would
            // stop at the existing file and the second would create one outside; both have to be
            // refused for the link instead.
            for (const QString &last : {QStringLiteral("0.dat"), QStringLiteral("1.dat")}) {
                const QStringList path {QLatin1String(top), client, QStringLiteral("1"), last};
                std::optional<platform::FileError> refused;
                // The coordinated storage does not write on the main thread. The exception is
                // caught inside the worker and handed out through refused.
                qebtest::runOnWorkerWhileMainLoopRuns([&] {
                    try {
                        storage->write("new", path, VqStorage::WriteMode::createNew);
                    } catch (const platform::FileError &error) {
                        refused = error;
                    } catch (const std::exception &) {
                        // any other failure is no refusal of the link
                    }
                });
                ASSERT_TRUE(refused) << path.join(u'/').toStdString();
                EXPECT_EQ(refused->code(), platform::FileError::Code::linkRefused);
                // The message has to name the link itself, not only the file that was asked for.
                EXPECT_TRUE(refused->message().contains(linkPath));
            }
            const QStringList existing {QLatin1String(top), client, QStringLiteral("1"),
                                        QStringLiteral("0.dat")};
            // Even a relaxed read throws here: a refused link must not look like a missing file.
            EXPECT_THROW(storage->readRaw(existing, true), platform::FileError);
        }
        EXPECT_THROW(storage->readTransaction(client, 0), platform::FileError);
    }
    // These checks together show that the outside folder gained no entry and that its file kept
    // its bytes.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList {QStringLiteral("1")});
    EXPECT_EQ(QDir(outside + QStringLiteral("/1"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList {QStringLiteral("0.dat")});
    EXPECT_EQ(fileBytes(outside + QStringLiteral("/1/0.dat")), QByteArray("outside"));
}

TEST(Storage, TheReadmeHasItsFourteenLinesAndIsNeverSealed)
{
    const QString root = folder();
    VqStorageSystem storage(QUrl::fromLocalFile(root));
    // A key is set on purpose: the readable lines below show that the readme is written without
    // sealing.
    storage.setEncryptionKey(SymmetricKey(platform::crypto::randomBytes(32)));
    const QString readme = root + QStringLiteral("/⚠️ README.txt");
    // The warning sign and its variation selector take 3 bytes each in UTF-8, and the space and
    // README.txt another 11.
    EXPECT_EQ(vqStorageReadmeFileName().toUtf8().size(), 17);
    // An existing readme is replaced, not kept or added to.
    putFile(readme, "older text");
    storage.writeReadme();

    const QByteArray bytes = fileBytes(readme);
    // A line break at the end would make the split below give a fifteenth, empty line.
    EXPECT_FALSE(bytes.endsWith('\n'));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 14);
    // 52 is also the length of the warning line, so the three lines form an even block.
    EXPECT_EQ(lines[0], QString(52, QLatin1Char('*')));
    EXPECT_EQ(lines[1], QStringLiteral("*** DO NOT MODIFY FILES IN THIS FOLDER MANUALLY! ***"));
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[4],
              QStringLiteral("All data in this package is managed by the Folvara application. "));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("https://"))
                && lines[5].endsWith(QLatin1Char(' ')));
    EXPECT_EQ(lines[7],
              QStringLiteral("Do not make any manual changes, as this will cause data "
                             "corruption and may result in data loss!"));
    EXPECT_EQ(lines[9],
              QStringLiteral("Technical details about the library format can be found "
                             "here: "));
    EXPECT_EQ(lines[12],
              QStringLiteral("Details on audit compliance (GoBD for Germany) can be "
                             "found here:"));
    EXPECT_TRUE(lines[10].startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(lines[13].startsWith(QStringLiteral("https://")));
    for (const int empty : {3, 6, 8, 11})
        EXPECT_TRUE(lines[empty].isEmpty()) << empty;
}

TEST(Storage, ClientIdsAreTheFoldersOfTransactions)
{
    const QString root = folder();
    BothKinds kinds(root);
    // There is no transactions folder yet. The direct storage takes that for a library without
    // clients, while the coordinated one throws.
    EXPECT_EQ(kinds.plain.clientIds(), QStringList());
    EXPECT_THROW(kinds.coordinated.clientIds(), platform::FileError);

    QDir().mkpath(root + QStringLiteral("/transactions/bbbb/1"));
    QDir().mkpath(root + QStringLiteral("/transactions/aaaa"));
    // A file beside the client folders must not be taken for a client.
    putFile(root + QStringLiteral("/transactions/notes.txt"), "not a client");
    for (VqStorage *storage : kinds.all()) {
        QStringList ids = storage->clientIds();
        // Sorting keeps the comparison from depending on the order in which the folders are
        // listed.
        ids.sort();
        EXPECT_EQ(ids, (QStringList {QStringLiteral("aaaa"), QStringLiteral("bbbb")}));
    }

    LogCapture log;
    auto library = std::make_shared<FakeLibrary>(root);
    VqStorageFileCoordinator orphan(library);
    // With its document gone the coordinator returns an empty list and a warning, although the
    // folder on disk still holds two clients. An empty result alone therefore does not prove that
    // there are none.
    library.reset();
    EXPECT_EQ(orphan.clientIds(), QStringList());
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {QStringLiteral("#sync #read 💥 No transactions folder URL")});
}

TEST(Storage, ChecksumIsOfTheStoredBytesOrNothing)
{
    const QString root = folder();
    VqStorageSystem storage(QUrl::fromLocalFile(root));
    // A missing file has no checksum, and asking for it is not an error.
    EXPECT_FALSE(storage.checksum({QStringLiteral("info.json")}));
    storage.setEncryptionKey(SymmetricKey(platform::crypto::randomBytes(32)));
    const QByteArray stored = storage.write("content", {QStringLiteral("a.dat")});
    // Computed from what write returned, so the checksum can be compared without knowing the key.
    EXPECT_EQ(storage.checksum({QStringLiteral("a.dat")}), dataChecksumText(stored));
    // An invalid component gives an empty result here, where fileUrl throws.
    EXPECT_FALSE(storage.checksum({QStringLiteral("..")}));
}

TEST(Storage, CoordinatedWritesRefuseTheMainThreadAndAMissingLibrary)
{
    const QString root = folder();
    BothKinds kinds(root);
    const QStringList path {QStringLiteral("assets"), QStringLiteral("c"), QStringLiteral("1"),
                            QStringLiteral("1.dat")};
    // The test itself runs on the main thread, so a direct call is enough to be refused.
    EXPECT_EQ(storageError([&] { kinds.coordinated.writeRaw(path, "x"); }),
              StorageCode::onMainThread);
    // The refusal comes before any parent folder is made.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    // The direct storage has no such rule about threads.
    kinds.plain.writeRaw({QStringLiteral("plain.dat")}, "on main");
    EXPECT_EQ(fileBytes(root + QStringLiteral("/plain.dat")), QByteArray("on main"));

    qebtest::runOnWorkerWhileMainLoopRuns([&] { kinds.coordinated.writeRaw(path, "coordinated"); });
    EXPECT_EQ(fileBytes(root + QStringLiteral("/assets/c/1/1.dat")), QByteArray("coordinated"));
    // Only writing is barred from the main thread; this coordinated read runs on it.
    EXPECT_EQ(kinds.coordinated.readRaw(path), QByteArray("coordinated"));

    StorageCode refused {};
    // The main loop has to keep running while the worker writes, and refused may be read
    // afterwards because the call returns only when the work is done.
    qebtest::runOnWorkerWhileMainLoopRuns([&] {
        refused = storageError(
            [&] { kinds.coordinated.writeRaw(path, "over it", VqStorage::WriteMode::createNew); });
    });
    EXPECT_EQ(refused, StorageCode::fileExists);
    // Both storages must refuse with the same code, so that callers need not know which kind they
    // hold.
    EXPECT_EQ(storageError(
                  [&] { kinds.plain.writeRaw(path, "over it", VqStorage::WriteMode::createNew); }),
              StorageCode::fileExists);
    EXPECT_EQ(fileBytes(root + QStringLiteral("/assets/c/1/1.dat")), QByteArray("coordinated"));

    // The document and its URL stay, only the presenter goes. That gives missingLibrary, unlike
    // the storageNotAvailable of a coordinator whose document is gone.
    kinds.library->dropPresenter();
    EXPECT_EQ(storageError([&] { kinds.coordinated.readRaw(path); }), StorageCode::missingLibrary);
    StorageCode code {};
    qebtest::runOnWorkerWhileMainLoopRuns(
        [&] { code = storageError([&] { kinds.coordinated.writeRaw(path, "again"); }); });
    EXPECT_EQ(code, StorageCode::missingLibrary);
    // Neither the refused overwrites nor the write without a presenter may have touched the file.
    EXPECT_EQ(fileBytes(root + QStringLiteral("/assets/c/1/1.dat")), QByteArray("coordinated"));
}

} // namespace
