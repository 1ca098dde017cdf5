/*
 * Checks how a GrandTotal export turns into documents. The path has three steps: property list
 * bytes are read into a list of records, the records are mapped to objects with document JSON
 * keys, and such an object is written into a document of a test database. One fixture built in
 * memory feeds the first and the last test, so a value changed there can change the expectations
 * of both. The middle test stays with the first two steps and gives them input they must refuse.
 */
#include "Database/Assets/fake-asset-library.h"
#include "Database/CoreData/app-workspace.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Storage/library-of-context.h"
#include "Import/document-json-form.h"
#include "Import/document-json-reader.h"
#include "Import/grand-total-records.h"
#include "Platform/Archive/property-list.h"
#include "support/decimal-literal.h"
#include "support/library-database.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace K = DocumentJSONKey;
using testsupport::dec;

namespace {

const QByteArray invoiceXml = "<Invoice>4711</Invoice>";

// Two invoices as the application hands them out, and one record without uid.
QByteArray recordsFile()
{
    // The first record has a description but no notes, so the description becomes the notes. Its
    // second tax entry lacks a rate, and its tag text holds an empty part and stray white space,
    // which gives the conversion something to drop and trim.
    const QVariantList records {
        QVariantMap {
            {"uid", "gt-1"},
            {"name", "Invoice 4711"},
            {"description", "Consulting"},
            {"dateSent", "2024-03-05T10:00:00Z"},
            {"datePaid", QDateTime(QDate(2024, 3, 20), QTime(8, 0), Qt::UTC)},
            {"grossAsString", "119.00"},
            {"currency", "EUR"},
            {"taxes",
             QVariantList {QVariantMap {{"taxAsString", "19.00"}, {"rateAsString", "19"}},
                           QVariantMap {{"taxAsString", "1"}}}},
            {"customFields", QVariantMap {{"tags", " Client A , ,Retainer\n"}}},
            {"clientName", "Acme"},
            {"einvoice",
             QVariantMap {
                 {"files",
                  QVariantList {QVariantMap {{"content", QString::fromUtf8(invoiceXml)}}}}}},
        },
        QVariantMap {{"name", "no uid"}},
        QVariantMap {
            {"uid", "gt-2"},
            {"notes", 7},
            {"description", "not used"},
            {"dateSent", "2024-03-05"},
        },
    };
    return platform::dataFromPropertyList(records, platform::PropertyListFormat::binary);
}

} // namespace

TEST(GrandTotalRecords, RecordsBecomeDocumentObjects)
{
    const auto records = grandTotalRecordsFromData(recordsFile());
    ASSERT_TRUE(records);
    LogCapture log;
    const auto objects = grandTotalDocumentObjects(*records, false);
    ASSERT_TRUE(objects);
    // Three records give two objects: the one without uid is left out with a single warning, while
    // the records around it still come through in their order.
    ASSERT_EQ(objects->size(), 2u);
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {"Item without UID found in GrandTotal import"});

    const QVariantMap &first = objects->at(0);
    EXPECT_EQ(first.value(K::id), QStringLiteral("gt-1"));
    EXPECT_EQ(first.value(K::title), QStringLiteral("Invoice 4711"));
    EXPECT_EQ(first.value(K::notes), QStringLiteral("Consulting"));
    EXPECT_EQ(first.value(K::date).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC));
    // The tag text is split at its commas, each part is trimmed and the empty one dropped.
    // "GrandTotal" comes first, and "e-invoice" is added for a record that carries an invoice
    // file; the second record has none and ends with "GrandTotal" alone.
    EXPECT_EQ(first.value(K::tags).toStringList(),
              (QStringList {"GrandTotal", "Client A", "Retainer", "e-invoice"}));
    EXPECT_EQ(first.value(K::contact), QStringLiteral("Acme"));
    // Whole maps are compared, so an unexpected extra key fails as well. Amounts are still text at
    // this stage, and the tax entry of "1" without a rate is gone.
    EXPECT_EQ(
        first.value(K::amountsOriginal).toMap(),
        (QVariantMap {{K::gross, "119.00"},
                      {K::currency, "EUR"},
                      {K::taxDetails,
                       QVariantList {QVariantMap {{K::percent, "19"}, {K::value, "19.00"}}}}}));
    EXPECT_EQ(first.value(K::assetOriginal).toMap().value(K::data).toByteArray(), invoiceXml);
    EXPECT_EQ(first.value(K::onDuplicateFlag), false);
    EXPECT_EQ(first.value(K::isCredit), true);

    // Notes that are no text are dropped (the description is not used then); a day without a
    // time is no internet date-time.
    const QVariantMap &second = objects->at(1);
    EXPECT_FALSE(second.contains(K::notes));
    EXPECT_FALSE(second.contains(K::date));
    EXPECT_EQ(second.value(K::tags).toStringList(), QStringList {"GrandTotal"});
    EXPECT_FALSE(second.contains(K::assetOriginal));
}

TEST(GrandTotalRecords, DamagedInputIsRefused)
{
    LogCapture log;
    EXPECT_FALSE(grandTotalRecordsFromData("not a plist"));
    // This one is a readable property list, but its top level is a dictionary where a list of
    // records is needed. Each of the two refusals logs one error.
    EXPECT_FALSE(grandTotalRecordsFromData(platform::dataFromPropertyList(
        QVariantMap {{"uid", "x"}}, platform::PropertyListFormat::xml)));
    EXPECT_EQ(log.messages(VqLogLevel_error).size(), 2);
    // A single entry that is no map, here the 5, refuses the whole list. The log may hold just the
    // format warning, so the empty map before it must not be reported as an item without UID.
    EXPECT_FALSE(grandTotalDocumentObjects(QVariantList {QVariantMap {}, 5}, true));
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {"Invalid plist format for GrandTotal import"});
}

TEST(GrandTotalRecords, ImportingAgainUpdatesOnlyDatesAndAmounts)
{
    dbtest::LibraryDatabase db;
    auto workspace = std::make_shared<AppWorkspace>();
    workspace->setDefaultCurrency(QStringLiteral("EUR"));
    vqSetWorkspace(*db.main(), workspace);
    // Attached before an object is applied, because the first one brings invoice bytes that are
    // read back through the document further down.
    auto library = std::make_shared<FakeAssetLibrary>(testenv::makeTempFolder());
    vqSetLibraryOfContext(*db.main(), library);

    const auto objects
        = grandTotalDocumentObjects(*grandTotalRecordsFromData(recordsFile()), false);
    auto document = std::dynamic_pointer_cast<DocumentSchema>(
        db.insert(DocumentSchema::entityName.toString(), QStringLiteral("gt-1")));
    fromJSONObject(*document, objects->at(0), false);
    EXPECT_EQ(document->gross(), dec("119.00"));
    // The tax comes from the one detail that was kept; had the entry without a rate counted, it
    // would be 20.00.
    EXPECT_EQ(document->tax(), dec("19.00"));
    EXPECT_EQ(document->vqContactTitle(), QStringLiteral("Acme"));
    EXPECT_TRUE(document->credit());
    EXPECT_EQ(document->vqAssetToData(document->vqAssetOriginal(), false), invoiceXml);

    // The user edits the title and archives the document; the invoice is imported again with
    // a new amount.
    document->setTitle(QStringLiteral("Renamed"));
    document->setVqIsArchived(true);
    // QVariantMap::value() returns a copy, so the amounts are taken out, changed and inserted
    // again; the object in the list keeps its 119.00.
    QVariantMap again = objects->at(0);
    QVariantMap amounts = again.value(K::amountsOriginal).toMap();
    amounts.insert(K::gross, QStringLiteral("238.00"));
    again.insert(K::amountsOriginal, amounts);
    // The object still says "Invoice 4711", so the surviving "Renamed" proves that an update
    // passes over the title while the gross amount moves from 119.00 to 238.00. The document also
    // leaves the archive and gets the same status that the duplicate tests expect after a file is
    // dropped again.
    fromJSONObject(*document, again, true);
    EXPECT_EQ(document->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(document->gross(), dec("238.00"));
    EXPECT_FALSE(document->vqIsArchived());
    EXPECT_EQ(document->statusCode(), 333);
}
