/*
 * Checks the cache that tells an import whether some document already holds the same file. An
 * entry is found by size and checksum, so the place, name and type of an asset do not matter.
 * Asking is not a plain read: a question about an unknown file reserves it, and the importer must
 * then either hand the entry to its document or release it. The tests follow entries through these
 * steps, through changes of asset URLs, and through filling from a database.
 */
#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-url.h"
#include "Database/Assets/duplicate-cache.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The client and index change only the place in the URL; the same bytes keep the same size and
// checksum and thus the same cache entry.
QString assetUrl(const QByteArray &bytes, const QString &client = QStringLiteral("C"),
                 qint64 index = 0)
{
    return assetUrlFromAssetContent(assetContentForData(bytes), client, index);
}

const QByteArray fileA("first file");
const QByteArray fileB("second file");

} // namespace

TEST(DuplicateCache, AnswersTheHolderOrReservesTheFile)
{
    DuplicateCache cache;
    cache.setDuplicate(assetUrl(fileA), QStringLiteral("doc-a"));
    EXPECT_EQ(cache.findDuplicate(fileA), "doc-a");

    // The first question for an unknown file reserves it; a concurrent import of the same
    // bytes then sees a duplicate whose uid names no document.
    EXPECT_FALSE(cache.findDuplicate(fileB));
    // The same question again, but the call above has left a reservation, so now there is an
    // answer.
    const std::optional<QString> reservation = cache.findDuplicate(fileB);
    ASSERT_TRUE(reservation);
    EXPECT_NE(*reservation, "doc-a");

    // The first import stores the file: its document takes the key over.
    cache.updateDuplicate(QStringLiteral("doc-b"), assetUrl(fileB), std::nullopt);
    EXPECT_EQ(cache.findDuplicate(fileB), "doc-b");
}

TEST(DuplicateCache, AFailedImportGivesItsReservationBack)
{
    DuplicateCache cache;
    const AssetContent content = assetContentForData(fileA);
    EXPECT_FALSE(cache.findDuplicate(fileA));
    // The reservation is given back by size and checksum, as a failed import has no document to
    // name.
    cache.releaseReservation(content.size, content.checksum);
    // Reservations count as entries too, so 0 shows that nothing is left behind.
    EXPECT_EQ(cache.count(), 0);
    EXPECT_FALSE(cache.findDuplicate(fileA)); // importable again

    // A key a document took over is not a reservation any more.
    cache.setDuplicate(assetUrl(fileA), QStringLiteral("doc-a"));
    // The document has replaced the reservation made by the question above. Releasing must then
    // leave the entry alone, or a late clean-up would make a stored file look new.
    cache.releaseReservation(content.size, content.checksum);
    EXPECT_EQ(cache.findDuplicate(fileA), "doc-a");
}

TEST(DuplicateCache, FollowsAssetUrlChanges)
{
    DuplicateCache cache;
    cache.setDuplicate(assetUrl(fileA), QStringLiteral("doc"));
    // Another place of the same content changes nothing.
    cache.updateDuplicate(QStringLiteral("other"), assetUrl(fileA, QStringLiteral("D"), 7),
                          assetUrl(fileA));
    EXPECT_EQ(cache.findDuplicate(fileA), "doc");

    // The new URL comes before the old one. The entry for the new content is added and the one for
    // the old content dropped.
    cache.updateDuplicate(QStringLiteral("doc"), assetUrl(fileB), assetUrl(fileA));
    EXPECT_EQ(cache.findDuplicate(fileB), "doc");
    // This question reserves the first file again; setting it for the document below overwrites
    // that reservation.
    EXPECT_FALSE(cache.findDuplicate(fileA));

    // Both files of one document, then its removal.
    cache.setDuplicate(assetUrl(fileA), QStringLiteral("doc"));
    cache.setDuplicate(assetUrl(fileA), QStringLiteral("doc")); // asset and original alike
    // Removal goes by document and takes out the entries of both files. Setting the same pair
    // twice must not leave one over.
    cache.removeDuplicates(QStringLiteral("doc"));
    EXPECT_EQ(cache.count(), 0);
}

TEST(DuplicateCache, RefusesUnusableUrlsAndUnreadableFiles)
{
    DuplicateCache cache;
    LogCapture log;
    // A size of 0, a text that is no asset URL and no URL at all: none of them may create an
    // entry.
    cache.setDuplicate(QStringLiteral("asset:///C/0/x?t=text%2Fplain&s=0&d=abc"),
                       QStringLiteral("doc"));
    cache.setDuplicate(QStringLiteral("not an asset url"), QStringLiteral("doc"));
    cache.setDuplicate(std::nullopt, QStringLiteral("doc"));
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(
        log.messages(VqLogLevel_warning).filter("setDuplicate: Invalid asset info for ").size(), 1);

    // An unreadable file has no checksum to look up, so the answer is none, with a warning. Unlike
    // the usual "none" it does not reserve anything.
    EXPECT_FALSE(cache.findDuplicate(
        QUrl::fromLocalFile(testenv::makeTempFolder() + QStringLiteral("/missing.pdf"))));
    EXPECT_EQ(log.messages(VqLogLevel_warning).filter("findDuplicate error ").size(), 1);
    EXPECT_EQ(cache.count(), 0); // nothing reserved

    const QString path = testenv::makeTempFolder() + QStringLiteral("/a.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileA);
    file.close();
    cache.setDuplicate(assetUrl(fileA), QStringLiteral("doc-a"));
    // The file is matched by its content: the entry was made from bare bytes and knows nothing of
    // the name "a.pdf".
    EXPECT_EQ(cache.findDuplicate(QUrl::fromLocalFile(path)), "doc-a");
}

TEST(DuplicateCache, FillsFromTheDocumentsThatAreNotDeleted)
{
    dbtest::LibraryDatabase db;
    // Asset and original have the same content and share one entry. The archived document counts,
    // the deleted one does not, so four URLs give two entries.
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d1"),
              {{"asset", assetUrl(fileA)}, {"assetOriginal", assetUrl(fileA)}});
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d2"),
              {{"asset", assetUrl(fileB)}, {"archived", true}});
    db.insert(QStringLiteral("DocumentSchema"), QStringLiteral("d3"),
              {{"asset", assetUrl("gone")}, {"deleted_", true}});
    db.main()->save();

    DuplicateCache cache;
    LogCapture log;
    cache.duplicatesFillCache(*db.main());
    // Checked before the questions below, since asking about an unknown file would itself add an
    // entry.
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.findDuplicate(fileA), "d1");
    EXPECT_EQ(cache.findDuplicate(fileB), "d2");
    EXPECT_EQ(log.messages(VqLogLevel_info),
              QStringList({QStringLiteral("Duplicates cache filled with 2 items")}));
}
