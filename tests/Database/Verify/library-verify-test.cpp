/*
 * Builds small libraries in temporary folders, damages them in chosen ways and checks what the
 * integrity check then logs. The fixture carries the running checksum and the next number, so by
 * default a transaction added through it names the one before, while raw writes go past both to
 * plant damage. Assets usually come first, because a transaction takes their URLs. Each run is
 * captured and cut down to its report lines, which the tests search or compare whole; where
 * leftovers may be deleted, the files on disk are looked at too.
 */
#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-store.h"
#include "Database/Assets/asset-url.h"
#include "Database/Assets/fake-asset-library.h"
#include "Database/Sync/transaction-file.h"
#include "Database/Verify/library-verify.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/uid.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A library written the way its devices write one: client C's transactions chained from the
// info file, each naming the assets written before it.
class VerifiedLibrary
{
public:
    // Without a password the library is plain; with one, the same helpers write through an
    // encrypted storage, so a test can run unchanged on both.
    explicit VerifiedLibrary(std::optional<QString> password = {})
        : library(std::make_shared<FakeAssetLibrary>(testenv::makeTempFolder()))
    {
        // The value returned for the info file is the first link of the chain: transaction 0 names
        // it as its predecessor.
        previous = storage().writeNewInfoFile(vqUUID(), QStringLiteral("C"), password);
    }

    VqStorage &storage() { return library->plainStorage(); }

    // An asset file and the asset URL that names it.
    QString addAsset(qint64 index, const QByteArray &bytes)
    {
        // The URL is built from the bytes passed in, not from what the storage writes, so it is
        // made the same way for plain and encrypted libraries. Nothing refers to the file until
        // the URL is handed to addTransaction.
        storage().write(bytes, *assetPath(index));
        return assetUrlFromAssetContent(assetContentForData(bytes), QStringLiteral("C"), index);
    }
    // A transaction whose change line names the given asset URLs (under "asset").
    void addTransaction(const QStringList &assetUrls = {}, bool chained = true)
    {
        // One change per URL, so the number of URLs passed is the number of references the check
        // should count.
        QVariantList changes;
        for (const QString &url : assetUrls)
            changes.append(QVariantMap {{QStringLiteral("_type"), QStringLiteral("document")},
                                        {QStringLiteral("asset"), url}});
        // A transaction without assets still gets one change, so it is never written with an empty
        // list.
        if (changes.isEmpty())
            changes.append(QVariantMap {{QStringLiteral("_type"), QStringLiteral("tag")}});
        // With chained false the transaction names no predecessor. The timestamp grows with the
        // number: transaction 2 gets 1700000002.
        const QByteArray stored = storage().write(
            transactionData(changes, 1700000000 + next, chained ? previous : std::nullopt, {}),
            *transactionPath(next));
        // The checksum covers the bytes that write() returned, not the data passed to it. The next
        // transaction has to name exactly these, or the check reports a mismatch there.
        previous = dataChecksumText(stored);
        ++next;
    }
    // Leaves previous and next alone. A file replaced this way keeps the checksum its successor
    // already names, which is how a test breaks the chain, and a file added this way does not move
    // the next number.
    void writeRawTransaction(qint64 index, const QByteArray &bytes)
    {
        storage().writeRaw(*transactionPath(index), bytes);
    }
    QString filePath(const QStringList &path) const
    {
        return library->filePath(path.join(QLatin1Char('/')));
    }
    // Client and subfolder are fixed, so index 30 gives assets/C/1/30.dat. The result is never
    // empty here, and callers dereference it without a check.
    static std::optional<QStringList> assetPath(qint64 index)
    {
        return QStringList {QStringLiteral("assets"), QStringLiteral("C"), QStringLiteral("1"),
                            QString::number(index) + QStringLiteral(".dat")};
    }
    static std::optional<QStringList> transactionPath(qint64 index)
    {
        return QStringList {QStringLiteral("transactions"), QStringLiteral("C"),
                            QStringLiteral("1"), QString::number(index) + QStringLiteral(".dat")};
    }

    // Runs the check once and returns its report in log order. Headline lines start with "Verify:"
    // and list entries with two spaces; anything else logged meanwhile is dropped, so whole
    // reports can be compared.
    QStringList report()
    {
        // Has to exist before the check starts, since the report is read from what it captured.
        LogCapture log;
        verifyLibraryIntegrity(library);
        QStringList lines;
        for (const LogCapture::Line &line : log.lines()) {
            if (line.message.startsWith(u"Verify:") || line.message.startsWith(u"  "))
                lines.append(line.message);
        }
        // Replaced on every run, so a test sees the warnings of its latest report only.
        warnings = log.messages(VqLogLevel_userWarn);
        return lines;
    }

    std::shared_ptr<FakeAssetLibrary> library;
    // Checksum the next chained transaction will name: that of the info file at first, then that
    // of the transaction added last.
    std::optional<QString> previous;
    // Number of the next transaction; it also shifts the timestamp.
    qint64 next = 0;
    QStringList warnings;
};

const QString passedLine
    = QStringLiteral("Verify: Library integrity check passed - all assets accounted for");
const QString failedLine = QStringLiteral("Verify: Library integrity check failed");

TEST(LibraryVerifyTest, HealthyLibrariesPassPlainAndEncrypted)
{
    // Both rounds expect the same text, so encryption must not show in the report.
    for (const std::optional<QString> &password :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("pw"))}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        VerifiedLibrary fixture(password);
        const QString first = fixture.addAsset(0, "first");
        const QString second = fixture.addAsset(1, "second");
        fixture.addTransaction({first});
        fixture.addTransaction({second});
        // Names no asset, which sets the counts apart: three transactions, but two references.
        fixture.addTransaction();
        // Compares the whole list, so an extra line or a changed order fails as well.
        EXPECT_EQ(
            fixture.report(),
            (QStringList {QStringLiteral("Verify: Starting library integrity check..."),
                          QStringLiteral("Verify: Checked 3 transactions"),
                          QStringLiteral("Verify: Found 2 asset reference(s) in transactions"),
                          QStringLiteral("Verify: Found 2 asset file(s) in storage"), passedLine,
                          QStringLiteral("Verify: Library integrity check completed")}));
        EXPECT_TRUE(fixture.warnings.isEmpty());
    }
}

// Names as other devices write them: the asset store keeps them in the asset URL, the asset is
// read back through it and the check finds every file referenced.
TEST(LibraryVerifyTest, AssetsWithSlashesPercentPlusAndNonAsciiInTheirNamesPass)
{
    VerifiedLibrary fixture;
    const QStringList names {QStringLiteral("März/2024.pdf"), QStringLiteral("50% off.pdf"),
                             QStringLiteral("a+b=c.pdf"), QStringLiteral("Büro/Ü/€ 1.pdf")};
    QStringList urls;
    for (const QString &name : names) {
        const QByteArray bytes = name.toUtf8();
        // The store picks the number and builds the URL itself, unlike addAsset, so this covers
        // the path that puts a real name into a URL.
        const std::optional<QString> url = vqAssetStoreInLibrary(
            *fixture.library, bytes, name, QStringLiteral("application/pdf"), {});
        ASSERT_TRUE(url) << name.toStdString();
        const std::optional<AssetInfo> info = assetInfoFromAssetUrl(*url);
        ASSERT_TRUE(info) << url->toStdString();
        // The name has to come back exactly: a slash must not split it, and "%" and "+" must not
        // be decoded into something else.
        EXPECT_EQ(info->name, name);
        EXPECT_EQ(vqAssetDataForUrl(*fixture.library, *url), bytes) << url->toStdString();
        urls.append(*url);
    }
    // All four URLs go into one transaction, so four references have to match four files.
    fixture.addTransaction(urls);
    const QStringList report = fixture.report();
    EXPECT_TRUE(
        report.contains(QStringLiteral("Verify: Found 4 asset reference(s) in transactions")))
        << report.join(u'\n').toStdString();
    EXPECT_TRUE(report.contains(passedLine)) << report.join(u'\n').toStdString();
    EXPECT_TRUE(fixture.warnings.isEmpty()) << fixture.warnings.join(u'\n').toStdString();
}

TEST(LibraryVerifyTest, AGapInTheChainIsAHashMismatchAndFailsTheCheck)
{
    VerifiedLibrary fixture;
    fixture.addTransaction();
    fixture.addTransaction();
    fixture.addTransaction();
    // Transaction 2 names the checksum of transaction 1. With that file gone the check arrives
    // from transaction 0 and the checksums differ at C.2. Transaction 0 still follows the info
    // file, so there is exactly one mismatch.
    QFile::remove(fixture.filePath(*VerifiedLibrary::transactionPath(1)));
    const QStringList report = fixture.report();
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: Hash mismatch at C.2")));
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: 1 hash chain mismatch(es) detected")));
    EXPECT_TRUE(report.contains(failedLine));
    EXPECT_FALSE(report.contains(passedLine));
}

TEST(LibraryVerifyTest, UnparsableAndDamagedTransactionsAreFound)
{
    VerifiedLibrary fixture;
    fixture.addTransaction();
    fixture.addTransaction(); // replaced by garbage below; transaction 2 names it
    fixture.addTransaction();
    // A whole header whose change lines were cut short: lenient parsing still reads it.
    const QByteArray whole = transactionData(
        {QVariantMap {{QStringLiteral("_type"), QStringLiteral("tag")}}}, 1, fixture.previous, {});
    // It names transaction 2 correctly, so the cut end is its only damage. The raw write leaves
    // the fixture's counter at 3, the number used here.
    fixture.writeRawTransaction(3, whole.left(whole.size() - 3));
    fixture.writeRawTransaction(1, "no header at all");

    const QStringList report = fixture.report();
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: Checked 4 transactions")));
    // The two are numbers 1 and 3: one has no header, the other is readable only in part. Both
    // still count among the four checked.
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: 2 transaction(s) could not be parsed")));
    // Transaction 2 is intact itself, but it names the checksum of the file that the garbage
    // replaced.
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: Hash mismatch at C.2")));
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [](const QString &line) {
        return line.startsWith(u"Verify: Transaction C.3 is damaged: ");
    }));
    EXPECT_TRUE(report.contains(failedLine));
}

TEST(LibraryVerifyTest, ABadAssetFailsTheCheck)
{
    VerifiedLibrary fixture;
    const QString url = fixture.addAsset(0, "original");
    fixture.addTransaction({url});
    // Written through the normal path, so the file opens without trouble; only its content no
    // longer fits the checksum in the URL.
    fixture.storage().write("tampered", *VerifiedLibrary::assetPath(0));
    const QStringList report = fixture.report();
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: 1 asset checksum mismatch(es) detected")));
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [](const QString &line) {
        return line.startsWith(u"Verify: Asset checksum mismatch at C.0 - expected ");
    }));
    EXPECT_TRUE(report.contains(failedLine));
}

TEST(LibraryVerifyTest, ManyMissingAssetsAreListedTwentyAtATime)
{
    VerifiedLibrary fixture;
    QStringList urls;
    // URLs for numbers 0 to 24 without any files behind them, so 25 references are missing.
    for (int i = 0; i < 25; ++i)
        urls.append(assetUrlFromAssetContent(assetContentForData(QByteArray::number(i)),
                                             QStringLiteral("C"), i));
    fixture.addTransaction(urls);
    // The returned URL is dropped, so no transaction names this file. Number 30 lies outside the
    // missing range.
    fixture.addAsset(30, "orphan");
    const QStringList report = fixture.report();
    EXPECT_EQ(report.filter(QStringLiteral("  Missing: ")).size(), 20);
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: 25 missing asset(s):")));
    const qsizetype more = report.indexOf(QStringLiteral("  ... and 5 more"));
    ASSERT_GE(more, 0);
    // In text order come 0, 1, 10 to 19, 2, 20 to 24, 3 and 4, which makes C.4 the twentieth
    // entry. Numbers 5 to 9 are the five left over.
    EXPECT_EQ(report.at(more - 1), QStringLiteral("  Missing: C.4")); // text order: C.10 < C.2
    EXPECT_TRUE(report.contains(
        QStringLiteral("Verify: 1 orphaned asset(s) (not referenced in transactions):")));
    EXPECT_TRUE(report.contains(QStringLiteral("  Orphaned: C.30")));
}

TEST(LibraryVerifyTest, OneUnreadableFileDoesNotDropTheReport)
{
    VerifiedLibrary fixture(QStringLiteral("pw"));
    const QString first = fixture.addAsset(0, "first");
    const QString second = fixture.addAsset(1, "second");
    fixture.addTransaction({first, second});
    // The raw write goes past the encryption, so the file lacks the form an encrypted library
    // expects.
    fixture.storage().writeRaw(*VerifiedLibrary::assetPath(0), "short"); // cannot be opened
    const QStringList report = fixture.report();
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: 1 file(s) could not be read")));
    // The unreadable file still counts as present, so it is not taken for a missing asset.
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: Found 2 asset file(s) in storage")));
    EXPECT_TRUE(report.contains(failedLine));
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: Library integrity check completed")));
}

// The asset files that an interrupted earlier run of this machine left behind go; a file that
// may still be named (by work of this run, by the local database, by another client whose
// transaction is on its way) stays, and so does a referenced one.
TEST(LibraryVerifyTest, OnlyLeftoversOfThisMachinesEarlierRunsAreRemoved)
{
    VerifiedLibrary fixture;
    fixture.addTransaction({fixture.addAsset(0, "named")});
    // The dividing line between earlier runs and this one; file ages below are counted back from
    // it.
    const QDateTime openedAt = QDateTime::currentDateTimeUtc();
    // The time is set after the content, because writing would renew it. An age of 3600 puts the
    // file an hour before the opening, -60 a minute after it.
    const auto writeAged = [&](const QStringList &path, const QByteArray &bytes, qint64 age) {
        fixture.storage().writeRaw(path, bytes);
        QFile file(fixture.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(openedAt.addSecs(-age), QFileDevice::FileModificationTime));
    };
    // A file goes only if no transaction names it, it is older than the opening, its client
    // belongs to this machine and the callback does not claim it. Each row that stays fails one of
    // these.
    const struct
    {
        qint64 index;
        qint64 ageSeconds; // before the opening; negative: after it
        bool removed;
    } cases[] = {
        {0, 3600, false}, // referenced by a transaction
        {1, 3600, true}, // named by nothing
        {2, -60, false}, // written by this run
        {3, 3600, false}, // named by a record of the local database
    };
    // This overwrites asset 0 too, so its content no longer fits its URL and this library cannot
    // pass. The passing case needs the second library below.
    for (const auto &c : cases)
        writeAged(*VerifiedLibrary::assetPath(c.index), "asset " + QByteArray::number(c.index),
                  c.ageSeconds);
    // B: this machine's client of a run whose database was rebuilt since; D: another machine's,
    // whose transaction may still be on its way. Each has a transaction folder, so it is read.
    const auto clientAsset = [](const char *client) {
        return QStringList {QStringLiteral("assets"), QString::fromLatin1(client),
                            QStringLiteral("1"), QStringLiteral("0.dat")};
    };
    for (const char *client : {"B", "D"}) {
        fixture.storage().writeRaw({QStringLiteral("transactions"), QString::fromLatin1(client),
                                    QStringLiteral("1"), QStringLiteral("0.dat")},
                                   "not yet whole");
        writeAged(clientAsset(client), QByteArray("theirs ") + client, 3600);
    }
    QStringList asked;
    // Holds this machine's clients, the opening time and the question whether the local database
    // still names an asset. D is left out of the clients on purpose.
    fixture.library->leftovers
        = VqLeftoverAssets {{QStringLiteral("C"), QStringLiteral("B")},
                            openedAt,
                            [&](const QString &clientId, qint64 number) {
                                asked.append(clientId + QLatin1Char('.') + QString::number(number));
                                return clientId == u"C" && number == 3;
                            }};

    const QStringList report = fixture.report();
    for (const auto &c : cases)
        EXPECT_EQ(QFile::exists(fixture.filePath(*VerifiedLibrary::assetPath(c.index))), !c.removed)
            << c.index;
    EXPECT_FALSE(QFile::exists(fixture.filePath(clientAsset("B"))));
    EXPECT_TRUE(QFile::exists(fixture.filePath(clientAsset("D"))));
    asked.sort();
    // The callback is asked only about files that pass the other conditions: C.0 is referenced,
    // C.2 is too new and D is a foreign client. Sorting keeps the order of the questions out of
    // the test.
    EXPECT_EQ(asked, QStringList({"B.0", "C.1", "C.3"}));
    EXPECT_TRUE(report.contains(
        QStringLiteral("Verify: Removed 2 asset file(s) that an interrupted import left behind")));
    // Six files existed, C.0 to C.3, B.0 and D.0; the count is taken after C.1 and B.0 are gone.
    EXPECT_TRUE(report.contains(QStringLiteral("Verify: Found 4 asset file(s) in storage")));
    for (const char *removed : {"  Orphaned: C.1", "  Orphaned: B.0"})
        EXPECT_FALSE(report.contains(QString::fromLatin1(removed))) << removed;
    // Kept does not mean accounted for: these files stay on disk but are still reported as
    // orphaned.
    for (const char *kept : {"  Orphaned: C.2", "  Orphaned: C.3", "  Orphaned: D.0"})
        EXPECT_TRUE(report.contains(QString::fromLatin1(kept))) << kept;

    // Once only the leftovers were wrong, the library passes.
    VerifiedLibrary clean;
    clean.addTransaction({clean.addAsset(0, "named")});
    clean.storage().writeRaw(*VerifiedLibrary::assetPath(1), "left behind");
    QFile old(clean.filePath(*VerifiedLibrary::assetPath(1)));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(openedAt.addSecs(-10), QFileDevice::FileModificationTime));
    // Closed before the check runs, because Windows does not delete a file that is still open.
    old.close();
    clean.library->leftovers = VqLeftoverAssets {
        {QStringLiteral("C")}, openedAt, [](const QString &, qint64) { return false; }};
    // The removed file must not count as an orphan, or the check would fail.
    EXPECT_TRUE(clean.report().contains(passedLine));
}

TEST(LibraryVerifyTest, WithoutStorageOnlyThatIsSaid)
{
    VerifiedLibrary fixture;
    fixture.library->dropStorage();
    // The whole report is this one line; not even the starting line comes before it.
    EXPECT_EQ(fixture.report(), QStringList {QStringLiteral("Verify: Storage is not available")});
}

} // namespace
