/*
 * Runs imports of structured records, and of files served over HTTP, from end to end in an opened
 * library. A test passes variant maps, lists or a URL to the import module, waits for the queue,
 * and looks its documents up by uid. The imports work outside the main context, so records
 * prepared by a test are saved first, and the main context is refreshed or the library reopened
 * before results are compared. Together the tests fix when a uid creates, updates or revives a
 * document and when it leaves it alone.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Import/document-json-form.h"
#include "Import/import-test-support.h"
#include "support/http-test-server.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace K = DocumentJSONKey;

namespace {

class JSONImport : public importtest::LibraryFixture
{
protected:
    // Unlike documents(), this also finds records marked as deleted, so a test can see whether a
    // document was revived or left deleted.
    std::shared_ptr<DocumentSchema> document(const QString &uid)
    {
        return vqGetRecordIncludingDeleted<DocumentSchema>(library->mainContext().get(), uid);
    }
    std::shared_ptr<QKImportSession> session = std::make_shared<QKImportSession>();
};

} // namespace

// One call covers four cases: a live uid is updated in place, a deleted one is revived, an unknown
// one creates a document with that uid, and an id that is not a text is not taken over as the uid.
TEST_F(JSONImport, CreatesRevivesAndUpdatesByUid)
{
    auto &moc = *library->mainContext();
    auto live = vqInsertRecord<DocumentSchema>(moc, QStringLiteral("live"), QStringLiteral("Old"));
    auto gone = vqInsertRecord<DocumentSchema>(moc, QStringLiteral("gone"), QStringLiteral("Old"));
    gone->setVqIsDeleted(true);
    // A value other than 0, so that the reset made by the revival can be seen below.
    gone->setStatusCode(5);
    moc.save();

    // A list inside a list is expanded; a text is refused with a warning.
    LogCapture log;
    module().addImportWithJson(
        QVariantList {
            QVariantMap {{K::id, "live"}, {K::title, "Updated"}, {K::onDuplicateFlag, false}},
            QVariantList {QVariantMap {{K::id, "gone"}, {K::title, "Back"}},
                          QVariantMap {{K::id, "new-uid"}, {K::title, "New"}},
                          QVariantMap {{K::id, 7}, {K::title, "Fresh"}}},
            QStringLiteral("text"),
        },
        session);
    waitForQueue();
    // Only the bare text is refused. The nested list is accepted without a warning, so exactly one
    // is expected.
    EXPECT_EQ(log.messages(VqLogLevel_warning).filter("Unexpected JSON object to import ").size(),
              1);
    // Drops the values held by the main context, so that the checks read what the import saved.
    moc.refreshAllObjects();
    EXPECT_EQ(document("live")->title(), QStringLiteral("Updated"));
    // Updating a live document leaves its unset status unset, whereas the revived one below gets
    // 0.
    EXPECT_EQ(document("live")->statusCode(), std::nullopt);
    EXPECT_EQ(document("gone")->title(), QStringLiteral("Back"));
    EXPECT_FALSE(document("gone")->vqIsDeleted());
    EXPECT_EQ(document("gone")->statusCode(), 0);
    EXPECT_EQ(document("new-uid")->title(), QStringLiteral("New"));
    EXPECT_EQ(document("new-uid")->importGroupDate(), session->date());
    ASSERT_TRUE(documentTitled(QStringLiteral("Fresh")));
    // The number 7 was given as id; the document gets a uid of its own instead of "7".
    EXPECT_NE(documentTitled(QStringLiteral("Fresh"))->uid(), QStringLiteral("7"));

    // An empty list queues nothing and says nothing.
    log.clear();
    module().addImportWithJson(QVariantList {}, session);
    EXPECT_EQ(module().importQueue().operationCount(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

// The lock needs both parts set up here: the safety mode in the settings and the confirmed mark on
// the document. A locked document that is deleted is neither changed nor revived, in contrast to
// the test above.
TEST_F(JSONImport, LockedDocumentsStayAsTheyAre)
{
    auto &moc = *library->mainContext();
    auto settings = library->settingsShare();
    ASSERT_TRUE(settings);
    settings->setSRevisionSafetyMode(1);
    auto kept = vqInsertRecord<DocumentSchema>(moc, QStringLiteral("kept"), QStringLiteral("Kept"));
    kept->setConfirmed(true);
    auto deleted
        = vqInsertRecord<DocumentSchema>(moc, QStringLiteral("deleted"), QStringLiteral("Deleted"));
    deleted->setConfirmed(true);
    deleted->setVqIsDeleted(true);
    // Saved before the import starts, so that its own contexts can see the settings and both
    // marks.
    moc.save();

    module().addImportWithJson(
        QVariantList {QVariantMap {{K::id, "kept"}, {K::title, "Changed"}},
                      QVariantMap {{K::id, "deleted"}, {K::title, "Changed"}}},
        session);
    waitForQueue();
    moc.refreshAllObjects();
    EXPECT_EQ(document("kept")->title(), QStringLiteral("Kept"));
    EXPECT_EQ(document("deleted")->title(), QStringLiteral("Deleted"));
    EXPECT_TRUE(document("deleted")->vqIsDeleted());
}

TEST_F(JSONImport, AssetFromAPageServedOnTheLoopback)
{
    HttpTestServer server;
    server.setAnswer(
        QStringLiteral("/invoice.pdf"),
        {200, testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")), false, "application/pdf"});
    // A single map is accepted as well as a list of them.
    module().addImportWithJson(
        QVariantMap {
            {K::id, "web"},
            {K::asset,
             QVariantMap {{K::url, server.url("/invoice.pdf").toString()}, {K::name, "invoice"}}}},
        session);
    waitForQueue();
    library->mainContext()->refreshAllObjects();
    const auto imported = document("web");
    ASSERT_TRUE(imported);
    // The stored file must equal the served bytes exactly, while the content check below shows
    // that its text was read too.
    EXPECT_EQ(imported->vqAssetData(), testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")));
    EXPECT_TRUE(imported->content().value_or(QString()).contains(QStringLiteral("Invoice No. 42")));
    // Exactly one request: the file is not downloaded a second time.
    EXPECT_EQ(server.requests(), QStringList {"/invoice.pdf"});
}

// The same kind of file comes in as a plain URL here. No uid is known beforehand, so the document
// is found as the only one in the new library.
TEST_F(JSONImport, UrlImportOfAServedDocument)
{
    HttpTestServer server;
    server.setAnswer(
        QStringLiteral("/receipt.pdf"),
        {200, testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")), false, "application/pdf"});
    importAndWait({server.url("/receipt.pdf")}, session);
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_TRUE(documents()[0]->content().value_or(QString()).contains(QStringLiteral("Invoice")));
    EXPECT_EQ(server.requests(), QStringList {"/receipt.pdf"});
}

// The same uid comes in twice. The title edited in between must survive, while the gross amount
// follows the second invoice from 100.00 to 120.00.
TEST_F(JSONImport, InvoicesOfTheInvoicingApplicationUpdateTheirDocuments)
{
    const auto invoice = [](const char *gross) {
        return QVariantList {QVariantMap {{"uid", "gt-7"},
                                          {"name", "Invoice 7"},
                                          {"dateSent", "2024-03-05T10:00:00Z"},
                                          {"grossAsString", gross},
                                          {"currency", "EUR"}}};
    };
    module().importFromGrandTotal(invoice("100.00"));
    waitForQueue();
    auto imported = document("gt-7");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->gross(), platform::Decimal::fromString(u"100.00"));
    imported->setTitle(QStringLiteral("Mine"));
    // Without this save the second import could not know the edited title.
    library->mainContext()->save();

    module().importFromGrandTotal(invoice("120.00"), true);
    waitForQueue();
    library->mainContext()->refreshAllObjects();
    imported = document("gt-7");
    EXPECT_EQ(imported->title(), QStringLiteral("Mine"));
    EXPECT_EQ(imported->gross(), platform::Decimal::fromString(u"120.00"));
    EXPECT_EQ(imported->statusCode(), 333);
    EXPECT_EQ(documents().size(), 1u);
}

// Many documents at once, each naming a contact and a category by title: the import's workers
// make the new records while the main context saves for the others, and no link is dropped.
TEST_F(JSONImport, ABulkImportLinksEveryDocumentToItsContactAndCategory)
{
    constexpr int documentCount = 400;
    // With 400 documents each of the 37 contacts is named at least ten times, so many workers ask
    // for the same new record.
    const auto contactTitle = [](int n) { return QStringLiteral("Supplier %1").arg(n % 37); };
    // One category per contact: a category given to a document spreads to the other
    // documents of its contact.
    const auto categoryTitle = [](int n) { return QStringLiteral("Account %1").arg(n % 37 % 23); };
    QVariantList items;
    for (int n = 0; n < documentCount; ++n)
        items.append(QVariantMap {{K::id, QStringLiteral("bulk-%1").arg(n)},
                                  {K::title, QStringLiteral("Receipt %1").arg(n)},
                                  {K::contact, contactTitle(n)},
                                  {K::category, categoryTitle(n)}});
    const auto count = [&](QStringView entity) {
        return vqCount(*library->mainContext(), entity.toString(), vqNotDeletedPredicate());
    };
    // Counted beforehand because a new library may already hold contacts and categories of its
    // own.
    const qint64 contactsBefore = count(ContactSchema::entityName);
    const qint64 categoriesBefore = count(CategorySchema::entityName);
    LogCapture log;
    module().addImportWithJson(items, session);
    waitForQueue();
    // The main context can still have unsaved changes when the queue is empty. Reopening before
    // they are saved would lose them and look like dropped links.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !library->mainContext()->hasChanges(); }));
    EXPECT_TRUE(log.messages(VqLogLevel_error).filter("already saving").isEmpty());
    EXPECT_TRUE(log.messages(VqLogLevel_warning).filter("already saving").isEmpty());

    reopen(); // what was saved
    int unlinked = 0;
    for (int n = 0; n < documentCount; ++n) {
        const auto imported = document(QStringLiteral("bulk-%1").arg(n));
        ASSERT_TRUE(imported) << n;
        const auto contact = imported->vqContact();
        const auto category = imported->vqCategory();
        // Missing links are counted, not asserted one by one, so a failure shows how many were
        // lost. The continue also keeps the title checks below from using a null pointer.
        if (!contact || !category) {
            ++unlinked;
            continue;
        }
        EXPECT_EQ(contact->title(), contactTitle(n));
        EXPECT_EQ(category->title(), categoryTitle(n));
    }
    EXPECT_EQ(unlinked, 0);
    // One record per title, made once.
    EXPECT_EQ(count(ContactSchema::entityName), contactsBefore + 37);
    EXPECT_EQ(count(CategorySchema::entityName), categoriesBefore + 23);
}
