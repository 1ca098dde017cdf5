/*
 * Tests how a document learns its contact and category from earlier documents. A scan's text is
 * reduced to a short fingerprint, stored documents with the same fingerprint vote for a contact,
 * and the documents of that contact vote for a category. Applying the result also fills in other
 * documents, except locked ones. The last test checks that the lookups behind this search an index
 * of the database.
 */
#include "Cocoa/qk-classifier.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "support/library-database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class DocumentLearning : public ::testing::Test
{
protected:
    std::shared_ptr<DocumentSchema> add(const QVariantMap &values)
    {
        auto document = std::dynamic_pointer_cast<DocumentSchema>(db.insert(
            QStringLiteral("DocumentSchema"), QStringLiteral("doc-%1").arg(++serial), values));
        vqSaveAndHandleError(*db.main());
        return document;
    }

    dbtest::LibraryDatabase db;
    int serial = 0;
};

} // namespace

TEST(QKClassifierTest, FingerprintOfTheFirstTwoSuitableLines)
{
    // The first two usable lines count, in lower case: "ACME GmbH" and "Musterstr. 5" give "acme
    // gmbh mu". Lines such as "Rechnung Nr 12" are passed over, CR and CRLF break lines as LF
    // does, and text with no usable line gives an empty fingerprint.
    const struct
    {
        const char *content;
        const char *fingerprint;
    } cases[] = {
        {"ACME GmbH\nMusterstr. 5\nRechnung 2024", "acme gmbh mu"},
        {"Rechnung Nr 12\r\nACME GmbH\rMusterstr. 5", "acme gmbh mu"},
        {"ab", ""},
        {"12 34", ""},
        {"Shop", "shop"},
        {"Dr. A. Bo\nShop", "shop"},
        {"Invoice\nOrder 5\nBestellnummer\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QKClassifier::metaData(QString::fromUtf8(c.content)),
                  QString::fromUtf8(c.fingerprint))
            << c.content;
    // A document without text gives an empty fingerprint too, not a missing one.
    EXPECT_EQ(QKClassifier::metaData(std::nullopt), u"");
}

TEST_F(DocumentLearning, TheMostFrequentValueWinsThroughAGroupedCount)
{
    // Among the documents of contact C, K is counted three times and L once.
    for (const char *category : {"K", "L", "K", "K"})
        add({{"contact", "C"}, {"category", category}});
    add({{"contact", "other"}, {"category", "L"}});
    const auto document = add({});
    // Leaves out deleted and archived documents and those without a category, so that a missing
    // value cannot win the count.
    const auto ofContact = platform::Predicate::fromFormat(
        u"(deleted_ <> TRUE AND archived <> TRUE) AND contact == %@ AND category != nil", {"C"});
    EXPECT_EQ(document->vqMostFrequentValue("category", ofContact), u"K");
    // With no matching document there is no winner, and the answer is nullopt instead of an empty
    // string.
    const auto nobody = platform::Predicate::fromFormat(u"contact == %@", {"nobody"});
    EXPECT_EQ(document->vqMostFrequentValue("category", nobody), std::nullopt);
}

TEST_F(DocumentLearning, TheContactOfAFingerprintIsLearnt)
{
    const auto settings = SettingsSchema::vqSingleton(*db.main());
    settings->setSFeatureClassification(true);
    // X has two votes for this fingerprint and Y one. The two deleted documents would lift Y to
    // three, so X wins only if they are left out.
    add({{"contact", "X"}, {"metaData", "acme gmbh mu"}});
    add({{"contact", "Y"}, {"metaData", "acme gmbh mu"}});
    add({{"contact", "X"}, {"metaData", "acme gmbh mu"}});
    add({{"contact", "Y"}, {"metaData", "other"}});
    add({{"contact", "Y"}, {"metaData", "acme gmbh mu"}, {"deleted_", true}});
    add({{"contact", "Y"}, {"metaData", "acme gmbh mu"}, {"deleted_", true}});
    const auto document = add({{"metaData", "acme gmbh mu"}});
    EXPECT_EQ(document->vqLearnContactFromMetaData(), u"X");
    // Learning only proposes: the document's own contact stays unset until someone applies the
    // answer.
    EXPECT_EQ(document->contact(), std::nullopt);

    // An empty fingerprint must not match other documents that have none, so it teaches nothing.
    const auto unprinted = add({{"metaData", ""}});
    EXPECT_EQ(unprinted->vqLearnContactFromMetaData(), std::nullopt);

    // With classification switched off the same document, which had just been given X, gets no
    // answer.
    settings->setSFeatureClassification(false);
    EXPECT_EQ(document->vqLearnContactFromMetaData(), std::nullopt);
}

TEST_F(DocumentLearning, ApplyingAContactTakesItsCategoryAndSpreadsToUnlockedDocuments)
{
    for (const char *category : {"K", "L", "K", "K"})
        add({{"contact", "C"}, {"category", category}});
    db.insert(QStringLiteral("ContactSchema"), QStringLiteral("C"),
              {{"doctype", "00c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"}});
    const auto same = add({{"metaData", "acme gmbh mu"}});
    // Confirmed alone is not what the test relies on: the revision safety mode set below is in
    // force before the lock is checked.
    const auto locked = add({{"metaData", "acme gmbh mu"}, {"confirmed", true}});
    SettingsSchema::vqSingleton(*db.main())->setSRevisionSafetyMode(1);
    vqSaveAndHandleError(*db.main());
    // Asserted first because the nullopt checks on this document further down say something about
    // locking only if it really is locked.
    ASSERT_TRUE(locked->vqIsLocked());

    const auto document = add({{"metaData", "acme gmbh mu"}});
    // K comes from the count of three to one among C's documents. Both the contact and this
    // category pass on to the unlocked document with the same fingerprint.
    document->vqApplyContact(QStringLiteral("C"), true, true);
    EXPECT_EQ(document->contact(), u"C");
    EXPECT_EQ(document->category(), u"K");
    EXPECT_TRUE(document->credit());
    EXPECT_EQ(same->contact(), u"C");
    EXPECT_EQ(same->category(), u"K");
    EXPECT_EQ(locked->contact(), std::nullopt);
    EXPECT_EQ(locked->category(), std::nullopt);

    // A category given to one document of the contact reaches its others without one, but
    // not a locked one.
    const auto bare = add({{"contact", "D"}});
    const auto lockedBare = add({{"contact", "D"}, {"confirmed", true}});
    const auto first = add({{"contact", "D"}});
    first->vqPropagateCategoryToContactDocuments(QStringLiteral("M"));
    EXPECT_EQ(first->category(), u"M");
    EXPECT_EQ(bare->category(), u"M");
    EXPECT_EQ(lockedBare->category(), std::nullopt);
}

// What an import looks up for every document (its fingerprint's contact, a contact's category,
// a record by uid, the batch's documents), and every opening before the window is ready (the
// documents an interrupted import left busy), is searched in an index of the library's
// database, so that the lookup does not read more as the library grows.
TEST_F(DocumentLearning, TheLookupsOfEveryImportedDocumentSearchAnIndex)
{
    add({{"contact", "C"}, {"metaData", "acme gmbh mu"}});
    sqlite3 *raw = nullptr;
    // A second, read-only connection straight to the store's file, so that SQLite itself tells how
    // it would run each query.
    ASSERT_EQ(sqlite3_open_v2(db.storeUrl().toLocalFile().toUtf8().constData(), &raw,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    for (const char *column :
         {"metaData", "contact", "category", "uid", "importGroupDate", "busy"}) {
        // A column name cannot be a bound parameter, so it is built into the text in quotes. The
        // value stays an unbound "?", as the plan is only described and the query not run.
        const QByteArray sql = QByteArray("EXPLAIN QUERY PLAN SELECT Z_PK FROM BaseSchema WHERE "
                                          "Z_ENT = ? AND \"")
            + column + "\" = ?";
        sqlite3_stmt *plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, sql.constData(), -1, &plan, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
        QStringList steps;
        // Column 3 of a plan row holds its readable description.
        while (sqlite3_step(plan) == SQLITE_ROW)
            steps.append(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3))));
        // Finalized before the connection is closed, since sqlite3_close refuses while a statement
        // is still open.
        sqlite3_finalize(plan);
        ASSERT_EQ(steps.size(), 1) << column;
        // SEARCH means that an index or key is used, where SCAN would read the whole table. The
        // bracket right before the name requires this column to be the first term searched, as in
        // "(contact=?".
        EXPECT_TRUE(steps.front().startsWith(u"SEARCH")
                    && steps.front().contains(QStringLiteral("(%1=?").arg(QLatin1String(column))))
            << column << ": " << steps.front().toStdString();
    }
    sqlite3_close(raw);
}
